#pragma once
// The input subsystem's hooks: its key-binding script functions as the game's first table (until the game data's
// own table takes them over). Assigns, never wraps; calling it again changes nothing.

#include "Script/ScriptFunctions.h"

/// SaveLog, SaveActions, UpdateActions and LoadActions; the table ends with an entry without a name.
extern const ScriptFunction g_inputScriptFunctions[];
/// The same routines, for the game's own table, which holds them in their places.
int SaveLog(lua_State* L);
int SaveActions(lua_State* L);
int UpdateActions(lua_State* L);
int LoadActions(lua_State* L);

void InstallInput();
