#include "Script/ScriptHeapArena.h"

#include "Script/HeapPoisoning.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

/// The header takes the start of each page; the blocks after it keep the alignment the interpreter needs.
constexpr size_t kHeaderBytes = 64;
constexpr size_t kSlotBytes = ScriptHeapArena::kPageBytes - kHeaderBytes;

/// The classes' block sizes. Up to 256 bytes (most of an interpreter's blocks: short strings, tables, closures)
/// they go in steps of 16; above, each is the largest multiple of 16 that fits a given number of blocks in a page,
/// about an eighth apart, so that a page wastes under 3% at its end.
constexpr std::array<uint16_t, 43> kClassBytes = {
    16,  32,  48,  64,  80,  96,  112, 128, 144, 160,  176,  192,  208,  224,  240,  256,  288,  320,  352,  384,  416,
    448, 496, 544, 576, 624, 672, 736, 816, 896, 1008, 1088, 1152, 1248, 1360, 1472, 1632, 1808, 2032, 2320, 2720, 3264,
    4080};
static_assert(kClassBytes.back() == ScriptHeapArena::kLargestSmallBlock);

/// The class of each size, by the size's sixteenths rounded up.
constexpr std::array<uint8_t, ScriptHeapArena::kLargestSmallBlock / 16 + 1> kClassOfSixteenths = [] {
    std::array<uint8_t, ScriptHeapArena::kLargestSmallBlock / 16 + 1> table{};
    size_t c = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        while (kClassBytes[c] < i * 16)
            ++c;
        table[i] = uint8_t(c);
    }
    return table;
}();

constexpr size_t ClassOf(size_t bytes) { return kClassOfSixteenths[(bytes + 15) / 16]; }

constexpr bool ClassesFit()
{
    for (size_t c = 0; c < kClassBytes.size(); ++c)
        if (kClassBytes[c] % 16 != 0 || (c > 0 && kClassBytes[c] <= kClassBytes[c - 1]) ||
            kClassBytes[c] > kSlotBytes)
            return false;
    return true;
}
static_assert(ClassesFit());

struct FreeSlot {
    FreeSlot* next;
};

} // namespace

struct ScriptHeapArena::Page {
    Page* prev;
    Page* next;
    FreeSlot* freeSlots; ///< slots given back, to be handed out again first
    uint32_t carved;     ///< slots handed out from the page's untouched end so far
    uint32_t live;       ///< blocks in use
    uint32_t capacity;   ///< blocks the page holds
    uint32_t classIndex;

    size_t BlockBytes() const { return kClassBytes[classIndex]; }
    char* Slot(size_t i) { return reinterpret_cast<char*>(this) + kHeaderBytes + i * BlockBytes(); }
    bool Full() const { return live == capacity; }
};
static_assert(sizeof(ScriptHeapArena::Page) <= kHeaderBytes);

namespace {

using Page = ScriptHeapArena::Page;

Page* PageOf(void* block)
{
    return reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(ScriptHeapArena::kPageBytes - 1));
}

void Unlink(Page*& head, Page* page)
{
    (page->prev ? page->prev->next : head) = page->next;
    if (page->next)
        page->next->prev = page->prev;
    page->prev = page->next = nullptr;
}

void Push(Page*& head, Page* page)
{
    page->prev = nullptr;
    page->next = head;
    if (head)
        head->prev = page;
    head = page;
}

bool IsSmall(size_t bytes) { return bytes <= ScriptHeapArena::kLargestSmallBlock; }

} // namespace

ScriptHeapArena::~ScriptHeapArena()
{
    static_assert(kClasses == kClassBytes.size());
    for (size_t c = 0; c < kClasses; ++c)
        for (Page** list : {&m_open[c], &m_full[c]})
            while (Page* page = *list) {
                *list = page->next;
                OpenHeapBytes(page, kPageBytes);
                std::free(page);
            }
}

size_t ScriptHeapArena::GrowthFor(void* block, size_t oldSize, size_t newSize) const
{
    if (!IsSmall(newSize))
        return m_large.GrowthFor(block && !IsSmall(oldSize) ? block : nullptr, newSize);
    if (block && IsSmall(oldSize) && newSize <= PageOf(block)->BlockBytes())
        return 0;
    return m_open[ClassOf(newSize)] ? 0 : kPageBytes;
}

void* ScriptHeapArena::AllocateSmall(size_t size)
{
    const size_t c = ClassOf(size);
    Page* page = m_open[c];
    if (!page) {
        page = static_cast<Page*>(std::aligned_alloc(kPageBytes, kPageBytes));
        if (!page)
            return nullptr;
        page->prev = page->next = nullptr;
        page->freeSlots = nullptr;
        page->carved = page->live = 0;
        page->classIndex = uint32_t(c);
        page->capacity = uint32_t(kSlotBytes / kClassBytes[c]);
        CloseHeapBytes(page->Slot(0), kSlotBytes);
        Push(m_open[c], page);
        ++m_pages;
    }
    char* slot;
    if (FreeSlot* free = page->freeSlots) {
        OpenHeapBytes(free, sizeof(FreeSlot));
        page->freeSlots = free->next;
        slot = reinterpret_cast<char*>(free);
    } else {
        slot = page->Slot(page->carved++);
    }
    CloseHeapBytes(slot, page->BlockBytes());
    OpenHeapBytes(slot, size);
    if (++page->live == page->capacity) {
        Unlink(m_open[c], page);
        Push(m_full[c], page);
    }
    return slot;
}

void ScriptHeapArena::FreeSmall(void* block)
{
    Page* page = PageOf(block);
    const size_t c = page->classIndex;
    if (page->Full()) {
        Unlink(m_full[c], page);
        Push(m_open[c], page);
    }
    if (--page->live == 0) {
        Unlink(m_open[c], page);
        --m_pages;
        OpenHeapBytes(page, kPageBytes);
        std::free(page);
        return;
    }
    CloseHeapBytes(block, page->BlockBytes());
    OpenHeapBytes(block, sizeof(FreeSlot));
    auto* slot = static_cast<FreeSlot*>(block);
    slot->next = page->freeSlots;
    page->freeSlots = slot;
    CloseHeapBytes(block, sizeof(FreeSlot));
}

void* ScriptHeapArena::Reallocate(void* block, size_t oldSize, size_t newSize)
{
    if (!block)
        return IsSmall(newSize) ? AllocateSmall(newSize) : m_large.Allocate(newSize);
    if (IsSmall(oldSize)) {
        // A small block's class is its page's, whatever the interpreter believes (it may have shrunk in place).
        Page* page = PageOf(block);
        if (newSize <= page->BlockBytes()) {
            CloseHeapBytes(block, page->BlockBytes());
            OpenHeapBytes(block, newSize);
            return block;
        }
        void* moved = IsSmall(newSize) ? AllocateSmall(newSize) : m_large.Allocate(newSize);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, oldSize);
        FreeSmall(block);
        return moved;
    }
    if (IsSmall(newSize)) {
        // A large block shrinking to a small size moves into a page, so that its size keeps saying where it is.
        void* moved = AllocateSmall(newSize);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, newSize);
        m_large.Free(block);
        return moved;
    }
    return m_large.Reallocate(block, newSize);
}

void ScriptHeapArena::Free(void* block, size_t size)
{
    if (!block)
        return;
    if (IsSmall(size))
        FreeSmall(block);
    else
        m_large.Free(block);
    // A state that holds no block any more has closed: nothing is kept for its next blocks.
    if (m_pages == 0 && m_large.LiveBlocks() == 0)
        m_large.GiveBackKept();
}
