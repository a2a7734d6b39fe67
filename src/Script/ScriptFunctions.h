#pragma once
// The host functions that every script state receives as globals: the engine's own table, then the game's
// functions in the order of their places. A name registered more than once keeps its last binding.

#include <span>
#include <vector>

struct lua_State;

/// A host function: reads its arguments from the calling script's stack, pushes its results, returns their count.
using ScriptRoutine = int (*)(lua_State*);

/// One entry of the engine's table; the table ends with an entry without a name.
struct ScriptFunction {
    const char* name;
    ScriptRoutine function;
};

/// The engine's own functions, in registration order.
extern const ScriptFunction g_engineScriptFunctions[];
/// The engine's DeactivateObject, which the game also binds under a name of its own.
int DeactivateObject(lua_State* L);

/// Where a game function is registered: the game's first or second table, and its index there. Tables are
/// registered first then second, each in index order, so a name both tables hold keeps the second's routine.
struct ScriptPlace {
    int table;
    int index;
};

/// A game function with its place. Each family of functions keeps its own table of these, beside its routines.
struct PlacedScriptFunction {
    const char* name;
    ScriptRoutine function;
    ScriptPlace place;
};
using ScriptFunctionTable = std::span<const PlacedScriptFunction>;

/// Sets the game's functions from the families' tables, ordered by place (an empty list empties them); called
/// before the first script is built. Two entries in one place are a fault of the tables: logged, with false, and
/// both are registered, in the order the list gives them.
bool SetGameScriptFunctions(std::span<const ScriptFunctionTable> tables);

/// Every function a new state receives, in registration order: the engine's, then the game's.
std::vector<ScriptFunction> ScriptFunctionsInOrder();

/// The routine a script sees under a name (the last one registered), or null.
ScriptRoutine FindScriptFunction(const char* name);

/// True for a routine of the engine's or the game's tables, whatever its name: the budget tells the engine's
/// functions from the library's by this.
bool IsEngineScriptFunction(ScriptRoutine routine);

/// Registers the engine's and the game's functions in the state; runs inside a protected call while the state is
/// set up.
void RegisterScriptFunctions(lua_State* L);
