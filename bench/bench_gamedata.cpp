// The game's script functions that scripts call most: GetMoney (hundreds of calls a frame) beside a Lua call of a C
// function that does nothing, and GetWeaponNames over 200 catalogue records (the shop relists on every change)
// beside pushing the same 200 names into a table without filtering.

#include "Core/GameData.h"
#include "App/ScriptTables.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptFunctions.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace {

int Empty(lua_State*) { return 0; }

lua_State* NewState()
{
    InstallScriptTables();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterScriptFunctions(L);
    lua_register(L, "Empty", Empty);
    return L;
}

// Each iteration is one call from Lua: a loop of 1000 calls, counted as 1000 items.
void CallLoop(benchmark::State& state, const char* function)
{
    CPGameData data;
    data.money = 12.5f;
    lua_State* L = NewState();
    const std::string code = std::string("return function() for i = 1, 1000 do local m = ") + function + "() end end";
    luaL_dostring(L, code.c_str());
    const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        lua_call(L, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    lua_close(L);
}

void BM_LuaCallOfEmptyFunction(benchmark::State& state) { CallLoop(state, "Empty"); }
BENCHMARK(BM_LuaCallOfEmptyFunction);

void BM_LuaCallOfGetMoney(benchmark::State& state) { CallLoop(state, "GetMoney"); }
BENCHMARK(BM_LuaCallOfGetMoney);

void FillWeapons(CPGameData& data)
{
    for (int i = 0; i < 200; ++i) {
        WeaponRecord w;
        w.name = "weapon_" + std::to_string(i);
        w.firstMission = 1 + i % 20;
        data.AddWeapon(w);
    }
    data.currentMission = 10;
    data.editedSetup.weapons[0] = "weapon_3";
}

void BM_GetWeaponNames200(benchmark::State& state)
{
    CPGameData data;
    FillWeapons(data);
    lua_State* L = NewState();
    lua_getglobal(L, "GetWeaponNames");
    const lua_CFunction names = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    for (auto _ : state) {
        names(L);
        lua_settop(L, 0);
    }
    lua_close(L);
}
BENCHMARK(BM_GetWeaponNames200);

void BM_PushOf200NamesReference(benchmark::State& state)
{
    CPGameData data;
    FillWeapons(data);
    lua_State* L = NewState();
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const WeaponRecord& w : data.weaponList)
            names.push_back(w.name);
        PushTextList(L, names);
        lua_settop(L, 0);
    }
    lua_close(L);
}
BENCHMARK(BM_PushOf200NamesReference);

} // namespace
