#pragma once
// The host functions that every script state receives as globals: the engine's own table, then the game's first
// and second tables. They are registered in that order, so a name that stands in more than one table keeps the
// binding of the later table.

#include <lua.hpp>

/// One entry of a table; a table ends with an entry without a name.
struct ScriptFunction {
    const char* name;
    lua_CFunction function;
};

/// The engine's own functions, in registration order.
extern const ScriptFunction g_engineScriptFunctions[];
/// The engine's DeactivateObject, which the game also binds under a name of its own.
int DeactivateObject(lua_State* L);

/// Sets one of the game's two tables (0 the first, 1 the second); null empties it. The game's installer sets
/// both from the application's service table before the first script is loaded; until then both are empty.
void SetGameScriptFunctions(int table, const ScriptFunction* functions);

/// Registers the three tables in the state; runs inside a protected call while the state is set up. An entry
/// without a routine is skipped.
void RegisterScriptFunctions(lua_State* L);
