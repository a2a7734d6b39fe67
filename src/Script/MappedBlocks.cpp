#include "Script/MappedBlocks.h"

#include "Platform/Memory/PageMapping.h"
#include "Script/HeapPoisoning.h"

#include <new>
#include <utility>

namespace {

constexpr size_t kClassedBytes = size_t(256) << 10;

} // namespace

size_t MappedBlocks::MappingBytesFor(size_t size)
{
    const size_t pages = PageRoundedBytes(size);
    // Up to kClassedBytes, sizes a quarter of a power of two apart (whole pages below 32 KB), so that a block
    // growing by a little (a buffer grown a piece at a time) stays in its mapping and a kept mapping fits blocks of
    // sizes near its own. Past it, copying a block costs more than the system call, and what rounding would waste
    // grows: whole pages.
    if (pages == 0 || pages > kClassedBytes)
        return pages;
    size_t step = SystemPageBytes();
    while (step * 8 < pages)
        step *= 2;
    return (pages + step - 1) / step * step;
}

MappedBlocks::~MappedBlocks() { GiveBackKept(); }

size_t MappedBlocks::KeptFor(size_t bytes) const
{
    size_t fit = kKeptMappings, largest = kKeptMappings;
    for (size_t i = 0; i < m_keptCount; ++i) {
        if (m_kept[i].bytes >= bytes && (fit == kKeptMappings || m_kept[i].bytes < m_kept[fit].bytes))
            fit = i;
        if (largest == kKeptMappings || m_kept[i].bytes > m_kept[largest].bytes)
            largest = i;
    }
    return fit != kKeptMappings ? fit : largest;
}

MappedBlocks::Kept MappedBlocks::Unkeep(size_t index)
{
    const Kept kept = m_kept[index];
    for (size_t i = index + 1; i < m_keptCount; ++i)
        m_kept[i - 1] = m_kept[i];
    --m_keptCount;
    m_keptBytes -= kept.bytes;
    OpenHeapBytes(kept.at, kept.bytes);
    return kept;
}

void MappedBlocks::Unmap(void* at, size_t bytes)
{
    // Pages the system refuses to take back are logged there; they are lost to the state all the same.
    ++m_systemCalls;
    UnmapPages(at, bytes);
    m_heldBytes -= bytes;
}

bool MappedBlocks::Record(void* at, size_t bytes)
{
    try {
        m_live.emplace(at, bytes);
        return true;
    } catch (const std::bad_alloc&) {
        Unmap(at, bytes);
        return false;
    }
}

size_t MappedBlocks::GrowthFor(const void* block, size_t size) const
{
    const size_t wanted = MappingBytesFor(size);
    size_t has = 0;
    if (block) {
        const auto found = m_live.find(block);
        has = found != m_live.end() ? found->second : 0;
    } else if (const size_t kept = KeptFor(wanted); kept != kKeptMappings) {
        has = m_kept[kept].bytes; // already counted
    }
    return wanted > has ? wanted - has : 0;
}

void* MappedBlocks::Allocate(size_t size)
{
    const size_t wanted = MappingBytesFor(size);
    if (wanted == 0)
        return nullptr;
    void* at = nullptr;
    size_t bytes = wanted;
    if (const size_t index = KeptFor(wanted); index != kKeptMappings) {
        const Kept kept = Unkeep(index);
        at = kept.at;
        bytes = kept.bytes;
        // A kept mapping up to four times the block serves it whole (it is counted all the same): building and
        // dropping strings of changing sizes then mostly reuses pages already touched. One larger gives its tail
        // back; one too small grows.
        if (bytes < wanted || bytes / 4 >= wanted) {
            ++m_systemCalls;
            if (void* resized = RemapPages(at, bytes, wanted)) {
                m_heldBytes = m_heldBytes - bytes + wanted;
                at = resized;
                bytes = wanted;
            } else if (bytes < wanted) {
                CloseHeapBytes(at, bytes);
                m_kept[m_keptCount++] = kept;
                m_keptBytes += kept.bytes;
                return nullptr;
            }
        }
    } else {
        ++m_systemCalls;
        at = MapPages(wanted);
        if (!at)
            return nullptr;
        m_heldBytes += wanted;
    }
    return Record(at, bytes) ? at : nullptr;
}

void* MappedBlocks::Reallocate(void* block, size_t size)
{
    const auto found = m_live.find(block);
    if (found == m_live.end())
        return nullptr;
    const size_t had = found->second;
    const size_t wanted = MappingBytesFor(size);
    // Within its mapping a block stays, unless it would use less than half of it: a buffer that grows and shrinks
    // by a little makes no system call.
    if (wanted != 0 && wanted <= had && had / 2 < wanted)
        return block;
    m_systemCalls += wanted != 0;
    void* resized = wanted ? RemapPages(block, had, wanted) : nullptr;
    if (!resized)
        return size <= had ? block : nullptr;
    m_heldBytes = m_heldBytes - had + wanted;
    // The record moves with the block, without a new allocation that could fail once the pages have moved.
    auto record = m_live.extract(found);
    record.key() = resized;
    record.mapped() = wanted;
    m_live.insert(std::move(record));
    return resized;
}

void MappedBlocks::Free(void* block)
{
    const auto found = m_live.find(block);
    if (found == m_live.end())
        return;
    const size_t bytes = found->second;
    m_live.erase(found);
    if (bytes > kKeptBytes) {
        Unmap(block, bytes);
        return;
    }
    // The oldest go first.
    while (m_keptCount == kKeptMappings || (m_keptCount > 0 && m_keptBytes + bytes > kKeptBytes)) {
        const Kept oldest = Unkeep(0);
        Unmap(oldest.at, oldest.bytes);
    }
    CloseHeapBytes(block, bytes); // kept closed: a use of the freed block is caught
    m_kept[m_keptCount++] = Kept{block, bytes};
    m_keptBytes += bytes;
}

bool MappedBlocks::GiveBackKept()
{
    if (m_keptCount == 0)
        return false;
    while (m_keptCount > 0) {
        const Kept kept = Unkeep(m_keptCount - 1);
        Unmap(kept.at, kept.bytes);
    }
    return true;
}
