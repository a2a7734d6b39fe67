#pragma once
// Charges the work of the library functions a script calls to its budget (ScriptSandbox.h). The count hook sees
// VM instructions only, and the call hook charges each host call the same base cost, while one library call can
// run a loop of two billion turns, move every element of a table or write megabytes. So at set-up every library
// function that a script can reach (the base library's globals, the library tables, the file methods) is replaced
// by a stand-in that charges what the function's size rule says (LibraryCostRules.h): elements moved, values
// returned, bytes read or written, the heap that a collection walks. A cost known before the call is checked
// against what is left, so such a call is refused before it runs; counts and positions the library cannot honour
// are refused with a script error. The bytes a call allocates are charged by the allocator, and pattern matching
// by its own step count (StringMatchBudget.h).
//
// Charges depend on the arguments only, never on the machine's speed or the time a call takes: an engine function
// that waits on the disk costs one call and no more, and the same script ends at the same place on any machine.
// Only a loop of work that nothing counts meets the pass's deadline on time instead (ScriptSandbox.h).

struct lua_State;

/// Replaces every C function that the globals, the library tables and the file methods hold by its charged
/// stand-in. Must run inside a protected call, after every library is cut down and before the engine's functions
/// are registered (they keep their own bindings and cost a call each).
void ChargeHostFunctions(lua_State* L);
