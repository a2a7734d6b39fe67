#pragma once
// The game's script functions as every script state receives them after the engine's own.

/// Hands every family's table to the script host, before the first script is built; idempotent.
void InstallScriptTables();
