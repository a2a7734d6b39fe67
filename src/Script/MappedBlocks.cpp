#include "Script/MappedBlocks.h"

#include "Platform/Memory/PageMapping.h"

#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_MAPPINGS_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VX_MAPPINGS_POISON)
#define VX_MAPPINGS_POISON 1
#endif
#ifdef VX_MAPPINGS_POISON
#include <sanitizer/asan_interface.h>
#endif

/// Each mapping starts with its size, so that a block finds its mapping whatever size the interpreter believes it
/// has; the header keeps the block after it aligned as the interpreter needs.
struct MappedBlocks::Mapping {
    size_t bytes;
    Mapping* next; ///< the next kept mapping while this one is kept
};

namespace {

using Mapping = MappedBlocks::Mapping;

constexpr size_t kHeaderBytes = 16;
constexpr size_t kClassedBytes = size_t(256) << 10;
static_assert(sizeof(Mapping) <= kHeaderBytes && kHeaderBytes % alignof(std::max_align_t) == 0);

Mapping* MappingOf(const void* block)
{
    return reinterpret_cast<Mapping*>(reinterpret_cast<uintptr_t>(block) - kHeaderBytes);
}

void* BlockOf(Mapping* mapping) { return reinterpret_cast<char*>(mapping) + kHeaderBytes; }

/// A kept mapping's pages past its header are closed, so that the sanitizer build still catches a use of a freed
/// large block; they are opened again before the block is handed out or the system moves or takes the pages.
void CloseBody(Mapping* mapping)
{
#ifdef VX_MAPPINGS_POISON
    ASAN_POISON_MEMORY_REGION(BlockOf(mapping), mapping->bytes - kHeaderBytes);
#else
    (void)mapping;
#endif
}

void OpenBody(Mapping* mapping)
{
#ifdef VX_MAPPINGS_POISON
    ASAN_UNPOISON_MEMORY_REGION(BlockOf(mapping), mapping->bytes - kHeaderBytes);
#else
    (void)mapping;
#endif
}

/// `mapping` resized to `bytes` (it may move); null when the system refuses, the mapping then as it was.
Mapping* Resize(Mapping* mapping, size_t bytes)
{
    const size_t old = mapping->bytes;
    auto* moved = static_cast<Mapping*>(RemapPages(mapping, old, bytes));
    if (!moved)
        return nullptr;
    moved->bytes = bytes;
    return moved;
}

} // namespace

size_t MappedBlocks::MappingBytesFor(size_t size)
{
    if (size > size_t(-1) - kHeaderBytes)
        return 0;
    const size_t bytes = size + kHeaderBytes;
    // Up to kClassedBytes, sizes a quarter of a power of two apart, so that a block growing by a little (a buffer
    // grown a piece at a time) stays in its mapping and a kept mapping fits blocks of sizes near its own. Past it,
    // copying a block costs more than the system call, and what rounding would waste grows: whole pages.
    if (bytes > kClassedBytes)
        return PageRoundedBytes(bytes);
    size_t step = SystemPageBytes();
    while (step * 8 < bytes)
        step *= 2;
    return PageRoundedBytes((bytes + step - 1) / step * step);
}

MappedBlocks::~MappedBlocks() { GiveBackKept(); }

Mapping* MappedBlocks::KeptFor(size_t bytes) const
{
    Mapping* fit = nullptr;
    Mapping* largest = nullptr;
    for (Mapping* kept = m_kept; kept; kept = kept->next) {
        if (kept->bytes >= bytes && (!fit || kept->bytes < fit->bytes))
            fit = kept;
        if (!largest || kept->bytes > largest->bytes)
            largest = kept;
    }
    return fit ? fit : largest;
}

size_t MappedBlocks::GrowthFor(const void* block, size_t size) const
{
    const size_t wanted = MappingBytesFor(size);
    size_t has = 0;
    if (block) {
        has = MappingOf(block)->bytes;
    } else if (const Mapping* kept = KeptFor(wanted)) {
        has = kept->bytes; // already counted
    }
    return wanted > has ? wanted - has : 0;
}

void MappedBlocks::Unkeep(Mapping* mapping)
{
    for (Mapping** link = &m_kept; *link; link = &(*link)->next)
        if (*link == mapping) {
            *link = mapping->next;
            --m_keptCount;
            m_keptBytes -= mapping->bytes;
            OpenBody(mapping);
            return;
        }
}

void MappedBlocks::Unmap(Mapping* mapping)
{
    const size_t bytes = mapping->bytes;
    // Pages the system refuses to take back are logged there; they are lost to the state all the same.
    UnmapPages(mapping, bytes);
    m_heldBytes -= bytes;
}

void MappedBlocks::Keep(Mapping* mapping)
{
    mapping->next = m_kept;
    m_kept = mapping;
    ++m_keptCount;
    m_keptBytes += mapping->bytes;
    CloseBody(mapping);
}

void* MappedBlocks::Allocate(size_t size)
{
    const size_t wanted = MappingBytesFor(size);
    if (wanted == 0)
        return nullptr;
    Mapping* mapping = KeptFor(wanted);
    if (mapping) {
        Unkeep(mapping);
        const size_t had = mapping->bytes;
        // A kept mapping up to four times the block serves it whole (it is counted all the same): building and
        // dropping strings of changing sizes then mostly reuses pages already touched. One larger gives its tail
        // back; one too small grows.
        if (had < wanted || had / 4 >= wanted) {
            Mapping* resized = Resize(mapping, wanted);
            if (resized) {
                mapping = resized;
                m_heldBytes = m_heldBytes - had + wanted;
            } else if (had < wanted) {
                Keep(mapping);
                return nullptr;
            }
        }
    } else {
        mapping = static_cast<Mapping*>(MapPages(wanted));
        if (!mapping)
            return nullptr;
        mapping->bytes = wanted;
        m_heldBytes += wanted;
    }
    mapping->next = nullptr;
    ++m_liveBlocks;
    return BlockOf(mapping);
}

void* MappedBlocks::Reallocate(void* block, size_t size)
{
    Mapping* mapping = MappingOf(block);
    const size_t had = mapping->bytes;
    const size_t wanted = MappingBytesFor(size);
    // Within its mapping a block stays, unless it would use less than half of it: a buffer that grows and shrinks
    // by a little makes no system call.
    if (wanted != 0 && wanted <= had && had / 2 < wanted)
        return block;
    Mapping* resized = wanted ? Resize(mapping, wanted) : nullptr;
    if (!resized)
        return size <= had - kHeaderBytes ? block : nullptr;
    m_heldBytes = m_heldBytes - had + wanted;
    return BlockOf(resized);
}

void MappedBlocks::Free(void* block)
{
    Mapping* mapping = MappingOf(block);
    --m_liveBlocks;
    if (mapping->bytes > kKeptBytes) {
        Unmap(mapping);
    } else {
        Keep(mapping);
        // The oldest go first.
        while (m_keptCount > kKeptMappings || m_keptBytes > kKeptBytes) {
            Mapping* oldest = m_kept;
            while (oldest->next)
                oldest = oldest->next;
            Unkeep(oldest);
            Unmap(oldest);
        }
    }
}

bool MappedBlocks::GiveBackKept()
{
    if (!m_kept)
        return false;
    while (Mapping* kept = m_kept) {
        Unkeep(kept);
        Unmap(kept);
    }
    return true;
}
