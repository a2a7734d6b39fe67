// Race-side script functions as a script calls them, through the interpreter, on the sample level loaded on the
// null device. Targets: CrossInterfaceRay 50 us (one aim ray a frame), GetHelthBarCoord 2 us (one a racer a
// frame), GetAIPositions 3 us (one a frame), GetPlayerSpeed, GetTime and IsPlayerMoveForward 300 ns each (scripts
// make dozens a frame). The reference is the same call of an empty C function, the interpreter's own cost.

#include "SampleLevelEngine.h"

#include "App/ScriptTables.h"
#include "Level/Level.h"
#include "Render/Camera.h"
#include "Render/PerspectiveCamera.h"
#include "Script/ScriptFunctions.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>

namespace {

int Empty(lua_State*) { return 0; }

/// The engine with the sample level loaded, its chase camera looking down the start straight, five opponents on
/// the race map, and a Lua state holding every script table plus the reference function.
struct RaceEngine {
    RaceEngine()
    {
        InstallScriptTables();
        engine.data->levelTransportCount = 0;
        loaded = level->Load("level1", false, false);
        if (loaded) {
            level->Start();
            RacerObject* player = level->playerRacer.Get();
            CPPerspectiveCamera& camera = *level->chaseCamera->GetMainCamera();
            camera.m_eye = player->GetPosition() + Vector3{0, 12, 6};
            camera.m_target = player->GetPosition();
            camera.m_fov = 1.0f;
            camera.m_viewDirty = camera.m_projectionDirty = true;
            camera.UpdateMatrices();
            for (int i = 0; i < 5; ++i)
                engine.data->opponentPositions[std::to_string(i)] = {player->GetPosition().x + 20.0f * float(i),
                                                                     player->GetPosition().y - 15.0f * float(i)};
        }
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterScriptFunctions(L);
        lua_register(L, "Empty", Empty);
        if (loaded) {
            lua_pushlightuserdata(L, static_cast<IPObject*>(level->playerRacer.Get()));
            lua_setglobal(L, "player");
        }
    }
    ~RaceEngine()
    {
        lua_close(L);
        level.reset();
    }

    SampleLevelEngine engine;
    std::unique_ptr<CPLevel> level = std::make_unique<CPLevel>();
    lua_State* L = nullptr;
    bool loaded = false;
};

/// Calls the global `name` with `args` (numbers, or the player's handle where `withPlayer`) and drops its results,
/// as a script's call does.
void CallLoop(benchmark::State& state, const char* name, std::initializer_list<double> args, bool withPlayer = false)
{
    RaceEngine engine;
    if (!engine.loaded) {
        state.SkipWithError("the sample level did not load");
        return;
    }
    lua_State* L = engine.L;
    for (auto _ : state) {
        lua_getglobal(L, name);
        int count = 0;
        if (withPlayer) {
            lua_getglobal(L, "player");
            ++count;
        }
        for (double arg : args) {
            lua_pushnumber(L, arg);
            ++count;
        }
        lua_call(L, count, LUA_MULTRET);
        benchmark::DoNotOptimize(lua_gettop(L));
        lua_settop(L, 0);
    }
}

void BM_ReferenceEmptyFunction(benchmark::State& state) { CallLoop(state, "Empty", {}); }
BENCHMARK(BM_ReferenceEmptyFunction);

void BM_CrossInterfaceRay(benchmark::State& state) { CallLoop(state, "CrossInterfaceRay", {0.5, 0.5}); }
BENCHMARK(BM_CrossInterfaceRay)->Unit(benchmark::kMicrosecond);

void BM_GetHelthBarCoord(benchmark::State& state) { CallLoop(state, "GetHelthBarCoord", {}, true); }
BENCHMARK(BM_GetHelthBarCoord);

void BM_GetAIPositions(benchmark::State& state) { CallLoop(state, "GetAIPositions", {}); }
BENCHMARK(BM_GetAIPositions);

void BM_GetPlayerSpeed(benchmark::State& state) { CallLoop(state, "GetPlayerSpeed", {}); }
BENCHMARK(BM_GetPlayerSpeed);

void BM_GetTime(benchmark::State& state) { CallLoop(state, "GetTime", {}); }
BENCHMARK(BM_GetTime);

void BM_IsPlayerMoveForward(benchmark::State& state) { CallLoop(state, "IsPlayerMoveForward", {}); }
BENCHMARK(BM_IsPlayerMoveForward);

} // namespace
