#include "Script/SandboxCoroutines.h"

#include "Script/PassWatch.h"
#include "Script/ScriptSandbox.h"

#include <lua.hpp>

// The library's own resume, with the watch told of the switch both ways. Every check that can raise an error runs
// before the switch or after the switch back, so the watch never keeps a coroutine that may have been collected.

namespace {

enum class Status { Running, Suspended, Normal, Dead };
constexpr const char* kStatusNames[] = {"running", "suspended", "normal", "dead"};

Status StatusOf(lua_State* L, lua_State* co)
{
    if (L == co)
        return Status::Running;
    switch (lua_status(co)) {
    case LUA_YIELD:
        return Status::Suspended;
    case 0: {
        lua_Debug ar;
        if (lua_getstack(co, 0, &ar) > 0)
            return Status::Normal; // it resumed another
        return lua_gettop(co) == 0 ? Status::Dead : Status::Suspended; // a body not yet started is suspended
    }
    default:
        return Status::Dead; // it failed
    }
}

/// Resumes `co` with the top `arguments` values of L; leaves its results (a count) or its error value (-1) on L.
int Resume(lua_State* L, lua_State* co, int arguments)
{
    const Status status = StatusOf(L, co);
    if (!lua_checkstack(co, arguments))
        luaL_error(L, "too many arguments to resume");
    if (status != Status::Suspended) {
        lua_pushfstring(L, "cannot resume %s coroutine", kStatusNames[int(status)]);
        return -1;
    }
    lua_xmove(L, co, arguments);
    lua_setlevel(L, co);
    SwitchWatchedThread(co);
    const int result = lua_resume(co, arguments);
    SwitchWatchedThread(L);
    // A coroutine that spent the budget failed; its resumer fails at its next instruction too, not a period later.
    if (BudgetLeft(L) == 0)
        SpendBudget(L);
    if (result != 0 && result != LUA_YIELD) {
        lua_xmove(co, L, 1); // the error value
        return -1;
    }
    const int results = lua_gettop(co);
    if (!lua_checkstack(L, results + 1))
        luaL_error(L, "too many results to resume");
    lua_xmove(co, L, results);
    return results;
}

int CoroutineResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    const int results = Resume(L, co, lua_gettop(L) - 1);
    if (results < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(results + 1));
    return results + 1;
}

int WrappedCall(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int results = Resume(L, co, lua_gettop(L));
    if (results < 0) {
        if (lua_isstring(L, -1)) { // the error gains the caller's position
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return results;
}

int CoroutineWrap(lua_State* L)
{
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, WrappedCall, 1);
    return 1;
}

} // namespace

void TrackCoroutines(lua_State* L)
{
    lua_getglobal(L, LUA_COLIBNAME);
    lua_pushcfunction(L, CoroutineResume);
    lua_setfield(L, -2, "resume");
    lua_pushcfunction(L, CoroutineWrap);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
}
