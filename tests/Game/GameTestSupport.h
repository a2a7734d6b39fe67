#pragma once
// A game folder of its own, a fresh game data object and a Lua state holding every script table, for the game's
// tests. Scripts run through Run(), which returns the interpreter's error text ("" on success).

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Game/GameScriptTables.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Script/ScriptFunctions.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
        m_data = std::make_unique<CPGameData>();
        InstallGameScripts();
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterScriptFunctions(L);
    }

    void TearDown() override
    {
        lua_close(L);
        m_data.reset();
        SetSourcePointLookup({});
        GetPathResolver().SetRoot(m_oldRoot);
    }

    /// Runs a chunk; "" or the error message.
    std::string Run(const std::string& code)
    {
        if (luaL_dostring(L, code.c_str()) == 0)
            return "";
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return error;
    }
    /// The value of a global after a chunk, as text ("nil" for nil).
    std::string Global(const char* name)
    {
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1)              ? "nil"
                           : lua_type(L, -1) == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false")
                           : lua_tostring(L, -1)         ? lua_tostring(L, -1)
                                                         : "?";
        lua_pop(L, 1);
        return text;
    }
    void Write(const std::string& relative, const std::string& bytes) { m_folder.Write(relative, bytes); }
    std::string Read(const std::string& relative) { return m_folder.Read(relative); }
    bool Exists(const std::string& relative) { return std::filesystem::exists(m_folder.Path() / relative); }

    CPGameData& Data() { return *m_data; }

    TempDir m_folder;
    lua_State* L = nullptr;

private:
    std::filesystem::path m_oldRoot;
    std::unique_ptr<CPGameData> m_data;
};
