#pragma once
// The memory of one script state, counted at what it really holds. A heap counted by the bytes the interpreter asks
// for can be fragmented away from its count: fill it with blocks of one size, keep one block in each page of the
// system allocator and drop the rest, and the count falls back while every page stays resident and serves only
// blocks of that size; the next size does it again. So small blocks come from pages of one fixed size that hold
// blocks of one size class of this state alone, and the state holds what its pages take: a page with a single live
// block counts whole. A page whose last block goes is given back at once; as every page has the same size, the
// system allocator reuses it for any class of any state. Large blocks are mappings of whole system pages of their
// own (MappedBlocks.h), counted at those pages.
//
// The interpreter's rules: it hands back the size it believes a block has, and assumes a shrink never fails. A
// block it believes to be kLargestSmallBlock or smaller is always a page's, a larger one a mapping of its own: a
// small block that shrinks or grows within its class stays in place (its page says its class), and a large block
// that shrinks to a small size moves into a page.

#include "Script/MappedBlocks.h"

#include <cstddef>

class ScriptHeapArena {
public:
    /// Every page takes this much, aligned to it, so that a block finds its page by its address.
    static constexpr size_t kPageBytes = size_t(16) << 10;
    /// The largest block a page holds (four to a page); larger ones are mappings of their own.
    static constexpr size_t kLargestSmallBlock = 4080;

    ScriptHeapArena() = default;
    ScriptHeapArena(const ScriptHeapArena&) = delete;
    ScriptHeapArena& operator=(const ScriptHeapArena&) = delete;
    /// Gives back whatever is left (nothing once the state has closed).
    ~ScriptHeapArena();

    /// How much more the arena would hold, at most, to serve Reallocate(block, oldSize, newSize): 0 for a block
    /// served in place or from a free slot, a page for one that needs a new page, the growth of a large block's
    /// mapping in whole system pages.
    size_t GrowthFor(void* block, size_t oldSize, size_t newSize) const;
    /// The interpreter's reallocation: `block` of `oldSize` bytes (null and 0 for a new one) becomes one of
    /// `newSize` bytes (more than 0) with the same leading contents. Null when the system has no memory left; the
    /// block then stays as it was, except on a shrink, which never fails while the system can give a page.
    void* Reallocate(void* block, size_t oldSize, size_t newSize);
    /// Frees a block of `size` bytes (as the interpreter believes); a page left empty goes back at once.
    void Free(void* block, size_t size);

    /// What the state holds: its pages whole and its large blocks' mappings (with the freed ones kept).
    size_t HeldBytes() const { return m_pages * kPageBytes + m_large.HeldBytes(); }
    /// The pages' part of it.
    size_t PageBytes() const { return m_pages * kPageBytes; }
    /// Gives back the freed large blocks' mappings kept for reuse, before growth is refused; true when there were.
    bool GiveBackKept() { return m_large.GiveBackKept(); }
    /// The system calls its large blocks have cost so far.
    size_t SystemCalls() const { return m_large.SystemCalls(); }

    struct Page;

private:
    void* AllocateSmall(size_t size);
    void FreeSmall(void* block);

    static constexpr size_t kClasses = 43;
    /// Per class, its pages with a free slot and its full ones (both linked through the pages' headers), so that a
    /// block is taken and given back in constant time and the state's close finds every page.
    Page* m_open[kClasses] = {};
    Page* m_full[kClasses] = {};
    size_t m_pages = 0;
    MappedBlocks m_large;
};
