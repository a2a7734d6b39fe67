#pragma once
// The race-side script functions' tests: the level's engine (a game folder of the test's own, the renderer on the
// null device, descriptions, the physics world, the game data, the computer-car task) and a Lua state holding every
// script table. LoadSample() writes and loads the sample stadium; scripts run through Run() as in GameTest.

#include "Level/LevelFixture.h"

#include "App/ScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Script/ScriptFunctions.h"

#include "LuaChunks.h"

#include <lua.hpp>

#include <string>

class RaceScriptTest : public leveltest::LevelFixture {
protected:
    void SetUp() override
    {
        leveltest::LevelFixture::SetUp();
        InstallScriptTables();
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterScriptFunctions(L);
        GameScripts::SetScriptObjects(&m_scriptObjects);
    }
    void TearDown() override
    {
        lua_close(L);
        L = nullptr;
        GameScripts::SetScriptObjects(nullptr);
        m_scriptObjects.ReleaseAll();
        leveltest::LevelFixture::TearDown();
    }

    /// The sample stadium with `enemies` opponents (0 to 5), loaded as "level1"; false when the load failed.
    bool LoadSample(int enemies = 5, bool reversed = false)
    {
        leveltest::lw::SampleOptions options;
        options.enemies = enemies;
        WriteLevel("level1", leveltest::lw::SampleLevel(options));
        return Load("level1", false, reversed);
    }

    /// Runs a chunk; "" or the interpreter's error text.
    std::string Run(const std::string& code) { return luatest::Run(L, code); }
    /// A global's value after a chunk, as text ("nil" for nil, "true"/"false" for flags).
    std::string Global(const char* name) { return luatest::Global(L, name); }
    /// A global number after a chunk (0 for anything else).
    double Number(const char* name)
    {
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
    GameScripts::ScriptObjects m_scriptObjects; ///< what the scripts made; released before the level's engine goes
};
