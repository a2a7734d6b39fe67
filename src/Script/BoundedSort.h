#pragma once
// table.sort in n log n comparisons whatever the order of the elements: the library's quicksort turns quadratic on
// a crafted order, and with the default order it compares without running one instruction the budget's hook could
// stop. An order function that contradicts itself is a script error, never a crash or a loop.

struct lua_State;

/// Replaces sort in the table library. Must run inside a protected call, before the library's functions are charged
/// (LibraryCharge.h).
void BoundSorting(lua_State* L);
