#pragma once
// Bounds the time a script spends in the string library's pattern matching. The instruction budget cannot see
// inside a library call, so string.find, match, gmatch (and its old name gfind) and gsub first rehearse their
// search with a step count (BoundedPattern.h), and a search that would run too long fails as a script error instead
// of running for ever.
//
// Every step of a rehearsal is charged to the budget at a fixed rate, whatever the subject: a search has no free
// steps, so neither one runaway search nor a loop of many honest ones runs longer than the budget allows. A step
// is one item tried at one place of the subject; a bracket class adds a step for every few of its members, as the
// matcher reads them all; places where the first item cannot match are passed by a scan that costs a step for
// every few places (BoundedPattern.cpp). The rate is set so that honest text work (a markup converter running
// hundreds of plain gsubs over a 100 KB text in one pass) takes about half of the budget, and a search with no
// match gives the library's answer without the library walking the subject again.

#include <cstdint>

struct lua_State;

/// Matching steps that cost as much of the budget as one VM instruction.
constexpr unsigned kMatchStepsPerInstruction = 8;

/// Replaces the matching functions of the string table by bounded ones. Must run inside a protected call, after
/// the string library is open.
void BoundStringMatching(lua_State* L);
