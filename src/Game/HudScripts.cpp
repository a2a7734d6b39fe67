// The race HUD's script functions that need no race: the cursor, the engine icon, the score and the part icons.

#include "Core/GameData.h"
#include "Game/GameScriptRoutines.h"
#include "Game/RaceHud.h"
#include "Interface/Screen.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptArgs.h"

#include <string>

namespace GameScripts {

int SetCursor(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 2);
    if (InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1))
        RunGuarded(L, "SetCursor", [&] { screen->SelectCursor(std::string(name)); });
    return 0;
}

int GetCursor(lua_State* L)
{
    const InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1);
    if (!screen)
        return 0;
    const std::string& name = screen->GetCursorName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int EngineState(lua_State* L)
{
    const bool visible = ArgFlag(L, 2);
    InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1);
    const CPGameData* data = GetGameData();
    if (!screen || !data || data->activeSetup.engine.empty())
        return 0;
    RunGuarded(L, "EngineState", [&] { screen->ShowElement(data->activeSetup.engine, visible); });
    return 0;
}

int UpdateScore(lua_State* L)
{
    const double score = ArgNumber(L, 2);
    if (InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1))
        RunGuarded(L, "UpdateScore", [&] { HudUpdateScore(*screen, score); });
    return 0;
}

int InitGameInterface(lua_State* L)
{
    InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1);
    const CPGameData* data = GetGameData();
    if (screen && data)
        RunGuarded(L, "InitGameInterface", [&] { HudInitParts(*screen, data->activeSetup); });
    return 0;
}

} // namespace GameScripts
