#pragma once
// A script state's large blocks, each a mapping of whole system pages of its own, counted at those pages. An
// allocator keeps freed blocks pooled by size, resident: blocks of ever-changing sizes, each freed, would hold far
// more than was ever live at once. A mapping given back to the system frees its pages at once, in every build.
//
// Mapping and unmapping cost system calls and fresh pages' faults, so the last few freed mappings are kept for the
// next blocks (a string built and dropped in a loop takes the same pages again). What is kept is bounded and still
// counted as held, and it goes back whenever the state needs the room (GiveBackKept) or closes.
//
// A block's mapping may be larger than its size says (a kept mapping serving a smaller block, a block shrunk in
// place), so the blocks' mappings are looked up by address; nothing is written in the pages themselves, and a block
// of whole pages (a table's array of 4096 bytes) takes exactly its pages.

#include <cstddef>
#include <unordered_map>

class MappedBlocks {
public:
    /// At most this many freed mappings are kept, of at most kKeptBytes together.
    static constexpr size_t kKeptMappings = 16;
    static constexpr size_t kKeptBytes = size_t(2) << 20;

    /// The whole system pages a block of `size` bytes maps (up to 256 KB rounded to a size class, wasting less than
    /// a fifth of the mapping above 32 KB, counted); 0 for a size no mapping can hold.
    static size_t MappingBytesFor(size_t size);

    MappedBlocks() = default;
    MappedBlocks(const MappedBlocks&) = delete;
    MappedBlocks& operator=(const MappedBlocks&) = delete;
    /// Gives back the kept mappings (the state has freed every block by then).
    ~MappedBlocks();

    /// How much more would be held, at most, to give a block of `size` bytes: a new one when `block` is null, else
    /// `block` resized.
    size_t GrowthFor(const void* block, size_t size) const;
    /// A block of `size` bytes, page-aligned; null when the system has no memory left.
    void* Allocate(size_t size);
    /// `block` resized to `size` bytes with the same leading contents; it may move. Null when it cannot grow; a
    /// shrink never fails (the block keeps its pages, and their count, when the system refuses to take them back).
    void* Reallocate(void* block, size_t size);
    /// Frees `block`: its mapping is kept for the next block or given back.
    void Free(void* block);
    /// Gives the kept mappings back to the system; true when there were any.
    bool GiveBackKept();

    /// What the blocks' mappings and the kept ones hold.
    size_t HeldBytes() const { return m_heldBytes; }
    size_t LiveBlocks() const { return m_live.size(); }
    /// The system calls made so far (mappings made, resized and given back): what the blocks cost in time.
    size_t SystemCalls() const { return m_systemCalls; }

private:
    struct Kept {
        void* at;
        size_t bytes;
    };
    /// The kept mapping that would serve a block needing `bytes` of mapping: the smallest that holds it, or else the
    /// largest, to be grown. kKeptMappings when none is kept.
    size_t KeptFor(size_t bytes) const;
    /// Takes the kept mapping at `index` out of the kept ones.
    Kept Unkeep(size_t index);
    void Unmap(void* at, size_t bytes);
    /// Puts a new or moved block on record; false (its mapping given back) when the record cannot be made.
    bool Record(void* at, size_t bytes);

    /// Each live block's mapping, by address.
    std::unordered_map<const void*, size_t> m_live;
    /// Kept mappings, oldest first.
    Kept m_kept[kKeptMappings] = {};
    size_t m_keptCount = 0;
    size_t m_keptBytes = 0;
    size_t m_heldBytes = 0;
    size_t m_systemCalls = 0;
};
