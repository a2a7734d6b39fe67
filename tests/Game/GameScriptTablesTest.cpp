#include "Game/GameScriptTables.h"

#include "Base/Log.h"
#include "Core/GameObject.h"
#include "GameTestSupport.h"
#include "Game/GameScriptRoutines.h"
#include "Script/ScriptArgs.h"

#include <set>
#include <string>

namespace {
int Count(const ScriptFunction* table)
{
    int n = 0;
    while (table[n].name)
        ++n;
    return n;
}
int Placeholder1(lua_State*) { return 0; }
int Placeholder2(lua_State*) { return 0; }
} // namespace

TEST(GameScriptTables, HoldEveryNameInOrder)
{
    ASSERT_EQ(Count(GameScriptTable1()), 226);
    ASSERT_EQ(Count(GameScriptTable2()), 51);
    EXPECT_STREQ(GameScriptTable1()[0].name, "SetPlayerName");
    EXPECT_STREQ(GameScriptTable1()[35].name, "GetWeaponInfo");
    EXPECT_STREQ(GameScriptTable1()[225].name, "GoURL");
    EXPECT_STREQ(GameScriptTable2()[0].name, "SetRadialBlur");
    EXPECT_STREQ(GameScriptTable2()[50].name, "GetFov2");
    std::set<std::string> names;
    for (const ScriptFunction* f = GameScriptTable1(); f->name; ++f)
        EXPECT_TRUE(names.insert(f->name).second) << f->name;
}

using GameScriptBinding = GameTest;

TEST_F(GameScriptBinding, SecondTableReplacesTheFirstTablesNames)
{
    static const ScriptFunction second[] = {
        {"SetCursor", Placeholder1}, {"GetWindowPosition", Placeholder2}, {nullptr, nullptr}};
    SetGameScriptFunctions(1, second);
    lua_State* state = luaL_newstate();
    RegisterScriptFunctions(state);
    lua_getglobal(state, "SetCursor");
    EXPECT_EQ(lua_tocfunction(state, -1), Placeholder1);
    lua_getglobal(state, "GetWindowPosition");
    EXPECT_EQ(lua_tocfunction(state, -1), Placeholder2);
    lua_close(state);
    InstallGameScripts();
}

TEST_F(GameScriptBinding, EntriesWithoutARoutineStayUnbound)
{
    // Whichever entries still lack a routine: none of them may reach the scripts, unless the other table binds it.
    std::set<std::string> bound;
    for (const ScriptFunction* table : {GameScriptTable1(), GameScriptTable2()})
        for (const ScriptFunction* entry = table; entry->name; ++entry)
            if (entry->function)
                bound.insert(entry->name);
    for (const ScriptFunction* table : {GameScriptTable1(), GameScriptTable2()})
        for (const ScriptFunction* entry = table; entry->name; ++entry)
            if (!entry->function && !bound.count(entry->name)) {
                EXPECT_EQ(Global(entry->name), "nil") << entry->name;
            }
    EXPECT_NE(Global("GetMoney"), "nil");
}

TEST(GameScriptTables, EveryNameHoldsARoutineSoInstallingThemLogsNothing)
{
    for (const ScriptFunction* table : {GameScriptTable1(), GameScriptTable2()})
        for (const ScriptFunction* entry = table; entry->name; ++entry)
            EXPECT_NE(entry->function, nullptr) << entry->name;
    LogCapture log;
    InstallGameScripts();
    EXPECT_EQ(log.Text(), "");
}

TEST_F(GameScriptBinding, ScriptsSeeTheSecondTablesCursorAndWindowPosition)
{
    lua_getglobal(L, "SetCursor");
    EXPECT_EQ(lua_tocfunction(L, -1), &GameScripts::SetCursor);
    lua_getglobal(L, "GetWindowPosition");
    EXPECT_EQ(lua_tocfunction(L, -1), &GameScripts::GetWindowPosition);
    lua_pop(L, 2);
    ASSERT_EQ(Run("x, y = GetWindowPosition(nil, 'panel')"), "");
    EXPECT_EQ(Global("x") + "," + Global("y"), "0,0");
}

TEST_F(GameScriptBinding, SharedDoNothingRoutineReturnsNothing)
{
    ASSERT_EQ(Run("n = select('#', SetBrightness(0.5)) + select('#', DumpAIInfo()) + "
                  "select('#', CreateArrow()) + select('#', DrawArrow())"),
              "");
    EXPECT_EQ(Global("n"), "0");
    lua_getglobal(L, "SetBrightness");
    lua_CFunction brightness = lua_tocfunction(L, -1);
    lua_getglobal(L, "DrawArrow");
    EXPECT_EQ(lua_tocfunction(L, -1), brightness);
    lua_getglobal(L, "DeactivateInterface");
    EXPECT_EQ(lua_tocfunction(L, -1), &DeactivateObject);
    lua_pop(L, 3);
}

TEST_F(GameScriptBinding, ArgumentReadings)
{
    // A boolean given as 0 is true; a numeric string is a number.
    ASSERT_EQ(Run("SetProfileName('P'); SetMoney('2.5'); m = GetMoney()"), "");
    EXPECT_EQ(Global("m"), "2.5");
    // A text argument that is no text does nothing.
    ASSERT_EQ(Run("SetProfileName({}); SetProfileName(); p = GetProfileName()"), "");
    EXPECT_EQ(Global("p"), "P");
}

TEST_F(GameScriptBinding, DeletedObjectsHandleNamesNone)
{
    auto* racer = new CPGameObject("racer7");
    lua_pushlightuserdata(L, static_cast<IPObject*>(racer));
    lua_setglobal(L, "racer");
    ASSERT_EQ(Run("a = GetPlayerName(racer)"), "");
    EXPECT_EQ(Global("a"), "racer7");
    delete racer;
    ASSERT_EQ(Run("b = GetPlayerName(racer); c = GetPlayerName(nil); d = GetPlayerName(5)"), "");
    EXPECT_EQ(Global("b"), "");
    EXPECT_EQ(Global("c"), "");
    EXPECT_EQ(Global("d"), "");
}

TEST_F(GameScriptBinding, ListFunctionsIgnoreArguments)
{
    ASSERT_EQ(Run("n, t = GetWeaponNames(); m, u = GetWeaponNames('x', 5, {})"), "");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Global("m"), "0");
    ASSERT_EQ(Run("e = next(t) == nil and next(u) == nil"), "");
    EXPECT_EQ(Global("e"), "true");
}

TEST(ScriptResults, RecordTableHoldsEachRecordsValues)
{
    lua_State* L = luaL_newstate();
    PushRecordTable(L, {{1.5, std::string("a"), true}, {2.0}});
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -1, 2);
    EXPECT_STREQ(lua_tostring(L, -1), "a");
    lua_pop(L, 1);
    lua_rawgeti(L, -1, 3);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 2);
    lua_rawgeti(L, -1, 2);
    lua_rawgeti(L, -1, 1);
    EXPECT_EQ(lua_tonumber(L, -1), 2.0);
    EXPECT_EQ(lua_objlen(L, -3), 2u);
    lua_close(L);
}
