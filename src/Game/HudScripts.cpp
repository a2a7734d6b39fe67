// The race HUD's script functions: the cursor, the engine icon, the score and the part icons need no race; the
// time, the racer's weapons, mines and bars, and the fields of view read the loaded level and its player's racer.

#include "Core/GameData.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceHud.h"
#include "Interface/Screen.h"
#include "Level/Level.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"

#include <string>

namespace GameScripts {
namespace {

// An unknown name stays with the screen (as an empty cursor entry): its room is asked for before.
int SetCursor(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 2);
    InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1);
    if (!screen)
        return 0;
    size_t growth = 0;
    RunGuarded(L, "SetCursor", [&] { growth = screen->CursorGrowth(std::string(name)); });
    RequireScriptHeldRoom(L, growth, "SetCursor");
    RunGuarded(L, "SetCursor", [&] {
        screen->SelectCursor(std::string(name));
        screen->ChargeScriptHeld();
    });
    return 0;
}

int GetCursor(lua_State* L)
{
    const InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1);
    if (!screen)
        return 0;
    const std::string& name = screen->GetCursorName();
    PushText(L, name);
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

int UpdateTime(lua_State* L)
{
    InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1);
    const CPLevel* level = GetLevel();
    if (!screen || !level)
        return 0;
    const RacerObject* racer = level->GetPlayerRacer();
    const CPGameData* data = GetGameData();
    RunGuarded(L, "UpdateTime", [&] {
        HudUpdateTime(*screen, level->timeLeft, racer ? racer->m_engineTemperature : 0.0f, data ? data->kills : 0);
    });
    return 0;
}

// Without a level, its player's racer or the game data there is no race to show.
int UpdateGameInterface(lua_State* L)
{
    InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1);
    const CPLevel* level = GetLevel();
    const RacerObject* racer = level ? level->GetPlayerRacer() : nullptr;
    const CPGameData* data = GetGameData();
    if (!screen || !racer || !data)
        return 0;
    RunGuarded(L, "UpdateGameInterface", [&] { HudUpdateRacer(*screen, data->activeSetup, HudRacerOf(*racer)); });
    return 0;
}

int GetFov1(lua_State* L)
{
    const CPLevel* level = GetLevel();
    if (!level)
        return 0;
    PushNumber(L, level->fov1);
    return 1;
}

int GetFov2(lua_State* L)
{
    const CPLevel* level = GetLevel();
    if (!level)
        return 0;
    PushNumber(L, level->fov2);
    return 1;
}

} // namespace

ScriptFunctionTable HudScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetCursor", SetCursor, {2, 10}},
        {"EngineState", EngineState, {2, 11}},
        {"GetCursor", GetCursor, {2, 12}},
        {"UpdateScore", UpdateScore, {2, 18}},
        {"UpdateTime", UpdateTime, {2, 19}},
        {"InitGameInterface", InitGameInterface, {2, 33}},
        {"UpdateGameInterface", UpdateGameInterface, {2, 34}},
        {"GetFov1", GetFov1, {2, 49}},
        {"GetFov2", GetFov2, {2, 50}},
    };
    return functions;
}

} // namespace GameScripts
