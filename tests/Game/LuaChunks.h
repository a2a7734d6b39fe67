#pragma once
// What the game's script tests ask of a Lua state: run a chunk, read a global back as text.

#include <lua.hpp>

#include <string>

namespace luatest {

/// Runs a chunk; "" on success, else the interpreter's error text.
inline std::string Run(lua_State* L, const std::string& code)
{
    if (luaL_dostring(L, code.c_str()) == 0)
        return "";
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return error;
}

/// A global's value as text: "nil" for nil, "true"/"false" for flags.
inline std::string Global(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    std::string text = lua_isnil(L, -1)                  ? "nil"
                       : lua_type(L, -1) == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false")
                       : lua_tostring(L, -1)             ? lua_tostring(L, -1)
                                                         : "?";
    lua_pop(L, 1);
    return text;
}

} // namespace luatest
