#include "Script/LibraryCharge.h"

#include "Script/LibraryCostRules.h"
#include "Script/ScriptSandbox.h"

#include <lua.hpp>

#include <iterator>

// A stand-in must be the original function for every purpose but the charge: the io functions read their
// environment (LUA_ENVIRONINDEX) and some base functions their upvalues, an error names the script's line by
// looking one level up and the function by the name the script called it, and a yielding function
// (coroutine.yield) may yield only as the function the VM called. So a stand-in is a copy of the original
// closure, with the same upvalues first and the same environment, and its own upvalues after them (the original,
// its rule, its name); it runs the original's C function in its own frame, as the VM would have.
// Calling the original through lua_call instead would add a C level: no yield, and errors without the line.

namespace {

/// The most upvalues of a function that a stand-in copies; the libraries' functions have at most one.
constexpr int kMaxCopiedUpvalues = 3;

/// The stand-in of a function with `Copied` upvalues of its own.
template <int Copied>
int ChargedCall(lua_State* L)
{
    const auto* rule = static_cast<const CostRule*>(lua_touserdata(L, lua_upvalueindex(Copied + 2)));
    const char* name = lua_tostring(L, lua_upvalueindex(Copied + 3));
    if (rule->before)
        ChargeBudget(L, rule->before(L), name);
    const int results = lua_tocfunction(L, lua_upvalueindex(Copied + 1))(L);
    // A yield (a negative count) leaves nothing to charge.
    if (results > 0) {
        uint64_t cost = uint64_t(results) / kResultsPerInstruction;
        for (int i = lua_gettop(L) - results + 1; rule->resultBytes && i <= lua_gettop(L); ++i)
            if (lua_type(L, i) == LUA_TSTRING)
                cost += lua_objlen(L, i) / kBytesPerInstruction;
        ChargeBudget(L, cost, name);
    }
    return results;
}

/// ChargedCall<n> at index n.
constexpr lua_CFunction kStandIns[] = {ChargedCall<0>, ChargedCall<1>, ChargedCall<2>, ChargedCall<3>};
static_assert(std::size(kStandIns) == kMaxCopiedUpvalues + 1);

int CountUpvalues(lua_State* L, int function)
{
    int count = 0;
    while (lua_getupvalue(L, function, count + 1)) {
        lua_pop(L, 1);
        ++count;
    }
    return count;
}

/// Replaces the C function on top of the stack by its stand-in, named `library`.`name` in errors.
void PushStandIn(lua_State* L, const char* library, const char* name)
{
    const int original = lua_gettop(L);
    const int copied = CountUpvalues(L, original);
    if (copied > kMaxCopiedUpvalues)
        luaL_error(L, "%s.%s: a host function with %d upvalues cannot be charged", library, name, copied);
    for (int i = 1; i <= copied; ++i)
        lua_getupvalue(L, original, i);
    lua_pushvalue(L, original);
    lua_pushlightuserdata(L, const_cast<CostRule*>(FindCostRule(library, name)));
    lua_pushstring(L, name);
    lua_pushcclosure(L, kStandIns[copied], copied + 3);
    lua_getfenv(L, original);
    lua_setfenv(L, -2);
    lua_replace(L, original);
}

/// Replaces every C function of the table at `table` (except metamethods, which the collector may call where no
/// error is caught) by its stand-in.
void ChargeTable(lua_State* L, int table, const char* library)
{
    table = table < 0 && table > LUA_REGISTRYINDEX ? lua_gettop(L) + table + 1 : table;
    lua_pushnil(L);
    while (lua_next(L, table)) {
        // Only string keys: lua_tostring on another key would change it under lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
            const char* name = lua_tostring(L, -2);
            if (name[0] != '_' || name[1] != '_') {
                PushStandIn(L, library, name);
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, table); // an existing key: lua_next goes on safely
                continue;
            }
        }
        lua_pop(L, 1);
    }
}

} // namespace

void ChargeHostFunctions(lua_State* L)
{
    ChargeTable(L, LUA_GLOBALSINDEX, "_G"); // the base library's: the engine's functions come later
    for (const char* library : {LUA_STRLIBNAME, LUA_TABLIBNAME, LUA_IOLIBNAME, LUA_OSLIBNAME, LUA_MATHLIBNAME,
                                LUA_COLIBNAME}) {
        lua_getglobal(L, library);
        if (lua_istable(L, -1))
            ChargeTable(L, -1, library);
        lua_pop(L, 1);
    }
    // The methods of files, which their metatable's __index holds.
    luaL_getmetatable(L, LUA_FILEHANDLE);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__index");
        if (lua_istable(L, -1))
            ChargeTable(L, -1, "file");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}
