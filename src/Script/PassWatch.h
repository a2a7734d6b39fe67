#pragma once
// The clock of the script pass under way. A pass can stand the game still in ways that no count sees: an engine
// function that waits on the disk, a library call that reads megabytes, a loop of instructions that each copy a
// long string. So a thread of its own looks at the pass under way every few dozen milliseconds and times it from the
// first look that sees it (a pass gets up to one look period more than its deadline); once the pass has run past the
// deadline, it makes the running coroutine call its hook before its next instruction (the interpreter reads the
// hook's fields at every instruction, which is what lets its own command-line interpreter stop a script from a
// signal handler); the hook then ends the pass as a script error. What cannot be cut (one library or engine call)
// is bounded by the size of what it is given, so the pass ends soon after the deadline whatever it does.
//
// Long engine work (a level, texture, model or screen load) pauses the clock: the longest pause of a pass for as long
// as it takes, the others up to the allowance together; past that their time counts toward the deadline like any
// other, so that a pass stands the game still for at most the deadline and the allowance, plus its longest piece of
// long work and the call under way when they run out.
//
// The scripts of one frame (one pass of the task kernel) share one deadline besides: the frame's passes together,
// their pauses included, may run for the frame deadline. Of the frame's longest piece of long work only its first
// part counts (an honest level load may take longer than the deadline, and the pass that made it must still be able
// to finish); once the frame's time is spent, each later pass of the frame gets a short slice of processor time,
// enough for an honest pass however busy the machine, and the same share of the instruction budget (ScriptSandbox.h),
// so that a library call whose known cost no slice could hold is refused before it runs rather than finished after
// the slice. So however many scripts loop, and whatever they load, the frame ends within the frame deadline, what
// its longest call took past its counted part, and a slice for each script that runs after.
//
// The watch's time is that of the thread that runs the scripts, without its waits for a processor that other programs
// hold: a deadline bounds how long the scripts stand the game still by their own work and waits, and a busy machine
// never ends an honest pass. A test may hold the clock instead (SetPassWatchClock), so that a test of one bound never
// meets the other.
//
// Every function here runs on the thread that runs the scripts. The watch thread touches only hook fields: those of
// the coroutine that ran last, which after a pass is still the last pass's (a late nudge there only makes its next
// pass's hook look at the clock once more), and only under a lock that is held wherever a thread it could see may go
// away.

#include <chrono>
#include <cstdint>

struct lua_State;

/// Makes `thread` call its hook before its next instruction. Writes only the thread's hook fields.
using PassNudge = void (*)(lua_State* thread);

/// The bounds the watch keeps: a pass's deadline (its longest pause and `longWorkAllowance` of the others left out
/// of its time), the deadline of all the passes of a frame, how much of the frame's longest call counts toward it,
/// and the slice of a pass once the frame's time is spent. Zero turns a deadline off.
struct PassWatchBounds {
    std::chrono::milliseconds deadline{0};
    std::chrono::milliseconds longWorkAllowance{0};
    std::chrono::milliseconds frameDeadline{0};
    std::chrono::milliseconds frameSlice{0};
    std::chrono::milliseconds frameLongWorkCounted{0};
};

/// How the watch ends a pass: past its bounds, by `nudge`. Set before the first pass; the same for every pass.
/// Starts the watch's thread the first time: false when the system gives it none (no pass is timed then), which
/// the caller reports.
bool ConfigurePassWatch(PassNudge nudge, const PassWatchBounds& bounds);

/// A frame begins: the passes from here to the next frame share the frame deadline. Called by the task kernel at the
/// start of each of its passes.
void BeginWatchedFrame();

/// A pass of `thread` (the script's own coroutine) begins. A pass begun inside another (an engine function that
/// runs a script) is timed as part of the outer one. Returns what End must be given back.
lua_State* BeginWatchedPass(lua_State* thread);
/// The pass ends; `outer` is what its Begin returned.
void EndWatchedPass(lua_State* outer);

/// The running coroutine changes: a resume, and the return to its resumer. Both threads must be alive.
void SwitchWatchedThread(lua_State* thread);
/// A state is about to close (`owner` is its allocator's user data): the watch never touches its threads again.
void ForgetWatchedState(const void* owner);

/// True once the pass under way has run past its deadline or its frame's.
bool WatchedPassIsOverTime();
/// True when what ended the pass under way is its frame's deadline rather than its own.
bool WatchedFrameIsSpent();
/// True once the watch has seen the passes of the frame under way run past the frame deadline: a pass that begins
/// then gets only a slice, and may be told so before it starts work that no slice could hold.
bool WatchedFrameTimeIsSpent();
/// Makes the running coroutine call its hook before its next instruction (a charge that the hook must see at once).
void NudgeWatchedThread();

/// Long engine work that a pass may do by its nature (a level load) stops the pass's clock while it runs, as far as
/// the rule above reaches. Pauses inside a pause are part of it.
void PauseWatchedPass();
void ResumeWatchedPass();

/// The watch's time in nanoseconds, from a clock that never goes back.
using PassWatchClock = int64_t (*)();
/// Where the watch reads its time from now on; null for the scripts' thread's own clock. For tests that hold the time:
/// set it while no pass runs.
void SetPassWatchClock(PassWatchClock clock);
/// Makes the watch look at the pass under way at once and returns after that look; a test that moved its clock
/// knows then that the watch has seen it. Never call it from the watch's own nudge.
void WaitForPassWatchLook();
