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

void PushTextList(lua_State* L, const std::vector<std::string>& items)
{
    CheckResultRoom(L, 3, "list");
    lua_pushnumber(L, static_cast<lua_Number>(items.size()));
    lua_createtable(L, static_cast<int>(std::min<size_t>(items.size(), 1u << 20)), 0);
    int key = 1;
    for (const std::string& item : items) {
        lua_pushlstring(L, item.data(), item.size());
        lua_rawseti(L, -2, key++);
    }
}

namespace {
void PushValue(lua_State* L, const ScriptValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        lua_pushnumber(L, *number);
    else if (const std::string* text = std::get_if<std::string>(&value))
        lua_pushlstring(L, text->data(), text->size());
    else
        lua_pushboolean(L, std::get<bool>(value) ? 1 : 0);
}
} // namespace

void PushRecordTable(lua_State* L, const std::vector<std::vector<ScriptValue>>& records)
{
    CheckResultRoom(L, 4, "record table");
    lua_createtable(L, static_cast<int>(std::min<size_t>(records.size(), 1u << 20)), 0);
    int key = 1;
    for (const std::vector<ScriptValue>& record : records) {
        lua_createtable(L, static_cast<int>(std::min<size_t>(record.size(), 1u << 20)), 0);
        int field = 1;
        for (const ScriptValue& value : record) {
            PushValue(L, value);
            lua_rawseti(L, -2, field++);
        }
        lua_rawseti(L, -2, key++);
    }
}
