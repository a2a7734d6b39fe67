#pragma once
// What one library function's call costs beyond the base cost of every host call (ScriptSandbox.h), in budget
// instructions, and which of its
// counts and positions are refused before the call. Used by the charging stand-ins (LibraryCharge.h).

#include <cstdint>

struct lua_State;

/// Results of one call that cost as much as one instruction (each is a value the stack receives).
constexpr uint64_t kResultsPerInstruction = 1;

/// Runs before the call on its arguments: raises the script error of an argument the function cannot honour, and
/// returns the cost known before the call beyond the base cost. Arguments of the wrong type are left to the
/// library, which raises its own error for them.
using CostBeforeCall = uint64_t (*)(lua_State* L);

struct CostRule {
    CostBeforeCall before = nullptr; ///< null: nothing beyond the base cost
    /// Also charged after the call the bytes of the strings it returns, for a function whose work is known only
    /// then (a read: what the file held).
    bool resultBytes = false;
};

/// The rule of `library`.`name` (library "_G" for globals, "file" for the methods of files); a rule without a
/// `before` for a function that costs only its call.
const CostRule* FindCostRule(const char* library, const char* name);
