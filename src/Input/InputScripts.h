#pragma once
// The input subsystem's script functions: SaveLog, SaveActions, UpdateActions and LoadActions, in their places
// among the game's.

#include "Script/ScriptFunctions.h"

ScriptFunctionTable InputScriptFunctions();
