#pragma once
// The game's two tables of script functions, every name in its registration place. A name whose routine belongs
// to a part of the game still to come holds none and stays unbound; InstallGameScripts logs how many.

#include "Script/ScriptFunctions.h"

/// The first and second table, each ended by an entry without a name.
const ScriptFunction* GameScriptTable1();
const ScriptFunction* GameScriptTable2();

/// Hands both tables to the script host (before the first script is built); idempotent.
void InstallGameScripts();
