// The census of the script functions: what a game script's state holds beyond its libraries is exactly Update,
// the engine's names and both game tables, each name bound to the routine of the last table that names it.

#include "GameTestSupport.h"

#include "Game/GameScriptTables.h"
#include "Script/LuaScript.h"
#include "Script/ScriptSandbox.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bindings = std::map<std::string, lua_CFunction>;

/// The globals of a state that hold C functions.
Bindings CFunctionGlobals(lua_State* L)
{
    Bindings found;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
            found[lua_tostring(L, -2)] = lua_tocfunction(L, -1);
        lua_pop(L, 1);
    }
    return found;
}

int OpenLibraries(lua_State* L)
{
    OpenSandboxedLibraries(L);
    return 0;
}

/// What the libraries alone bind, in a state made as a script's is.
Bindings LibraryGlobals()
{
    ScriptStateInfo info;
    lua_State* L = NewScriptState(&info);
    EXPECT_EQ(lua_cpcall(L, OpenLibraries, nullptr), 0);
    Bindings found = CFunctionGlobals(L);
    lua_close(L);
    return found;
}

} // namespace

using ScriptCensus = GameTest;

TEST_F(ScriptCensus, AScriptsStateBindsEveryFunctionOfEveryTable)
{
    CPLuaScript script;
    ASSERT_EQ(script.LoadCode("census", "Update()"), S_OK);
    Bindings bound = CFunctionGlobals(script.GetState());
    for (const auto& [name, function] : LibraryGlobals())
        bound.erase(name);

    // The routine each name should have: the engine's, replaced by the first table's, replaced by the second's.
    Bindings expected;
    expected["Update"] = bound["Update"];
    EXPECT_NE(expected["Update"], nullptr);
    int engineNames = 0;
    for (const ScriptFunction* f = g_engineScriptFunctions; f->name; ++f)
        ++engineNames;
    std::set<std::string> gameNames;
    const std::vector<ScriptFunction> inOrder = ScriptFunctionsInOrder();
    for (size_t i = 0; i < inOrder.size(); ++i) {
        const ScriptFunction& f = inOrder[i];
        EXPECT_NE(f.function, nullptr) << f.name << " has no routine";
        if (static_cast<int>(i) >= engineNames)
            gameNames.insert(f.name);
        expected[f.name] = f.function;
    }
    EXPECT_EQ(engineNames, 30);
    EXPECT_EQ(gameNames.size(), 275u);
    EXPECT_EQ(expected.size(), 306u);
    EXPECT_EQ(bound.size(), 306u);
    for (const auto& [name, function] : expected)
        EXPECT_EQ(bound.count(name) ? bound[name] : nullptr, function) << name;
    for (const auto& [name, function] : bound)
        EXPECT_EQ(expected.count(name), 1u) << name << " is bound but stands in no table";

    for (const PlacedScriptFunction& f : GameScripts::HudScriptFunctions()) {
        if (f.place.table == 2 && std::string(f.name) == "SetCursor") {
            EXPECT_EQ(bound["SetCursor"], f.function);
        }
    }
    for (const PlacedScriptFunction& f : GameScripts::InterfaceScriptFunctions()) {
        if (f.place.table == 2 && std::string(f.name) == "GetWindowPosition") {
            EXPECT_EQ(bound["GetWindowPosition"], f.function);
        }
    }
    EXPECT_EQ(bound["DeactivateInterface"], &DeactivateObject);
    EXPECT_EQ(bound["ClearTimer"], bound["ClearGlobalTimer"]);
    EXPECT_EQ(bound["GetCurrentMission"], bound["GetCurrentRace"]);
    EXPECT_EQ(bound["SetCurrentMission"], bound["SetCurrentRace"]);
    for (const char* name : {"DumpAIInfo", "CreateArrow", "DrawArrow"})
        EXPECT_EQ(bound[name], bound["SetBrightness"]) << name;
    const std::set<lua_CFunction> difficulties = {bound["SetDifficulty"], bound["GetDifficult"],
                                                  bound["SetDifficult"], bound["GetDifficulty"]};
    EXPECT_EQ(difficulties.size(), 4u) << "four names, four routines";
}
