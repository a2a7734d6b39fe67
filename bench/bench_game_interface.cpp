// The interface-side script functions' hot paths: a key typed into an edit box (through the script function, as
// the menu script calls it) and the race HUD's per-frame time, bar and kills update on a full HUD layout, with its
// weapon and mine redraw, alone and through the script functions that read them from the level and its player's
// racer. Each sits beside a reference measured in the same run.

#include "BenchSupport.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/TaskKernel.h"
#include "App/ScriptTables.h"
#include "Script/ScriptFunctions.h"
#include "Game/RaceHud.h"
#include "Interface/FontManager.h"
#include "Interface/Screen.h"
#include "Level/Level.h"
#include "Render/Material.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptArgs.h"
#include "TestSupport/HudWindowNames.h"
#include "Vehicles/RacerObject.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <fstream>
#include <string>

namespace {

/// A game folder with a font, the full HUD (every name the HUD functions use, about 100 windows) and a menu with
/// an edit box; made once per benchmark.
struct Folder : BenchGameFolder {
    Folder() : BenchGameFolder("vx_bench_game_interface")
    {
        std::ofstream hud(path / "Data/Interface/hud1024.int");
        hud << "game_interface\nhud.tga,512,512\nx,off\n";
        int place = 0;
        auto window = [&](const char* name) {
            hud << "window\n" << name << " " << 10 * place++ << ",700,32,32,0,0,32,32\n";
        };
        for (const char* name : kHudWindowNames)
            window(name);
        for (const char* slot : {"slot1", "slot2", "slot3"})
            window(slot);
        for (int i = 1; i <= 17; ++i)
            hud << "window\nbullet" << i << " " << 8 * i << ",650,6,16,64,0,6,16\n";
        for (int i = 1; i <= 12; ++i)
            hud << "window\noverheat" << i << " " << 8 * i << ",620,6,16,80,0,6,16\n";
        for (const char* text : {"time", "score", "kills", "life", "mines", "message", "place", "lap"})
            hud << "text\n" << text << " small,10,10,nokey\n";
        std::ofstream menu(path / "Data/Interface/profile1024.int");
        menu << "gamemenu\nmenu.tga,256,256\nx,off\nwindow\npanel 0,0,400,300,0,0,16,16\n"
             << "textedit\nname 100,400,small,8\n";
    }
};

/// The in-memory device, the real material manager and the fonts around each benchmark.
struct Engine {
    Engine()
    {
        fonts.LoadFonts();
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
    }
    Folder folder;
    TaskKernel kernel;
    CPGameData data;
    BenchNullDevice device{1024, 768, true};
    MaterialManager materials;
    FontManager fonts;
};

int Nothing(lua_State*) { return 0; }

// The routine a script calls under the name.
lua_CFunction Routine(const char* name)
{
    InstallScriptTables();
    return FindScriptFunction(name);
}

// One call as a script makes it: the function, the screen, the box's name and a key code.
void CallWithKey(lua_State* L, lua_CFunction function, InterfaceScreen* screen, double code)
{
    lua_pushcfunction(L, function);
    PushObject(L, screen);
    lua_pushliteral(L, "name");
    lua_pushnumber(L, code);
    lua_call(L, 3, 0);
}

void KeyLoop(benchmark::State& state, lua_CFunction function)
{
    Engine engine;
    InterfaceScreen screen;
    screen.Load("profile", 0);
    lua_State* L = luaL_newstate();
    // A letter, then a backspace: the box holds one character, so every key changes it and rebuilds its quads.
    bool letter = true;
    for (auto _ : state) {
        CallWithKey(L, function, &screen, letter ? 97 : 8);
        letter = !letter;
    }
    lua_close(L);
}

void BM_EditBoxProcessKey(benchmark::State& state) { KeyLoop(state, Routine("EditBoxProcessKey")); }
BENCHMARK(BM_EditBoxProcessKey);

void BM_ReferenceEmptyScriptCall(benchmark::State& state) { KeyLoop(state, Nothing); }
BENCHMARK(BM_ReferenceEmptyScriptCall);

void BM_HudUpdateTime(benchmark::State& state)
{
    Engine engine;
    InterfaceScreen hud;
    hud.Load("hud", 0);
    float time = 180.0f;
    for (auto _ : state) {
        HudUpdateTime(hud, time, 0.5f, 7);
        time -= 0.016f;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudUpdateTime);

void BM_HudUpdateRacer(benchmark::State& state)
{
    Engine engine;
    InterfaceScreen hud;
    hud.Load("hud", 0);
    CarSetup setup;
    setup.weapons[0] = "lgun";
    setup.weapons[1] = "rlauncher";
    setup.superWeaponCount = 2;
    HudRacer racer;
    racer.currentWeapon = 1;
    racer.ammunition[1] = 0.5f;
    racer.health = 80;
    racer.mineAvailable = true;
    racer.mineName = "timer";
    racer.mineCount = 3;
    racer.mineCountFactor = 1;
    for (auto _ : state) {
        HudUpdateRacer(hud, setup, racer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudUpdateRacer);

/// The race that the HUD's script functions read: a level (not loaded from a file) and its player's racer with two
/// weapons, a mine and half its ammunition.
struct Race {
    Race()
    {
        player.m_weaponSlot = 1;
        player.m_ammunition[1] = 0.5f;
        player.m_health = 80;
        player.m_engineTemperature = 0.5f;
        player.m_minesAvailable = true;
        player.m_mineRecord.name = "timer";
        player.m_mineRecord.count = 3;
        player.m_mineDisplayFactor = 1;
        level.playerRacer = &player;
        level.timeLeft = 180.0f;
    }
    RacerObject player; // outlives the level's reference
    CPLevel level;
};

// One call as a script makes it: the function and the screen.
void CallWithScreen(lua_State* L, lua_CFunction function, InterfaceScreen* screen)
{
    lua_pushcfunction(L, function);
    PushObject(L, screen);
    lua_call(L, 1, 0);
}

void HudScriptLoop(benchmark::State& state, lua_CFunction function)
{
    Engine engine;
    engine.data.activeSetup.weapons[0] = "lgun";
    engine.data.activeSetup.weapons[1] = "rlauncher";
    engine.data.activeSetup.superWeaponCount = 2;
    InterfaceScreen hud;
    hud.Load("hud", 0);
    Race race;
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        CallWithScreen(L, function, &hud);
        race.level.timeLeft -= 0.016f;
        benchmark::ClobberMemory();
    }
    lua_close(L);
}

void BM_UpdateTime(benchmark::State& state) { HudScriptLoop(state, Routine("UpdateTime")); }
BENCHMARK(BM_UpdateTime);

void BM_UpdateGameInterface(benchmark::State& state) { HudScriptLoop(state, Routine("UpdateGameInterface")); }
BENCHMARK(BM_UpdateGameInterface);

/// The bytes a HUD rebuild writes: the mesh of about 70 visible quads, copied twice.
void BM_ReferenceCopyHudMesh(benchmark::State& state) { CopyQuadMeshLoop(state, 70); }
BENCHMARK(BM_ReferenceCopyHudMesh);

} // namespace
