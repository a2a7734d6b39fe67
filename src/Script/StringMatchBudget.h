#pragma once
// Bounds the time a script spends in the string library's pattern matching. The instruction budget cannot see
// inside a library call, so string.find, match, gmatch and gsub first rehearse their search with a step count
// (BoundedPattern.h); the steps are charged to the same budget, and a search that would run it out fails as a
// script error instead of running for ever.

struct lua_State;

/// Matching steps that cost as much of the budget as one VM instruction.
constexpr unsigned kMatchStepsPerInstruction = 4;

/// Replaces the matching functions of the string table by bounded ones. Must run inside a protected call, after
/// the string library is open.
void BoundStringMatching(lua_State* L);
