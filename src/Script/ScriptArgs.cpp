/*
 * Implements the argument readers and result pushers declared in ScriptArgs.h on top of the Lua C
 * API. Checked readers raise a script error through the auxiliary library, and unchecked ones
 * return empty text, 0 or null. Pushers of many values or of tables first call CheckResultRoom,
 * which makes stack room and charges the budget before anything is pushed. Tables get an array
 * part preallocated up to 2^20 slots and are filled by raw sets under keys 1 to count.
 */
#include "Script/ScriptArgs.h"

#include "Core/TextNumbers.h"
#include "Script/LibraryCostRules.h"
#include "Script/ScriptSandbox.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdint>

int ArgCount(lua_State* L) { return lua_gettop(L); }
bool ArgIsText(lua_State* L, int index) { return lua_isstring(L, index) != 0; }
bool ArgIsNumber(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
bool ArgIsNumeric(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }
bool ArgIsFlag(lua_State* L, int index) { return lua_type(L, index) == LUA_TBOOLEAN; }
bool ArgIsMissing(lua_State* L, int index) { return lua_isnoneornil(L, index); }

const void* ArgHandle(lua_State* L, int index)
{
    // Only a light userdata counts as a handle. A full userdata, a table or a number all read as
    // null here.
    return lua_type(L, index) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, index) : nullptr;
}

std::string_view ArgRequiredText(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return {text, length};
}

std::string_view ArgText(lua_State* L, int index)
{
    // The check comes first so that lua_tolstring is never asked for a value it cannot convert.
    // For a number, lua_tolstring rewrites the stack slot as its text.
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

bool ArgFlag(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}

int PushFlag(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int PushText(lua_State* L, std::string_view text)
{
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int PushObject(lua_State* L, const IPObject* object)
{
    lua_pushlightuserdata(L, const_cast<IPObject*>(object));
    return 1;
}

// luaL_where at level 1 pushes the position of the Lua code that called the host function. The
// formatted message is then joined after it, and lua_error never returns.
void RaiseScriptError(lua_State* L, const char* format, ...)
{
    // As the interpreter's own luaL_error builds its message.
    va_list args;
    va_start(args, format);
    luaL_where(L, 1);
    lua_pushvfstring(L, format, args);
    va_end(args);
    lua_concat(L, 2);
    lua_error(L);
}

void CheckResultRoom(lua_State* L, size_t count, const char* function)
{
    // The interpreter caps a C function's stack far below INT_MAX; anything beyond it is refused up front.
    constexpr size_t kMostResults = 1'000'000;
    // The bound is tested before the cast, so static_cast<int> cannot overflow. A count of five
    // million is refused and reported as 1000000.
    if (count > kMostResults || !lua_checkstack(L, static_cast<int>(count)))
        luaL_error(L, "%s: %d results do not fit on the stack", function,
                   static_cast<int>(std::min(count, kMostResults)));
    // Each result is pushed (a text hashed and looked up besides): a long list costs as the library's do. The
    // caller may hold the results in C++ objects, so a budget spent here ends the script at its next instruction.
    ChargeBudgetAtNextInstruction(L, count / kResultsPerInstruction);
}

const void* TextToHandle(const char* text)
{
    if (!text)
        return nullptr;
    return reinterpret_cast<const void*>(static_cast<intptr_t>(ReadInt64Prefix(text).value));
}

void PushTextList(lua_State* L, const std::vector<std::string>& items)
{
    // Only three slots are needed, whatever the list's length: the count, the table and one item
    // string, which lua_rawseti pops before the next is pushed.
    CheckResultRoom(L, 3, "list");
    lua_pushnumber(L, static_cast<lua_Number>(items.size()));
    // The cap keeps the int cast in range. A longer list still gets every item, and the table
    // grows as the keys are set.
    lua_createtable(L, static_cast<int>(std::min<size_t>(items.size(), 1u << 20)), 0);
    int key = 1;
    for (const std::string& item : items) {
        lua_pushlstring(L, item.data(), item.size());
        lua_rawseti(L, -2, key++);
    }
}

namespace {
// An object is pushed as a light userdata, so a null object gives a null handle and not nil.
void PushValue(lua_State* L, const ScriptValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        lua_pushnumber(L, *number);
    else if (const std::string* text = std::get_if<std::string>(&value))
        lua_pushlstring(L, text->data(), text->size());
    else if (const bool* flag = std::get_if<bool>(&value))
        lua_pushboolean(L, *flag ? 1 : 0);
    else
        PushObject(L, std::get<const IPObject*>(value));
}

void FillTable(lua_State* L, const std::vector<ScriptValue>& values)
{
    lua_createtable(L, static_cast<int>(std::min<size_t>(values.size(), 1u << 20)), 0);
    int key = 1;
    for (const ScriptValue& value : values) {
        PushValue(L, value);
        lua_rawseti(L, -2, key++);
    }
}
} // namespace

int PushValues(lua_State* L, const std::vector<ScriptValue>& values, const char* function)
{
    // Room is made for every value, since all of them stay on the stack as results.
    CheckResultRoom(L, values.size(), function);
    for (const ScriptValue& value : values)
        PushValue(L, value);
    return static_cast<int>(values.size());
}

void PushValueTable(lua_State* L, const std::vector<ScriptValue>& values)
{
    // FillTable uses only the table and one value at a time, so a small fixed room serves any
    // length.
    CheckResultRoom(L, 3, "table");
    FillTable(L, values);
}

void PushRecordTable(lua_State* L, const std::vector<std::vector<ScriptValue>>& records)
{
    // At any moment the stack holds the outer table, one record table and one value being set.
    CheckResultRoom(L, 4, "record table");
    lua_createtable(L, static_cast<int>(std::min<size_t>(records.size(), 1u << 20)), 0);
    int key = 1;
    for (const std::vector<ScriptValue>& record : records) {
        FillTable(L, record);
        lua_rawseti(L, -2, key++);
    }
}
