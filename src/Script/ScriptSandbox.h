#pragma once
// What keeps one game script from harming the rest of the program: a capped allocator, a budget of work per
// resumption, and libraries cut down so that files are reached only inside the game folder (regular files only:
// nothing that could block a read or an open, standard input included) and precompiled chunks (which the VM does
// not verify) are never loaded.
//
// One argument bounds a pass, whatever it calls: script code runs only where the budget's hook is on (scripts
// reach no finaliser, and an error handler never runs for the budget's own error); a watch thread times the pass
// from the first look that sees it and past the deadline makes the coroutine that runs its next instruction fail
// (PassWatch.h); and every single library or engine call does work bounded by the size of what it is given (sorts
// in n log n, matching by its step budget, results by the stack and the memory limit). Only named long engine work
// (a level, texture, model or screen load: RunLongWork in ScriptArgs.h) pauses the clock, its longest call in a pass
// whole and the rest up to an allowance; it pays the budget for the files it read.
//
// The budget, counted in VM instructions, ends honest but endless work sooner and in the same place on any
// machine: it is charged the bytes the allocator hands out (a concatenation is one instruction however long its
// result), the work of every host function a script calls (LibraryCharge.h), the steps of pattern matching
// (StringMatchBudget.h) and the bytes that ordering two strings reads (MeteredCollation.h).

#include "Platform/FileSystem/ReadOnlyFile.h"
#include "Script/ScriptHeapArena.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct lua_State;

/// Bookkeeping of one script state; it is the allocator's user data, so every function of the state reaches it.
struct ScriptStateInfo {
    size_t used = 0;               ///< bytes the state holds now: what its arena holds
    ScriptHeapArena heap;          ///< the state's blocks (ScriptHeapArena.h)
    size_t limit = 0;              ///< growth beyond this fails as a memory error
    /// True while a resumption runs. The host's own calls into the state between resumptions are no work of the
    /// script: they are not charged, and an error raised there would find no protected call to catch it.
    bool charging = false;
    uint64_t instructions = 0;     ///< budget spent since the last resumption began, in VM instructions
    size_t unchargedBytes = 0;     ///< bytes allocated that have not yet made up a whole instruction's charge
    /// The count of bytes compared (MeteredCollation.h) that the budget is charged up to.
    uint64_t collatedMark = 0;
    /// The script's own coroutine, and whether it last yielded through Update: the host then knows the answer
    /// without a value passed through the stack.
    lua_State* thread = nullptr;
    bool updateYield = false;
    /// The resumption under way began in a frame whose time was spent: it has kScriptFrameSliceBudget, not the
    /// whole budget (the rest counts as spent from its start).
    bool sliced = false;
    /// The heap is one of those that share kScriptHeapsLimit (every script's but the menu and game script's,
    /// kReservedHeapScript, which keeps its own cap whatever the others hold).
    bool sharesHeaps = true;
    /// What of kScriptHeapsLimit stays set aside for the state whatever the others hold: kScriptHeapFloor for a
    /// shared heap while its script may run (from its start, KeepScriptHeapFloor, until it ends,
    /// ReleaseScriptHeapFloor, or the state closes), 0 otherwise.
    size_t floor = 0;
    /// The heap's bytes just after the host last collected it whole (0 before it ever did), and the size below
    /// which no such collection can be due (KeepScriptHeapWithinRoom).
    size_t collectedAt = 0;
    size_t collectAbove = 0;
    /// The script's name, for the log line of a heap refused for what the others hold; logged once per state.
    const char* name = "";
    bool heapsRefusalLogged = false;
};

/// Bytes one script state may hold.
constexpr size_t kScriptMemoryLimit = size_t(64) << 20;
/// Bytes the heaps of all the scripts but one hold together, whatever the game folder lists: a few dozen scripts
/// that each grow to kScriptMemoryLimit would otherwise hold gigabytes. Growth past it fails as the memory error of
/// the script that asked (a log line says why). The menu and game script keeps a heap of its own beside it, so that
/// what the others hoard never stops it. The sample's scripts hold a few megabytes together.
constexpr size_t kScriptHeapsLimit = size_t(128) << 20;
/// The script whose heap stands beside kScriptHeapsLimit: the one that runs the menus and the game.
constexpr std::string_view kReservedHeapScript = "main";
/// Bytes of kScriptHeapsLimit that each shared heap keeps for itself while its script may still run, so that
/// scripts that hoard cannot starve the others: a heap may always grow up to it, and past it only into what the
/// limit leaves once every other such heap has its floor or its use (whichever is larger) set aside. Several times
/// what a state holds once its libraries are open (about 250 KB: a 16 KB page for each of the fifteen or so block
/// sizes it has used, of which the interpreter's blocks fill some 40 KB), while the floors of all the scripts a list
/// may start (ScriptManager::kMaxListedScripts) leave a quarter of the limit to share.
constexpr size_t kScriptHeapFloor = size_t(3) << 20;
/// Bytes the heaps that share kScriptHeapsLimit hold now.
size_t SharedScriptHeapBytes();
/// Bytes of kScriptHeapsLimit that the shared heaps hold or keep now: each heap's use or its floor, the larger.
size_t SetAsideScriptHeapBytes();
/// Bytes the state may still grow by: what its own cap and (for a shared heap) its floor and what kScriptHeapsLimit
/// leaves beside the other heaps leave.
size_t ScriptHeapRoom(const ScriptStateInfo& info);
/// The state's script starts: its shared heap keeps its floor from now on (a state that is made but never run, or
/// whose script has ended, keeps none).
void KeepScriptHeapFloor(ScriptStateInfo& info);
/// The state's script has ended and runs no more: its floor goes back to the others. What it holds stays counted
/// until the state closes (which gives the floor back too, for a state whose script never ended).
void ReleaseScriptHeapFloor(ScriptStateInfo& info);
/// At the start of a pass, before the script runs (never inside the allocator, where the interpreter allows no
/// collection), and on the pass's clock: collects the state's heap whole once it has grown by half what was left of
/// its assured room (its floor) since the last such collection, or past its floor by a quarter of what that
/// collection left, so that a script that keeps most of its floor live and makes garbage is not refused a block
/// while part of its heap is garbage (the interpreter has no collection of its own for a refused block). A heap below
/// info.collectAbove costs this one compare; ScriptSandbox.cpp says why the rule is what it is.
void CollectScriptHeapWhenDue(lua_State* L, ScriptStateInfo& info);
inline void KeepScriptHeapWithinRoom(lua_State* L, ScriptStateInfo& info)
{
    if (info.used >= info.collectAbove)
        CollectScriptHeapWhenDue(L, info);
}
/// VM instructions one resumption may run before it fails as a runaway loop.
constexpr uint64_t kScriptInstructionBudget = 10'000'000;
/// The time one resumption may take before it fails as a runaway loop, the engine's functions' included (long engine
/// work beyond its allowance too): what no count sees ends here.
constexpr std::chrono::milliseconds kScriptPassDeadline{5000};
/// The time all the passes of one frame (one pass of the task kernel) may take together, their long engine work
/// included but for what the frame's longest call took past kScriptFrameLongWorkCounted: the per-pass deadline and
/// allowance bound one script, and this bounds the frame however many scripts loop in it. No less than the pass
/// deadline, so that it never ends a lone pass of short work that its own rule lets run.
constexpr std::chrono::milliseconds kScriptFrameDeadline{5000};
/// How much of the frame's longest call counts toward the frame deadline. A loop of loads behind one slow load (a
/// picture at the decoded-size cap) would otherwise stand the game still for that load and the whole deadline; with
/// this, the frame stands still at most the deadline and what the slowest load took past this part. A picture at the
/// cap takes two to five seconds on a busy machine's sanitizer build, mostly in fresh memory's page faults, so most
/// of it counts. What is left of the frame after a level load is the deadline less this: a second for what follows
/// it (the sample's race start makes its HUD and starts the race in a fiftieth of that).
constexpr std::chrono::milliseconds kScriptFrameLongWorkCounted{4000};
/// What each later pass of a frame gets once the frame's time is spent: far more than an honest pass takes (a turn
/// of a screen's or a racer's script runs for well under a millisecond), so that the scripts after a runaway one
/// still run. A runaway pass in a spent frame ends within the slice and two of the watch's short looks (PassWatch.cpp),
/// so kMaxListedScripts of them stand the game still about two seconds past the frame deadline at most.
constexpr std::chrono::milliseconds kScriptFrameSlice{50};
/// The most that one call may cost in a pass that begins once its frame's time is spent: the share of the budget
/// that its slice is of the deadline. Work whose cost is known before it starts (a library call's, by its arguments:
/// LibraryCharge.h) is refused before it runs when it is past this, so that no later pass of a spent frame stands
/// the game still for one long call however short its slice; its many short steps are bounded by the slice itself.
constexpr uint64_t kScriptFrameSliceBudget =
    kScriptInstructionBudget * uint64_t(kScriptFrameSlice.count()) / uint64_t(kScriptPassDeadline.count());
/// Instructions that every call of a host function costs, whatever it does (a library function's size rule aside):
/// about what a call and its return take.
constexpr uint64_t kHostCallCost = 20;
/// Bytes allocated, or read and written by a host function, that cost as much of the budget as one VM instruction.
constexpr size_t kBytesPerInstruction = 16;

// Long engine work is charged by what it did, not by what it is: the bytes it read from files, as any host
// function's reads (kBytesPerInstruction), and kFileOpenCost for each file it opened or tried to, so that a load that
// fails at once or reads little costs little and a script may fall back from one to another in the same pass, while
// a loop of loads spends the budget in proportion to what they read. Its time is bounded apart from the count, since
// a file may be slow for its size and a loaded machine slow for all: the longest piece of long work in a pass stops
// the clock for as long as it takes (a level load on a sanitizer build of a loaded machine takes several seconds),
// and the others together for kLongWorkAllowance at most; the rest of their time counts toward the deadline. A pass
// thus stands the game still for at most the deadline and the allowance, plus its longest call and the one under
// way when they run out, which the data files' size limits (Core/DataFileLimits.h) keep short.
/// An open costs as much as reading a page.
constexpr uint64_t kFileOpenCost = 4096 / kBytesPerInstruction;
/// What one system call for a script's large block (ScriptHeapArena.h) is charged: about copying 16 KB.
constexpr uint64_t kSystemCallCost = 16384 / kBytesPerInstruction;
/// The long engine work besides its longest call that a pass may do without its clock running: well above what the
/// sample game's other loads in a pass take (a screen beside a level) on a sanitizer build of a loaded machine.
constexpr std::chrono::milliseconds kLongWorkAllowance{1000};

/// A new state whose allocator charges `info` (which must outlive the state); null when it cannot be made.
lua_State* NewScriptState(ScriptStateInfo* info);

/// The bookkeeping of the state that `L` (or any of its threads) belongs to; null for a state that NewScriptState
/// did not make (the budget then charges nothing).
ScriptStateInfo* GetScriptStateInfo(lua_State* L);

/// Opens base (with coroutines), table, io, os, string and math and cuts them down for game scripts; adds a
/// require that loads modules of the game folder only; their functions charge their work (LibraryCharge.h).
/// Must run inside a protected call on a fresh state.
void OpenSandboxedLibraries(lua_State* L);

/// Counts the instructions of a thread (and of the coroutines it creates later) against the budget, and charges
/// every call of a host function kHostCallCost once the resumption has run its first hundred instructions (the
/// engine's functions also the texts handed to them).
void InstallInstructionBudget(lua_State* thread);

/// A resumption of `thread`, the script's own coroutine, begins (`info` is its state's): the budget is whole again,
/// the hook installed and the pass's clock started. Returns what EndBudgetedPass must be given back.
lua_State* BeginBudgetedPass(ScriptStateInfo& info, lua_State* thread);
/// The resumption has returned.
void EndBudgetedPass(ScriptStateInfo& info, lua_State* outer);
/// The state is about to close: nothing may touch its threads afterwards.
void ForgetBudgetedState(lua_State* L);

/// The thread's file reads when long engine work began (BeginLongWork), which EndLongWork charges the difference of.
struct LongWorkMark {
    FileReadTally reads;
    bool paused = false; ///< the work runs in a pass, whose clock it paused
};
/// Long engine work (a level, texture, model or screen load) begins: the pass's clock pauses (as the rule above
/// says) until EndLongWork.
LongWorkMark BeginLongWork(lua_State* L);
/// The work has ended: the clock goes on and the budget is charged what the work read (raising the script error of
/// `function` when the budget cannot pay it).
void EndLongWork(lua_State* L, const LongWorkMark& mark, const char* function);

/// Starts the watch that times the passes (PassWatch.h) with the deadline and the allowance above, once for the
/// process; false when the system gives it no thread. Runs outside every Lua call, so that the failure is reported
/// by the caller rather than thrown through the interpreter's frames.
bool StartPassWatch();

/// What is left of the budget of the resumption under way; a whole budget outside a resumption (or a script state).
uint64_t BudgetLeft(lua_State* L);

/// Charges `instructions` of work of the host function `function` to the budget. When they pass what is left, the
/// budget is spent whole and the script error is raised (by longjmp): a pcall around the call reaches only the
/// next instruction, which fails too, and so on until the resumption ends.
void ChargeBudget(lua_State* L, uint64_t instructions, const char* function);

/// Charges `instructions` without raising the error here: when they pass what is left, the running thread fails at
/// its next instruction instead. For an engine function that charges while C++ objects it made are alive, which a
/// longjmp would skip.
void ChargeBudgetAtNextInstruction(lua_State* L, uint64_t instructions);

/// Spends what is left of the budget, so that the running thread fails at its next instruction.
void SpendBudget(lua_State* L);

/// True for a precompiled chunk, which every loader refuses.
inline bool IsPrecompiledChunk(std::string_view code) { return !code.empty() && code[0] == '\x1b'; }
