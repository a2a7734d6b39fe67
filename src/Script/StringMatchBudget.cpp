#include "Script/StringMatchBudget.h"

#include "Script/BoundedPattern.h"
#include "Script/ScriptSandbox.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

// Every function here runs as a Lua host function: the rehearsal's objects are gone before any Lua call that can
// raise an error. Arguments the library would refuse are handed to it unchecked, so its own messages stay.

namespace {

/// Characters that make the library's find use its matcher rather than a plain search (up to the first NUL).
constexpr const char* kPatternSpecials = "^$*+?.([%-";

/// The step limit of one search: what the budget has left.
uint64_t StepLimit(lua_State* L)
{
    return BudgetLeft(L) * kMatchStepsPerInstruction;
}

/// Charges the steps of a rehearsal to the budget and raises the script error of one that could not finish.
void Settle(lua_State* L, const char* function, const PatternRun& run)
{
    if (run.outcome == PatternOutcome::OverBudget) {
        // Spent in full, like a runaway loop: a pcall around the call only reaches the next budget check.
        SpendBudget(L);
        luaL_error(L, "%s: the pattern needs more than the script's budget of matching steps", function);
    }
    GetScriptStateInfo(L)->instructions += (run.steps + kMatchStepsPerInstruction - 1) / kMatchStepsPerInstruction;
    if (run.outcome == PatternOutcome::TooDeep)
        luaL_error(L, "%s: the pattern nests more than %d items", function, kMaxPatternDepth);
}

/// Runs the library's own function (upvalue 1) in this call's place: it sees the same arguments and upvalues, and
/// its errors name the script's line and this function as if the script had called it directly.
int CallLibrary(lua_State* L, int upvalue = 1)
{
    return lua_tocfunction(L, lua_upvalueindex(upvalue))(L);
}

bool IsOptionalNumber(lua_State* L, int index)
{
    return lua_isnoneornil(L, index) || lua_isnumber(L, index);
}

std::string_view Text(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

/// The 0-based start of a find or match: counted from the end when negative, then clamped to the subject.
size_t StartOffset(lua_State* L, int index, size_t length)
{
    lua_Integer position = lua_isnoneornil(L, index) ? 1 : lua_tointeger(L, index);
    if (position < 0)
        position = std::max<lua_Integer>(position + lua_Integer(length) + 1, 0);
    return size_t(std::clamp<lua_Integer>(position - 1, 0, lua_Integer(length)));
}

int BoundedSearch(lua_State* L, const char* function, bool find)
{
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2) || !IsOptionalNumber(L, 3))
        return CallLibrary(L);
    const std::string_view subject = Text(L, 1);
    const std::string_view pattern = Text(L, 2);
    const bool plain = find && (lua_toboolean(L, 4) || std::strpbrk(pattern.data(), kPatternSpecials) == nullptr);
    const PatternRun run =
        RehearseFind(subject, pattern, StartOffset(L, 3, subject.size()), plain, StepLimit(L));
    Settle(L, function, run);
    // The library's answer to a search that finds nothing, without its second walk over the subject.
    if (run.outcome == PatternOutcome::NoMatch) {
        lua_pushnil(L);
        return 1;
    }
    return CallLibrary(L);
}

int BoundedFind(lua_State* L)
{
    return BoundedSearch(L, "find", true);
}

int BoundedMatch(lua_State* L)
{
    return BoundedSearch(L, "match", false);
}

int BoundedGsub(lua_State* L)
{
    const int replacement = lua_type(L, 3);
    const bool replaceable = replacement == LUA_TNUMBER || replacement == LUA_TSTRING ||
                             replacement == LUA_TTABLE || replacement == LUA_TFUNCTION;
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2) || !replaceable || !IsOptionalNumber(L, 4))
        return CallLibrary(L);
    const std::string_view subject = Text(L, 1);
    // The library reads the count as an int.
    const int64_t maxReplacements =
        lua_isnoneornil(L, 4) ? int64_t(subject.size()) + 1 : int64_t(int(lua_tointeger(L, 4)));
    const PatternRun run = RehearseGsub(subject, Text(L, 2), maxReplacements, StepLimit(L));
    Settle(L, "gsub", run);
    // Nothing to replace: the library would rebuild the same text byte by byte, and its result is this string.
    if (run.outcome == PatternOutcome::NoMatch && lua_type(L, 1) == LUA_TSTRING) {
        lua_pushvalue(L, 1);
        lua_pushinteger(L, 0);
        return 2;
    }
    return CallLibrary(L);
}

/// One call of a bounded gmatch iterator. Its upvalues are those the library's iterator reads and writes (the
/// subject, the pattern, the offset of the next search), then the library's iterator, which runs on them.
int BoundedGmatchStep(lua_State* L)
{
    const size_t from = size_t(lua_tointeger(L, lua_upvalueindex(3)));
    const std::string_view subject = Text(L, lua_upvalueindex(1));
    const PatternRun run =
        RehearseGmatch(subject, Text(L, lua_upvalueindex(2)), from, StepLimit(L));
    Settle(L, "gmatch", run);
    if (run.outcome == PatternOutcome::NoMatch)
        return 0; // as the library's iterator ends
    return CallLibrary(L, 4);
}

int BoundedGmatch(lua_State* L)
{
    CallLibrary(L); // checks the arguments and leaves only its iterator
    const int iterator = lua_gettop(L);
    lua_getupvalue(L, iterator, 1);
    lua_getupvalue(L, iterator, 2);
    lua_getupvalue(L, iterator, 3);
    lua_pushvalue(L, iterator);
    lua_pushcclosure(L, BoundedGmatchStep, 4);
    return 1;
}

/// Replaces string[name] (the table on top of the stack), when the library has it, by `bounded` over it.
void Replace(lua_State* L, const char* name, lua_CFunction bounded)
{
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, bounded, 1);
    lua_setfield(L, -2, name);
}

} // namespace

void BoundStringMatching(lua_State* L)
{
    // Strings' methods index this same table, so s:find(...) is bounded too.
    lua_getglobal(L, LUA_STRLIBNAME);
    Replace(L, "find", BoundedFind);
    Replace(L, "match", BoundedMatch);
    Replace(L, "gmatch", BoundedGmatch);
    // The old name of gmatch, kept by the library's compatibility options: an unbounded way round otherwise.
    Replace(L, "gfind", BoundedGmatch);
    Replace(L, "gsub", BoundedGsub);
    lua_pop(L, 1);
}
