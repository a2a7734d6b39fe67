#include "Script/LibraryCostRules.h"

#include "Script/ScriptSandbox.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Every rule runs as part of a Lua host function: an error leaves by longjmp, and none keeps a C++ object with a
// destructor alive. A rule reads its arguments without converting them in place, as the library reads them after.

namespace {

/// The library reads positions and counts as C ints and wraps what lies outside their range: 2^32 + 1 would be 1.
bool FitsInt(lua_Number n)
{
    return n >= lua_Number(INT_MIN) && n <= lua_Number(INT_MAX); // false for NaN
}

/// An optional position argument as the library truncates it; false when it is present but no number (the library
/// then raises its own error).
bool OptionalPosition(lua_State* L, int index, lua_Number fallback, lua_Number& out)
{
    if (lua_isnoneornil(L, index)) {
        out = fallback;
        return true;
    }
    if (!lua_isnumber(L, index))
        return false;
    out = std::trunc(lua_tonumber(L, index));
    return true;
}

/// Positions or counts the library would wrap end as a script error naming the function.
void CheckFitsInt(lua_State* L, const char* function, lua_Number n)
{
    if (!FitsInt(n))
        luaL_error(L, "%s: %f is out of the range of positions and counts", function, n);
}

lua_Number Length(lua_State* L, int index)
{
    return lua_Number(lua_objlen(L, index));
}

/// string.rep: its loop turns once per repetition even for an empty string, or it writes every byte of its result,
/// whichever is more; and the result must fit in memory. The bytes are charged here as well as by the allocator,
/// which hands out nothing for a result that exists already (strings are kept once: a repeated call only compares
/// it).
uint64_t RepCost(lua_State* L)
{
    if (!lua_isstring(L, 1) || !lua_isnumber(L, 2))
        return 0;
    const lua_Number count = lua_tonumber(L, 2);
    if (!(count >= 1))
        return 0;
    CheckFitsInt(L, "rep", count);
    const size_t length = lua_type(L, 1) == LUA_TSTRING ? lua_objlen(L, 1) : LUAI_MAXNUMBER2STR;
    const ScriptStateInfo& info = *GetScriptStateInfo(L);
    const lua_Number bytes = std::trunc(count) * lua_Number(length);
    if (bytes > lua_Number(ScriptHeapRoom(info)))
        luaL_error(L, "rep: a result of %f bytes would pass the script's memory limit or what the scripts' heaps may "
                      "hold together",
                   bytes);
    return std::max(uint64_t(count) / 4, uint64_t(bytes) / kBytesPerInstruction);
}

/// string.sub copies the range it names (clamped to the string, as the library clamps it), and compares it whole
/// with a string that holds the same bytes already.
uint64_t SubCost(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING || !lua_isnumber(L, 2))
        return 0;
    const lua_Number length = Length(L, 1);
    auto position = [length](lua_Number n) { return n < 0 ? std::max<lua_Number>(n + length + 1, 0) : n; };
    lua_Number last = length;
    if (!OptionalPosition(L, 3, -1, last))
        return 0;
    const lua_Number from = std::max<lua_Number>(position(std::trunc(lua_tonumber(L, 2))), 1);
    const lua_Number to = std::min(position(last), length);
    return to >= from ? uint64_t(to - from + 1) / kBytesPerInstruction : 0; // 0 for NaN too
}

/// table.insert with a position: only 1..n+1, and the elements above it move up.
uint64_t InsertCost(lua_State* L)
{
    if (lua_gettop(L) != 3 || !lua_istable(L, 1) || !lua_isnumber(L, 2))
        return 0;
    const lua_Number size = Length(L, 1);
    const lua_Number position = std::trunc(lua_tonumber(L, 2));
    if (!(position >= 1 && position <= size + 1))
        luaL_error(L, "insert: position %f is outside 1..%f", position, size + 1);
    return uint64_t(size + 1 - position);
}

/// table.remove: the elements above the position move down.
uint64_t RemoveCost(lua_State* L)
{
    if (!lua_istable(L, 1))
        return 0;
    const lua_Number size = Length(L, 1);
    lua_Number position = 0;
    if (!OptionalPosition(L, 2, size, position))
        return 0;
    CheckFitsInt(L, "remove", position);
    return position >= 1 && position <= size ? uint64_t(size - position) : 0;
}

/// The count of the range first..last that unpack and concat read, checked to be one the library can count; 0
/// when a bound is no number (the library raises its own error for it).
lua_Number RangeCount(lua_State* L, const char* function, int firstIndex, int lastIndex)
{
    lua_Number first = 0;
    lua_Number last = 0;
    if (!OptionalPosition(L, firstIndex, 1, first) || !OptionalPosition(L, lastIndex, Length(L, 1), last))
        return 0;
    CheckFitsInt(L, function, first);
    CheckFitsInt(L, function, last);
    return last < first ? 0 : last - first + 1;
}

/// unpack: every value of the range goes on the stack, which holds a few thousand at most.
uint64_t UnpackCost(lua_State* L)
{
    if (!lua_istable(L, 1))
        return 0;
    const lua_Number count = RangeCount(L, "unpack", 2, 3);
    if (count >= LUAI_MAXCSTACK)
        luaL_error(L, "too many results to unpack");
    return uint64_t(count);
}

/// table.concat: every element of the range is read and copied, with its bytes (as rep's, charged here).
uint64_t ConcatCost(lua_State* L)
{
    if (!lua_istable(L, 1))
        return 0;
    const lua_Number count = RangeCount(L, "concat", 3, 4);
    // A range the budget cannot pay is refused by its count alone, before its elements are read.
    if (count > lua_Number(BudgetLeft(L)))
        return uint64_t(count);
    lua_Number first = 1;
    OptionalPosition(L, 3, 1, first);
    const size_t separator = lua_type(L, 2) == LUA_TSTRING ? lua_objlen(L, 2) : 0;
    uint64_t bytes = uint64_t(count) * separator;
    for (lua_Number i = first; i < first + count; ++i) {
        lua_rawgeti(L, 1, int(i));
        if (lua_type(L, -1) == LUA_TSTRING)
            bytes += lua_objlen(L, -1);
        lua_pop(L, 1);
    }
    return uint64_t(count) + bytes / kBytesPerInstruction;
}

/// table.sort: about n log n comparisons, each of which may read its strings through.
uint64_t SortCost(lua_State* L)
{
    if (!lua_istable(L, 1))
        return 0;
    const size_t size = lua_objlen(L, 1);
    uint64_t rounds = 1;
    while ((size_t(1) << rounds) <= size && rounds < 64)
        ++rounds;
    uint64_t bytes = 0;
    for (size_t i = 1; i <= size; ++i) {
        lua_rawgeti(L, 1, int(i));
        if (lua_type(L, -1) == LUA_TSTRING)
            bytes += lua_objlen(L, -1);
        lua_pop(L, 1);
    }
    return uint64_t(size) * rounds + bytes * rounds / kBytesPerInstruction;
}

/// maxn and foreach visit every entry of the table.
uint64_t EntriesCost(lua_State* L)
{
    if (!lua_istable(L, 1))
        return 0;
    uint64_t entries = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pop(L, 1);
        ++entries;
    }
    return entries;
}

/// foreachi visits the elements 1..n.
uint64_t LengthCost(lua_State* L)
{
    return lua_istable(L, 1) ? uint64_t(lua_objlen(L, 1)) : 0;
}

/// collectgarbage walks the heap, except to count it.
uint64_t HeapCost(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TSTRING && std::strcmp(lua_tostring(L, 1), "count") == 0)
        return 0;
    return GetScriptStateInfo(L)->used / kBytesPerInstruction;
}

/// Functions that read or write their string arguments through (output, parsing, compiling, changing case, formatting)
/// without allocating as much: a result that exists already is not allocated again.
uint64_t BytesCost(lua_State* L)
{
    uint64_t bytes = 0;
    for (int i = 1, top = lua_gettop(L); i <= top; ++i)
        if (lua_type(L, i) == LUA_TSTRING)
            bytes += lua_objlen(L, i);
    return bytes / kBytesPerInstruction;
}

/// Functions that read each of their arguments.
uint64_t ArgumentsCost(lua_State* L)
{
    return uint64_t(lua_gettop(L)) / kResultsPerInstruction;
}

struct NamedRule {
    const char* library;
    const char* name;
    CostRule rule;
};

const NamedRule kRules[] = {
    {"string", "rep", {RepCost}},
    {"string", "char", {ArgumentsCost}},
    {"string", "sub", {SubCost}},
    {"string", "upper", {BytesCost}},
    {"string", "lower", {BytesCost}},
    {"string", "reverse", {BytesCost}},
    {"string", "format", {BytesCost}},
    {"table", "insert", {InsertCost}},
    {"table", "remove", {RemoveCost}},
    {"table", "concat", {ConcatCost}},
    {"table", "sort", {SortCost}},
    {"table", "maxn", {EntriesCost}},
    {"table", "foreach", {EntriesCost}},
    {"table", "foreachi", {LengthCost}},
    {"_G", "unpack", {UnpackCost}},
    {"_G", "collectgarbage", {HeapCost}},
    {"_G", "print", {BytesCost}},
    {"_G", "tonumber", {BytesCost}},
    {"_G", "loadstring", {BytesCost}},
    {"_G", "select", {ArgumentsCost}},
    {"io", "write", {BytesCost}},
    {"file", "write", {BytesCost}},
    {"io", "read", {nullptr, true}},
    {"file", "read", {nullptr, true}},
};

const CostRule kCallOnly{};

} // namespace

const CostRule* FindCostRule(const char* library, const char* name)
{
    for (const NamedRule& entry : kRules)
        if (std::strcmp(entry.library, library) == 0 && std::strcmp(entry.name, name) == 0)
            return &entry.rule;
    return &kCallOnly;
}
