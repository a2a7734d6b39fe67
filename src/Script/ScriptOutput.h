#pragma once
// The scripts' standard output and error. io.stdout, io.stderr, the default output of io.write and print write
// through streams that take only what the process's standard streams accept at once (StandardStreams.h), so that
// a script writing into a pipe whose reader has stopped never stands its pass, or the game, still. What is not
// taken is dropped, and the log says how many bytes, at most once every few seconds. What scripts write to standard
// error, the terminal's stream, is bounded in rate and has its control bytes escaped first (StreamRateBound.h); it
// shares the stream with the log, so each script has a standard error of its own that marks every line it writes
// with its name (PassOnToStandardError in Log.h).

struct lua_State;

/// Gives the io table on top of the stack and the global print the scripts' standard output and error. Must run
/// inside a protected call, before the library's functions are charged (LibraryCharge.h).
void ReplaceStandardOutput(lua_State* L);

/// The clock, in seconds, that bounds the rate of the scripts' standard error; null (the default) is the steady
/// clock. Only what a clock moves on while it is set counts. Tests hold one.
using ScriptErrorClock = double (*)();
void SetScriptErrorClock(ScriptErrorClock clock);
