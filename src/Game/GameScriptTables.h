#pragma once
// The game's two tables of script functions, every name in its registration place. A name that holds no routine
// stays unbound (a script that calls it fails); InstallGameScripts logs how many, when there are any.

#include "Script/ScriptFunctions.h"

/// The first and second table, each ended by an entry without a name.
const ScriptFunction* GameScriptTable1();
const ScriptFunction* GameScriptTable2();

/// Hands both tables to the script host (before the first script is built); idempotent.
void InstallGameScripts();
