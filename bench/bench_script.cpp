// The script host's per-frame costs: resuming a script up to its next Update, library calls charged to the
// script's budget, a command sent to a script and read back by it, and checking a handle that a script hands in.
// The reference for the pass: the interpreter's own resumption of an empty coroutine up to a bare yield, with no
// host around it. Target: the script pass at most 1.2 times the reference (xBare, both timed in turn).

#include "Core/GameObject.h"
#include "Script/LuaScript.h"
#include "Script/ScriptManager.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A bare interpreter (with the standard libraries when asked) and its coroutine, whose body runs `body` and then
/// yields through a C function, in a loop. No host around it: the reference that the script host is set against.
struct BareLoop {
    BareLoop(const std::string& body, bool libraries)
    {
        if (libraries)
            luaL_openlibs(L);
        lua_register(L, "Yield", [](lua_State* t) { return lua_yield(t, 0); });
        thread = lua_newthread(L);
        compiled = luaL_loadstring(thread, ("while true do " + body + " Yield() end").c_str()) == 0;
    }
    ~BareLoop() { lua_close(L); }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;

    /// One resumption up to the yield, its stack emptied as the host does after each pass.
    bool Resume()
    {
        const bool yielded = lua_resume(thread, 0) == LUA_YIELD;
        lua_settop(thread, 0);
        return yielded;
    }

    lua_State* L = luaL_newstate();
    lua_State* thread = nullptr;
    bool compiled = false;
};

/// The reference: a fresh interpreter, a coroutine whose body only loops on a C function that yields, resumed
/// once an iteration and its stack emptied, as the host does after each pass.
void BM_Reference_BareResumeAndYield(benchmark::State& state)
{
    BareLoop bare("", false);
    if (!bare.compiled) {
        state.SkipWithError("the coroutine does not compile");
        return;
    }
    for (auto _ : state) {
        if (!bare.Resume()) {
            state.SkipWithError("the coroutine did not yield");
            break;
        }
    }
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
    BareLoop bare("", false);
    bool yielded = bare.compiled;
    double passNs = 0, bareNs = 0;
    for (auto _ : state) {
        const double start = ThreadCpuNs();
        for (int i = 0; i < kBlock; ++i)
            script.Update();
        const double middle = ThreadCpuNs();
        for (int i = 0; i < kBlock; ++i)
            yielded = bare.Resume() && yielded;
        passNs += middle - start;
        bareNs += ThreadCpuNs() - middle;
    }
    if (script.IsFinished() || !yielded)
        state.SkipWithError("a coroutine stopped");
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["xBare"] = bareNs > 0 ? passNs / bareNs : 0;
}
BENCHMARK(BM_ScriptPassBesideBare);

/// A pass of a thousand library calls in a script, where each call is charged to the budget (the call hook and
/// the function's stand-in), beside the same loop in a bare interpreter with the library's own functions: xBare is
/// the charged pass's time over the bare one's.
void BM_ChargedLibraryCallsBesideBare(benchmark::State& state)
{
    constexpr const char* kLoop = "for i = 1, 1000 do local n = math.abs(-i) + ('x'):byte() end";
    CPLuaScript script;
    script.LoadCode("calls", std::string("while true do ") + kLoop + " Update() end");
    script.Start();
    BareLoop bare(kLoop, true);
    bool yielded = bare.compiled;
    double chargedNs = 0, bareNs = 0;
    for (auto _ : state) {
        const double start = ThreadCpuNs();
        script.Update();
        const double middle = ThreadCpuNs();
        yielded = bare.Resume() && yielded;
        chargedNs += middle - start;
        bareNs += ThreadCpuNs() - middle;
    }
    if (script.IsFinished() || !yielded)
        state.SkipWithError("a coroutine stopped");
    state.SetItemsProcessed(state.iterations() * 2000);
    state.counters["xBare"] = bareNs > 0 ? chargedNs / bareNs : 0;
}
BENCHMARK(BM_ChargedLibraryCallsBesideBare);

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
