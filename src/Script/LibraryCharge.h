#pragma once
// Charges the work of the library functions a script calls to its budget (ScriptSandbox.h). The count hook sees
// VM instructions only, and the call hook charges each host call the same base cost, while one library call can
// run a loop of two billion turns, move every element of a table or write megabytes. So at set-up each library
// function that the globals, the library tables and the file methods hold is replaced by a stand-in that charges
// what the function's size rule says (LibraryCostRules.h): elements moved, values returned, bytes read or written,
// the heap that a collection walks. A cost known before the call is checked against what is left, so such a call
// is refused before it runs; counts and positions the library cannot honour are refused with a script error. The
// bytes a call allocates are charged by the allocator, and pattern matching by its own step count
// (StringMatchBudget.h).
//
// The functions that library functions hand out (the `next` that pairs returns, the iterators of ipairs, gmatch
// and lines, the function coroutine.wrap makes) are not stand-ins: they cost a call each, and their time is held to
// the pass's deadline like everything else. Charges depend on the arguments only, never on the machine's speed,
// so honest work that the budget ends ends at the same place on any machine; what the budget does not end, the
// deadline does.

struct lua_State;

/// Replaces every C function that the globals, the library tables and the file methods hold by its charged
/// stand-in. Must run inside a protected call, after every library is cut down and before the engine's functions
/// are registered (they keep their own bindings and cost a call each).
void ChargeHostFunctions(lua_State* L);
