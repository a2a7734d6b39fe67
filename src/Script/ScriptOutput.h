#pragma once
// The scripts' standard output and error. io.stdout, io.stderr, the default output of io.write and print write
// through streams that take only what the process's standard streams accept at once (StandardStreams.h), so that
// a script writing into a pipe whose reader has stopped never stands its pass, or the game, still. What is not
// taken is dropped, and the log says how many bytes, at most once every few seconds. What scripts write to standard
// error, the terminal's stream, is bounded in rate and has its control bytes escaped first (StreamRateBound.h).

struct lua_State;

/// Gives the io table on top of the stack and the global print the scripts' standard output and error. Must run
/// inside a protected call, before the library's functions are charged (LibraryCharge.h).
void ReplaceStandardOutput(lua_State* L);
