// A script state's heap is counted at what it holds: whole pages of blocks of one size, and large blocks.

#include "Platform/Memory/PageMapping.h"
#include "Script/ScriptHeapArena.h"
#include "Script/ScriptSandbox.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_TEST_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VX_TEST_POISON)
#define VX_TEST_POISON 1
#endif
#ifdef VX_TEST_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t kPage = ScriptHeapArena::kPageBytes;

size_t Mapped(size_t bytes) { return MappedBlocks::MappingBytesFor(bytes); }

void Fill(void* block, size_t bytes, unsigned char seed)
{
    auto* p = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* block, size_t bytes, unsigned char seed)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    return true;
}

TEST(ScriptHeapArena, APageWhoseBlocksAreAllFreedGoesBack)
{
    ScriptHeapArena arena;
    // Blocks of one class until a second page is taken; a free slot serves the next block without a page.
    std::vector<void*> blocks;
    while (arena.PageBytes() < 2 * kPage)
        blocks.push_back(arena.Reallocate(nullptr, 0, 100));
    EXPECT_EQ(arena.GrowthFor(nullptr, 0, 100), 0u);
    EXPECT_EQ(arena.GrowthFor(nullptr, 0, 3000), kPage) << "another class takes a page of its own";
    const size_t perPage = blocks.size() - 1;
    // One block left in the first page keeps it whole; its last block going gives it back.
    for (size_t i = 1; i < perPage; ++i)
        arena.Free(blocks[i], 100);
    EXPECT_EQ(arena.HeldBytes(), 2 * kPage);
    arena.Free(blocks[0], 100);
    EXPECT_EQ(arena.HeldBytes(), kPage);
    arena.Free(blocks.back(), 100);
    EXPECT_EQ(arena.HeldBytes(), 0u);
}

TEST(ScriptHeapArena, ReallocationKeepsContentsAndSaysWhereTheBlockLives)
{
    struct Case {
        size_t made, from, to; ///< made at `made` bytes, then resized to `from`, then to `to`
        bool inPlace;
        size_t held; ///< what the arena holds after the change
    };
    const Case cases[] = {
        {100, 100, 40, true, kPage},       // a small shrink stays in its slot
        {100, 100, 110, true, kPage},      // growth within the class too
        {100, 40, 100, true, kPage},       // ... even of a block that shrank in place: its page says its class
        {100, 100, 300, false, kPage},     // growth past the class moves (the old page goes back)
        {3000, 3000, 9000, false, Mapped(9000)},             // small to large: whole pages of its own
        {3000, 3000, 8192, false, size_t(8192)},             // a block of whole pages (a table's array) just them
        {9000, 9000, 100, false, kPage + Mapped(9000)},      // a large block that shrinks small moves into a page,
                                                             // its mapping kept for the next large block
        {9000, 9000, 5000, true, Mapped(9000)},              // a shrink to over half its mapping stays
        {9000, 9000, 20000, false, Mapped(20000)},           // large growth
        {9000, 9000, Mapped(9000) - 16, true, Mapped(9000)}, // growth within its last page stays
        {5000, 5000, 300000, false, Mapped(300000)},         // growth to many pages
        {300000, 300000, 5000, true, Mapped(5000)},          // a shrink to under half gives the tail's pages back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        ScriptHeapArena arena;
        void* block = arena.Reallocate(nullptr, 0, c.made);
        block = arena.Reallocate(block, c.made, c.from);
        Fill(block, c.from, 3);
        void* moved = arena.Reallocate(block, c.from, c.to);
        ASSERT_NE(moved, nullptr);
        if (c.inPlace) {
            EXPECT_EQ(moved, block);
        }
        EXPECT_TRUE(Holds(moved, std::min(c.from, c.to), 3));
        EXPECT_EQ(arena.HeldBytes(), c.held);
        arena.Free(moved, c.to);
        EXPECT_EQ(arena.HeldBytes(), 0u);
    }
}

TEST(ScriptHeapArena, LargeBlocksOfChangingSizesGiveTheirPagesBackWhenFreed)
{
    // Rounds of large blocks, one size a round and growing as a concatenation grows them, all dropped before the
    // next size: an allocator pooling freed blocks by size would keep every round's blocks resident. A small block
    // stays throughout, as a state's own does.
    const size_t mappingsBefore = LivePageMappings();
    const size_t bytesBefore = LivePageMappedBytes();
    ScriptHeapArena arena;
    void* own = arena.Reallocate(nullptr, 0, 400);
    for (size_t size = 4200; size < 96000; size = size * 119 / 100) {
        SCOPED_TRACE(std::to_string(size));
        std::vector<void*> blocks;
        for (unsigned char i = 0; i < 12; ++i) {
            void* block = arena.Reallocate(nullptr, 0, size / 2);
            ASSERT_NE(block, nullptr);
            Fill(block, size / 2, i);
            block = arena.Reallocate(block, size / 2, size);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(Holds(block, size / 2, i));
            blocks.push_back(block);
        }
        EXPECT_EQ(arena.HeldBytes(), kPage + 12 * Mapped(size));
        EXPECT_EQ(LivePageMappedBytes() - bytesBefore, 12 * Mapped(size)) << "each block is a mapping of its own";
        for (void* block : blocks)
            arena.Free(block, size);
        // The last few freed mappings are kept for the next blocks: bounded, mapped and counted.
        EXPECT_GT(arena.HeldBytes(), kPage);
        EXPECT_LE(arena.HeldBytes(), kPage + MappedBlocks::kKeptBytes);
        EXPECT_LE(LivePageMappings() - mappingsBefore, MappedBlocks::kKeptMappings);
        EXPECT_EQ(LivePageMappedBytes() - bytesBefore, arena.HeldBytes() - kPage);
    }
    EXPECT_TRUE(arena.GiveBackKept());
    EXPECT_EQ(arena.HeldBytes(), kPage);
    EXPECT_EQ(LivePageMappings(), mappingsBefore);
    // The state's last block going takes whatever is kept with it.
    void* large = arena.Reallocate(nullptr, 0, 20000);
    arena.Free(large, 20000);
    EXPECT_GT(arena.HeldBytes(), kPage);
    arena.Free(own, 400);
    EXPECT_EQ(arena.HeldBytes(), 0u);
    EXPECT_EQ(LivePageMappings(), mappingsBefore);
    EXPECT_EQ(LivePageMappedBytes(), bytesBefore);
}

#ifdef VX_TEST_POISON
TEST(ScriptHeapArena, FreedBlocksAndSlotTailsStayPoisoned)
{
    ScriptHeapArena arena;
    auto* kept = static_cast<char*>(arena.Reallocate(nullptr, 0, 40));
    auto* freed = static_cast<char*>(arena.Reallocate(nullptr, 0, 40));
    arena.Free(freed, 40);
    EXPECT_TRUE(__asan_address_is_poisoned(freed + 16));
    EXPECT_FALSE(__asan_address_is_poisoned(kept + 39));
    EXPECT_TRUE(__asan_address_is_poisoned(kept + 40)); // the rest of its 48-byte slot
    kept = static_cast<char*>(arena.Reallocate(kept, 40, 8));
    EXPECT_TRUE(__asan_address_is_poisoned(kept + 8));
    // A freed large block's mapping, kept for the next one, is closed until it is handed out again.
    auto* large = static_cast<char*>(arena.Reallocate(nullptr, 0, 20000));
    arena.Free(large, 20000);
    EXPECT_TRUE(__asan_address_is_poisoned(large + 100));
    auto* again = static_cast<char*>(arena.Reallocate(nullptr, 0, 20000));
    EXPECT_EQ(again, large);
    EXPECT_FALSE(__asan_address_is_poisoned(again + 19999));
    arena.Free(again, 20000);
    arena.Free(kept, 8);
}
#endif

int OpenLibraries(lua_State* L)
{
    OpenSandboxedLibraries(L);
    return 0;
}

/// Per round, fills half the heap's cap by the interpreter's count with unique strings of one length, keeps
/// about two per page and drops the rest, collects, and goes on with the next length: the count falls back each
/// round while the pages the kept strings sit in stay. Sets `refused` to the first memory error.
constexpr const char* kFragment = R"(
    local lengths = { 24, 56, 88, 120, 200, 264, 392, 600 }
    local capKB = ...
    keep = {}
    rounds = 0
    for _, length in ipairs(lengths) do
        local pad, made, n = ('y'):rep(length - 8), {}, 0
        local ok, message = pcall(function()
            while collectgarbage('count') < capKB * 0.5 do
                n = n + 1
                local group = made[math.floor(n / 1024) + 1] or {}
                made[math.floor(n / 1024) + 1] = group
                group[n % 1024 + 1] = pad .. string.format('%08d', n + rounds * 1000000)
            end
        end)
        if not ok then refused = message break end
        local every = math.max(1, math.floor(16384 / (length + 40) / 2))
        for i, group in pairs(made) do
            for j = 1, 1024, every do keep[#keep + 1] = group[j] end
        end
        made = nil
        collectgarbage() collectgarbage()
        rounds = rounds + 1
    end
)";

TEST(ScriptHeapArena, AFragmentedHeapMeetsItsCapAtWhatItHolds)
{
    constexpr size_t kCap = size_t(4) << 20;
    ScriptStateInfo info;
    info.sharesHeaps = false;
    lua_State* L = NewScriptState(&info);
    ASSERT_NE(L, nullptr);
    info.limit = kCap;
    ASSERT_EQ(lua_cpcall(L, OpenLibraries, nullptr), 0);
    ASSERT_EQ(luaL_loadstring(L, kFragment), 0);
    lua_pushnumber(L, double(kCap >> 10));
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);

    lua_getglobal(L, "refused");
    const std::string refused = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_getglobal(L, "rounds");
    const int rounds = int(lua_tonumber(L, -1));
    lua_pop(L, 2);
    // The first round's kept strings pin its pages, and the next round meets the cap instead of taking fresh ones.
    EXPECT_EQ(refused, "not enough memory") << rounds << " rounds";
    EXPECT_LE(rounds, 2);
    EXPECT_LE(info.used, kCap);
    EXPECT_LE(info.heap.PageBytes(), kCap);
    // Once the failed round's strings are collected, what the interpreter counts is a small part of what the
    // state holds: the pinned pages.
    lua_gc(L, LUA_GCCOLLECT, 0);
    const size_t counted = size_t(lua_gc(L, LUA_GCCOUNT, 0)) << 10;
    EXPECT_GT(info.used, 8 * counted);
    lua_close(L);
    EXPECT_EQ(info.used, 0u);
}

TEST(ScriptHeapArena, FreedLargeBlocksKeptForReuseGoBackBeforeGrowthIsRefused)
{
    ScriptStateInfo info;
    info.sharesHeaps = false;
    lua_State* L = NewScriptState(&info);
    ASSERT_NE(L, nullptr);
    info.limit = size_t(64) << 20;
    void* ud = nullptr;
    const lua_Alloc allocate = lua_getallocf(L, &ud);
    // Eight dropped blocks' mappings are kept; a block larger than any of them finds room only once they go back.
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(allocate(ud, nullptr, 0, 90000));
    for (void* block : blocks)
        allocate(ud, block, 90000, 0);
    const size_t before = info.used;
    ASSERT_GE(before, info.heap.PageBytes() + 8 * Mapped(90000));
    info.limit = before + (size_t(64) << 10);
    void* big = allocate(ud, nullptr, 0, 400000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(info.used, before - 8 * Mapped(90000) + Mapped(400000));
    allocate(ud, big, 400000, 0);
    lua_close(L);
    EXPECT_EQ(info.used, 0u);
}

} // namespace
