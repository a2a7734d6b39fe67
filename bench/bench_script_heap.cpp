// The script heap's allocator (ScriptHeapArena.h, behind a script state's count and cap) on an allocation-heavy
// loop that builds and drops small tables and strings, against the same loop on a state whose allocator is the
// system's realloc alone; and a loop that builds and drops large strings of changing sizes (blocks mapped from the
// system in whole pages) on both. Compare each pair as xPlain.

#include "Script/ScriptSandbox.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>

namespace {

constexpr const char* kChurn = "local kept = {} "
                               "for i = 1, 2000 do "
                               "  local t = { i, i * 2, name = 'item' .. i, tag = 'x' .. (i % 97) } "
                               "  if i % 50 == 0 then kept[#kept + 1] = t end "
                               "end";

constexpr const char* kLargeChurn = "local size = 4200 "
                                    "for i = 1, 40 do "
                                    "  local s = ('x'):rep(size) .. i "
                                    "  size = size * 1.19 if size > 96000 then size = 4200 end "
                                    "end";

void* PlainAllocate(void*, void* block, size_t, size_t newSize)
{
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

/// Runs the loop once an iteration on `L`, whose collector paces itself as in a script.
void RunChurn(benchmark::State& state, lua_State* L, const char* loop = kChurn)
{
    if (!L || luaL_loadstring(L, loop) != 0) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
}

void BM_Reference_ChurnOnPlainRealloc(benchmark::State& state)
{
    lua_State* L = lua_newstate(PlainAllocate, nullptr);
    RunChurn(state, L);
    if (L)
        lua_close(L);
}
BENCHMARK(BM_Reference_ChurnOnPlainRealloc);

void BM_ChurnOnScriptHeap(benchmark::State& state)
{
    ScriptStateInfo info;
    info.sharesHeaps = false;
    lua_State* L = NewScriptState(&info);
    RunChurn(state, L);
    if (L)
        lua_close(L);
}
BENCHMARK(BM_ChurnOnScriptHeap);

int OpenSandboxed(lua_State* L)
{
    OpenSandboxedLibraries(L);
    return 0;
}

void BM_Reference_LargeChurnOnPlainRealloc(benchmark::State& state)
{
    lua_State* L = lua_newstate(PlainAllocate, nullptr);
    if (L)
        luaL_openlibs(L);
    RunChurn(state, L, kLargeChurn);
    if (L)
        lua_close(L);
}
BENCHMARK(BM_Reference_LargeChurnOnPlainRealloc);

void BM_LargeChurnOnScriptHeap(benchmark::State& state)
{
    ScriptStateInfo info;
    info.sharesHeaps = false;
    lua_State* L = NewScriptState(&info);
    if (L)
        lua_cpcall(L, OpenSandboxed, nullptr);
    RunChurn(state, L, kLargeChurn);
    if (L)
        lua_close(L);
}
BENCHMARK(BM_LargeChurnOnScriptHeap);

} // namespace
