#pragma once
// The clock of the script pass under way. A pass can stand the game still in ways that no count sees: an engine
// function that waits on the disk, a library call that reads megabytes, a loop of instructions that each copy a
// long string. So a thread of its own times every pass from its first instruction and, once the pass has run past
// the deadline, makes the running coroutine call its hook before its next instruction (the interpreter reads the
// hook's fields at every instruction, which is what lets its own command-line interpreter stop a script from a
// signal handler); the hook then ends the pass as a script error. What cannot be cut (one library or engine call)
// is bounded by the size of what it is given, so the pass ends soon after the deadline whatever it does.
//
// Every function here runs on the thread that runs the scripts. The watch thread touches only the running
// coroutine's hook fields, and only under a lock that is held wherever a thread it could see may go away.

#include <chrono>

struct lua_State;

/// Makes `thread` call its hook before its next instruction. Writes only the thread's hook fields.
using PassNudge = void (*)(lua_State* thread);

/// How the watch ends a pass: after `deadline`, by `nudge`. Set before the first pass; the same for every pass.
void ConfigurePassWatch(PassNudge nudge, std::chrono::milliseconds deadline);

/// A pass of `thread` (the script's own coroutine) begins. A pass begun inside another (an engine function that
/// runs a script) is timed as part of the outer one. Returns what End must be given back.
lua_State* BeginWatchedPass(lua_State* thread);
/// The pass ends; `outer` is what its Begin returned.
void EndWatchedPass(lua_State* outer);

/// The running coroutine changes: a resume, and the return to its resumer. Both threads must be alive.
void SwitchWatchedThread(lua_State* thread);
/// A state is about to close (`owner` is its allocator's user data): the watch never touches its threads again.
void ForgetWatchedState(const void* owner);

/// True once the pass under way has run past its deadline.
bool WatchedPassIsOverTime();
/// Makes the running coroutine call its hook before its next instruction (a charge that the hook must see at once).
void NudgeWatchedThread();

/// Long engine work that a pass may do by its nature (a level load) stops the pass's clock while it runs.
void PauseWatchedPass();
void ResumeWatchedPass();
