#pragma once
// What keeps one game script from harming the rest of the program: a capped allocator, an instruction budget per
// resumption, and libraries cut down so that files are reached only inside the game folder and precompiled
// chunks (which the VM does not verify) are never loaded.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct lua_State;

/// Bookkeeping of one script state; it is the allocator's user data, so every function of the state reaches it.
struct ScriptStateInfo {
    size_t used = 0;               ///< bytes the state holds now
    size_t limit = 0;              ///< growth beyond this fails as a memory error
    uint64_t instructions = 0;     ///< VM instructions counted since the last resumption began
    /// The script's own coroutine, and whether it last yielded through Update: the host then knows the answer
    /// without a value passed through the stack.
    lua_State* thread = nullptr;
    bool updateYield = false;
};

/// Bytes one script state may hold.
constexpr size_t kScriptMemoryLimit = size_t(64) << 20;
/// VM instructions one resumption may run before it fails as a runaway loop.
constexpr uint64_t kScriptInstructionBudget = 10'000'000;

/// A new state whose allocator charges `info` (which must outlive the state); null when it cannot be made.
lua_State* NewScriptState(ScriptStateInfo* info);

/// The bookkeeping of the state that `L` (or any of its threads) belongs to.
ScriptStateInfo* GetScriptStateInfo(lua_State* L);

/// Opens base (with coroutines), table, io, os, string and math and cuts them down for game scripts; adds a
/// require that loads modules of the game folder only.
/// Must run inside a protected call on a fresh state.
void OpenSandboxedLibraries(lua_State* L);

/// Counts the instructions of a thread (and of the coroutines it creates later) against the budget.
void InstallInstructionBudget(lua_State* thread);

/// True for a precompiled chunk, which every loader refuses.
inline bool IsPrecompiledChunk(std::string_view code) { return !code.empty() && code[0] == '\x1b'; }
