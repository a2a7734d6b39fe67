// Scripts launch shots and explosions through the shot pool (at their kind's own speed, owned by nobody) and read
// the enemy kinds of the game data.

#include "Core/GameData.h"
#include "Core/GameObject.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Level/Level.h"
#include "Script/ScriptArgs.h"

#include <string>

namespace GameScripts {
namespace {

// The three numbers after the point are read by scripts that pass them, and used by nothing.
int Shot(lua_State* L)
{
    const std::string_view kind = ArgRequiredText(L, 1);
    const double x = ArgNumber(L, 3), y = ArgNumber(L, 4), z = ArgNumber(L, 5);
    CPGameObject* car = ArgObject<CPGameObject>(L, 2);
    CPLevel* level = CurrentLevel(LevelUse::Any);
    if (!car || !level || level->paused || !FiniteArgs("Shot", {x, y, z}))
        return 0;
    LaunchForScript(L, "Shot", kind, Vec3TransformCoord(ToVector(x, y, z), car->GetWorldMatrix()), {}, nullptr);
    return 0;
}

int Explosion(lua_State* L)
{
    const std::string_view kind = ArgText(L, 1);
    const double x = ArgNumber(L, 2), y = ArgNumber(L, 3), z = ArgNumber(L, 4);
    if (FiniteArgs("Explosion", {x, y, z}))
        LaunchForScript(L, "Explosion", kind, ToVector(x, y, z), {}, nullptr);
    return 0;
}

int DirectionalExplosion(lua_State* L)
{
    const std::string_view kind = ArgText(L, 1);
    const double x = ArgNumber(L, 2), y = ArgNumber(L, 3), z = ArgNumber(L, 4);
    const double dx = ArgNumber(L, 5), dy = ArgNumber(L, 6), dz = ArgNumber(L, 7);
    if (FiniteArgs("DirectionalExplosion", {x, y, z, dx, dy, dz}))
        LaunchForScript(L, "DirectionalExplosion", kind, ToVector(x, y, z), ToVector(dx, dy, dz), nullptr);
    return 0;
}

// An unknown kind reads as an empty record, which is not added: a typo must not grow the table.
int GetEnemyData(lua_State* L)
{
    const std::string_view type = ArgRequiredText(L, 1);
    static const EnemyTypeRecord none;
    const EnemyTypeRecord* record = &none;
    if (const CPGameData* data = GetGameData()) {
        const auto found = data->enemyTypes.find(std::string(type));
        if (found != data->enemyTypes.end())
            record = &found->second;
    }
    PushNumber(L, record->scriptValue1);
    PushText(L, record->text2.c_str());
    PushNumber(L, record->scriptValue2);
    PushText(L, record->text1.c_str());
    PushText(L, record->text3.c_str());
    return 5;
}

} // namespace

ScriptFunctionTable EffectScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"Shot", Shot, {1, 13}},
        {"GetEnemyData", GetEnemyData, {1, 14}},
        {"Explosion", Explosion, {1, 125}},
        {"DirectionalExplosion", DirectionalExplosion, {1, 147}},
    };
    return functions;
}

} // namespace GameScripts
