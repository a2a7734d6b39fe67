#pragma once
// Bounds the time a script spends in the string library's pattern matching. The instruction budget cannot see
// inside a library call, so string.find, match, gmatch (and its old name gfind) and gsub first rehearse their
// search with a step count (BoundedPattern.h), and a search that would run too long fails as a script error instead
// of running for ever.
//
// What "too long" means: honest matching (a literal, a class, a pattern that backtracks only a little) takes a few
// steps per byte of its subject, like any other library call over a string, while a runaway pattern backtracks
// quadratically or exponentially. So each search gets kFreeStepsPerSubjectByte steps per byte of its subject
// without charge; only the steps beyond that, which honest work does not reach, are charged to the instruction
// budget. A markup converter that runs hundreds of plain gsubs over a long text in one pass costs nothing of it,
// and a runaway search still ends once it has spent what the budget has left. The free steps are capped, so that
// one search over a huge subject cannot block the pass for long before the budget starts to count.

#include <cstdint>

struct lua_State;

/// Matching steps that cost as much of the budget as one VM instruction.
constexpr unsigned kMatchStepsPerInstruction = 4;
/// Steps per byte of the subject that one search takes free of charge. Ordinary text patterns measure 2 to 10.
constexpr uint64_t kFreeStepsPerSubjectByte = 64;
/// The most free steps of one search: about a second of matching.
constexpr uint64_t kMaxFreeSteps = uint64_t(1) << 27;

/// Replaces the matching functions of the string table by bounded ones. Must run inside a protected call, after
/// the string library is open.
void BoundStringMatching(lua_State* L);
