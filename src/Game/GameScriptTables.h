#pragma once
// The game's script functions, one table per family: each table lists its routines by name with their places
// (Script/ScriptFunctions.h), beside the routines themselves. The application registers them all.

#include "Script/ScriptFunctions.h"

namespace GameScripts {

ScriptFunctionTable CameraScriptFunctions();
ScriptFunctionTable CatalogueScriptFunctions();
ScriptFunctionTable ClockScriptFunctions();
ScriptFunctionTable EffectScriptFunctions();
ScriptFunctionTable FileScriptFunctions();
ScriptFunctionTable HudScriptFunctions();
ScriptFunctionTable InterfaceScriptFunctions();
ScriptFunctionTable KeyBindingScriptFunctions();
ScriptFunctionTable LevelScriptFunctions();
ScriptFunctionTable LightningScriptFunctions();
ScriptFunctionTable MissionScriptFunctions();
ScriptFunctionTable ObjectScriptFunctions();
ScriptFunctionTable PathScriptFunctions();
ScriptFunctionTable PlayerCarScriptFunctions();
ScriptFunctionTable ProfileScriptFunctions();
ScriptFunctionTable RaceMapScriptFunctions();
ScriptFunctionTable RaceStateScriptFunctions();
ScriptFunctionTable RacerScriptFunctions();
ScriptFunctionTable ScreenScriptFunctions();
ScriptFunctionTable SettingsScriptFunctions();
ScriptFunctionTable ShopScriptFunctions();
ScriptFunctionTable SoundScriptFunctions();
ScriptFunctionTable ViewClockScriptFunctions();

} // namespace GameScripts
