#pragma once
// coroutine.resume and coroutine.wrap as the library has them, but telling the pass watch (PassWatch.h) which
// coroutine runs: past the deadline the watch makes the running one fail at its next instruction, and a coroutine
// that a script resumes is another thread with hook fields of its own.

struct lua_State;

/// Replaces resume and wrap in the coroutine table. Must run inside a protected call, before the library's functions
/// are charged (LibraryCharge.h).
void TrackCoroutines(lua_State* L);
