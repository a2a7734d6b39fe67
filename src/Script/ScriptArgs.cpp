#include "Script/ScriptArgs.h"

#include "Core/TextNumbers.h"

#include <algorithm>
#include <cstdint>

std::string_view ArgRequiredText(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return {text, length};
}

std::string_view ArgText(lua_State* L, int index)
{
    if (!lua_isstring(L, index))
        return {};
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

double ArgNumber(lua_State* L, int index)
{
    return lua_tonumber(L, index);
}

double ArgRequiredNumber(lua_State* L, int index)
{
    return luaL_checknumber(L, index);
}

void CheckResultRoom(lua_State* L, size_t count, const char* function)
{
    // The interpreter caps a C function's stack far below INT_MAX; anything beyond it is refused up front.
    constexpr size_t kMostResults = 1'000'000;
    if (count > kMostResults || !lua_checkstack(L, static_cast<int>(count)))
        luaL_error(L, "%s: %d results do not fit on the stack", function,
                   static_cast<int>(std::min(count, kMostResults)));
}

const void* TextToHandle(const char* text)
{
    if (!text)
        return nullptr;
    return reinterpret_cast<const void*>(static_cast<intptr_t>(ReadInt64Prefix(text).value));
}
