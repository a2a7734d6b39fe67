// The script host's per-frame costs: resuming a script up to its next Update, a command sent to a script and
// read back by it, and checking a handle that a script hands in.
// The reference for the pass: the interpreter's own resumption of an empty coroutine up to a bare yield, with no
// host around it. Target: the script pass at most 1.2 times the reference (xBare, both timed in turn).

#include "Core/GameObject.h"
#include "Script/LuaScript.h"
#include "Script/ScriptManager.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <ctime>
#include <memory>
#include <vector>

namespace {

/// The reference: a fresh interpreter, a coroutine whose body only loops on a C function that yields, resumed
/// once an iteration and its stack emptied, as the host does after each pass.
void BM_Reference_BareResumeAndYield(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    lua_register(L, "Yield", [](lua_State* thread) { return lua_yield(thread, 0); });
    lua_State* thread = lua_newthread(L);
    if (luaL_loadstring(thread, "while true do Yield() end") != 0) {
        state.SkipWithError("the coroutine does not compile");
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        if (lua_resume(thread, 0) != LUA_YIELD) {
            state.SkipWithError("the coroutine did not yield");
            break;
        }
        lua_settop(thread, 0);
    }
    lua_close(L);
}
BENCHMARK(BM_Reference_BareResumeAndYield);

void BM_ScriptPass(benchmark::State& state)
{
    CPLuaScript script;
    script.LoadCode("pass", "while true do Update() end");
    script.Start();
    for (auto _ : state)
        script.Update();
    if (script.IsFinished())
        state.SkipWithError("the script stopped");
}
BENCHMARK(BM_ScriptPass);

/// Processor time of this thread in nanoseconds.
double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

/// The pass and the reference in turn, a block of each per iteration, so that both meet the same load on the
/// machine: xBare is the pass's time over the reference's, the figure the target is set for.
void BM_ScriptPassBesideBare(benchmark::State& state)
{
    constexpr int kBlock = 512;
    CPLuaScript script;
    script.LoadCode("pass", "while true do Update() end");
    script.Start();
    lua_State* L = luaL_newstate();
    lua_register(L, "Yield", [](lua_State* thread) { return lua_yield(thread, 0); });
    lua_State* thread = lua_newthread(L);
    luaL_loadstring(thread, "while true do Yield() end");
    double passNs = 0, bareNs = 0;
    for (auto _ : state) {
        const double start = ThreadCpuNs();
        for (int i = 0; i < kBlock; ++i)
            script.Update();
        const double middle = ThreadCpuNs();
        for (int i = 0; i < kBlock; ++i) {
            lua_resume(thread, 0);
            lua_settop(thread, 0);
        }
        passNs += middle - start;
        bareNs += ThreadCpuNs() - middle;
    }
    if (script.IsFinished() || lua_status(thread) != LUA_YIELD)
        state.SkipWithError("a coroutine stopped");
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["xBare"] = bareNs > 0 ? passNs / bareNs : 0;
}
BENCHMARK(BM_ScriptPassBesideBare);

void BM_CommandSentAndRead(benchmark::State& state)
{
    InstallScriptHost();
    ScriptManager manager;
    CPLuaScript script;
    script.LoadCode("reader", R"(
        while true do
            while SetNextCommand(globalObject) do
                local name = GetCurrentCommand(globalObject)
                local a, b, c = GetCurrentParams(globalObject)
                read = c
            end
            Update()
        end
    )");
    script.Start();
    for (auto _ : state) {
        manager.SendCommandByObject(&script, "set_position", "1.5,-2,name");
        script.Update();
    }
    if (script.IsFinished() || script.QueuedCommands() != 0)
        state.SkipWithError("the script did not read its commands");
}
BENCHMARK(BM_CommandSentAndRead);

/// A handle checked for its class among many live engine objects, as every object argument is.
void BM_HandleLookup(benchmark::State& state)
{
    std::vector<std::unique_ptr<CPGameObject>> objects;
    for (int i = 0; i < 10000; ++i)
        objects.push_back(std::make_unique<CPGameObject>("object"));
    CPLuaScript script;
    const void* handles[] = {static_cast<IPObject*>(objects[5000].get()), static_cast<IPObject*>(&script)};
    size_t i = 0;
    for (auto _ : state) {
        // Alternates a hit and a wrong-class miss.
        benchmark::DoNotOptimize(LookupObject<CPGameObject>(handles[i++ & 1]));
    }
}
BENCHMARK(BM_HandleLookup);

} // namespace
