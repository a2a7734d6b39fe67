#pragma once
// A game folder of its own, a fresh game data object and a Lua state holding every script table, for the game's
// tests. Scripts run through Run(), which returns the interpreter's error text ("" on success).

#include "Base/Log.h"
#include "Core/GameData.h"
#include "App/ScriptTables.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Script/ScriptFunctions.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include "LuaChunks.h"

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
        InstallScriptTables();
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

    /// Runs a chunk; "" or the interpreter's error text.
    std::string Run(const std::string& code) { return luatest::Run(L, code); }
    /// A global's value after a chunk, as text ("nil" for nil, "true"/"false" for flags).
    std::string Global(const char* name) { return luatest::Global(L, name); }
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
