/*
 * Gathers every family of game script functions into one array and hands it to the script host.
 */
#include "App/ScriptTables.h"

#include "Game/GameScriptTables.h"
#include "Input/InputScripts.h"

void InstallScriptTables()
{
    // Places, not this list, decide the order of registration; the list only has to name every family once.
    using namespace GameScripts;
    // The array is static, so it is built once, on the first call, and kept for the program's
    // life; any later call passes the same array again.
    static const ScriptFunctionTable tables[] = {
        InputScriptFunctions(),      CatalogueScriptFunctions(),  ProfileScriptFunctions(),
        ShopScriptFunctions(),       SettingsScriptFunctions(),   SoundScriptFunctions(),
        KeyBindingScriptFunctions(), InterfaceScriptFunctions(),  ScreenScriptFunctions(),
        ObjectScriptFunctions(),     PathScriptFunctions(),       HudScriptFunctions(),
        FileScriptFunctions(),       EffectScriptFunctions(),     ClockScriptFunctions(),
        LevelScriptFunctions(),      CameraScriptFunctions(),     ViewClockScriptFunctions(),
        RaceMapScriptFunctions(),    LightningScriptFunctions(),  RaceStateScriptFunctions(),
        RacerScriptFunctions(),      PlayerCarScriptFunctions(),  MissionScriptFunctions(),
    };
    SetGameScriptFunctions(tables);
}
