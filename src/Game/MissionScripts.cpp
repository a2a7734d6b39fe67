// A mission script runs the race's side events: it loads the mission's checkpoints and enemy sources, asks where
// and which enemies on foot to place, drops bonuses on the road, fires the player's super weapon, moves the shown
// check object and keeps the list of the bonuses it placed.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/MilliClock.h"
#include "Core/Random.h"
#include "Core/TextNumbers.h"
#include "Game/GameDataFiles.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Level/Level.h"
#include "Render/ResourceName.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"
#include "Script/ScriptManager.h"

#include <cmath>
#include <string>
#include <vector>

namespace GameScripts {
namespace {

namespace {

// How far from the player an enemy proposed without an anchor stands.
constexpr float kEnemySpread = 60.0f;

/// The name of the first choice whose range holds `draw`; "" when none does (a list with a gap).
std::string_view Choose(const std::vector<WeightedChoice>& choices, int draw)
{
    for (const WeightedChoice& choice : choices)
        if (choice.from <= draw && draw < choice.to)
            return choice.name;
    return {};
}

/// A source is near the focus racer between 25 and 40 units away, both bounds excluded.
bool IsNear(const EnemySourceRecord& source, const Vector3& player)
{
    const float d = Vec3Length(source.position - player);
    return d > 25.0f && d < 40.0f;
}

/// The sources under `key` with the given spawn flag that are near the focus racer; none without one.
std::vector<const EnemySourceRecord*> NearSources(const CPGameData& data, std::string_view key, bool flag)
{
    std::vector<const EnemySourceRecord*> near;
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    const auto found = data.enemySources.find(std::string(key));
    if (!racer || found == data.enemySources.end())
        return near;
    for (const EnemySourceRecord& source : found->second)
        if (source.spawnFlag == flag && IsNear(source, racer->GetPosition()))
            near.push_back(&source);
    return near;
}

/// The checkpoint record at a script's index; null outside the list.
const CheckpointRecord* Checkpoint(const CPGameData* data, double index)
{
    if (!data || !(index >= 0) || index >= static_cast<double>(data->checkpoints.size()))
        return nullptr;
    return &data->checkpoints[static_cast<size_t>(index)];
}

// A random offset of spread d from the player: mostly ahead of a moving car, else on the border of a square of
// side d around it.
Vector3 RandomOffset(const CPLevel& level, const RacerObject& racer, float d)
{
    if (level.playerSpeed > 2.0f && RandomInt() % 5 > 0) {
        const float side = static_cast<float>(RandomInt() % static_cast<int>(d / 4)) - d / 8;
        const Vector3 local{side, -d / 2, 0};
        const Vector3 turned = Vec3TransformNormal(local, MatrixRotationQuaternion(racer.GetRotation()));
        return Vec3Normalize(turned) * (d / 2);
    }
    const int side = static_cast<int>(d);
    if (RandomInt() % 2 == 1) {
        const float x = static_cast<float>(RandomInt() % side) - d / 2;
        return {x, RandomInt() % 2 == 1 ? -d / 2 : d / 2, 0};
    }
    const float y = static_cast<float>(RandomInt() % side) - d / 2;
    return {RandomInt() % 2 == 1 ? -d / 2 : d / 2, y, 0};
}

// An entry of the bonus list with its list node and allocation.
constexpr size_t kBonusEntryBytes = sizeof(BonusEntry) + 32;
/// The entries one script may have in the bonus list, far more than a level's pickups: every car tests itself
/// against each entry in each race step, and the sample's pickups script reads the whole list in each pass, so the
/// list's length must stay where they can afford it, whatever a script adds.
constexpr size_t kMaxBonusEntriesPerScript = 256;

/// Charges the bonus list's entries to the scripts' accounts, which only scripts grow: what a script adds, to its
/// own. The race takes entries out on its own; the charge follows at the scripts' next change of the list.
void ChargeBonusList(const CPGameData& data)
{
    if (ScriptObjects* objects = GetScriptObjects())
        objects->bonusEntries.Set(data.bonusList.size() * kBonusEntryBytes);
}

void PushBonusList(lua_State* L, const std::list<BonusEntry>& bonuses)
{
    std::vector<std::vector<ScriptValue>> records;
    RunGuarded(L, "GetBonusList", [&] {
        for (const BonusEntry& entry : bonuses)
            records.push_back({static_cast<const IPObject*>(entry.object.Get()), static_cast<double>(entry.kind)});
    });
    PushRecordTable(L, records);
}

} // namespace

int LoadMissionInfo(lua_State* L)
{
    const std::string_view file = ArgText(L, 1);
    CPGameData* data = GetGameData();
    if (!data)
        return 0;
    if (!IsPlainResourceName(file)) {
        LogError("LoadMissionInfo: \"%s\" is not a file of the levels folder; the mission is not read",
                 Excerpt(file).c_str());
        return 0;
    }
    RunGuarded(L, "LoadMissionInfo", [&] { LoadMissionInfo(*data, std::string(file)); });
    return 0;
}

int GetCheckPointsCount(lua_State* L)
{
    const CPGameData* data = GetGameData();
    PushNumber(L, data ? static_cast<double>(data->checkpoints.size()) : 0.0);
    return 1;
}

int GetCheckPointInfo(lua_State* L)
{
    const CheckpointRecord* record = Checkpoint(GetGameData(), std::trunc(ArgNumber(L, 1)));
    if (!record)
        return PushNumbers(L, {0, 0, 0, 0});
    return PushNumbers(L, {static_cast<float>(record->param1), static_cast<float>(record->param2),
                           static_cast<float>(record->param3), record->value});
}

int IsEnemySourceNear(lua_State* L)
{
    const bool flag = ArgFlag(L, 1);
    const std::string_view key = ArgText(L, 2);
    const CPGameData* data = GetGameData();
    PushFlag(L, data && !NearSources(*data, key, flag).empty());
    return 1;
}

// The kind of enemy to place: from a near source of the key when there is one (found, with its place), else from
// the kinds of the checkpoint record n (counted from 1 here).
int GetEnemyType(lua_State* L)
{
    const double n = ArgNumber(L, 1);
    const std::string key(ArgText(L, 1));
    const bool flag = ArgFlag(L, 2);
    const CPGameData* data = GetGameData();
    if (!data) {
        PushText(L, "");
        PushFlag(L, false);
        return 1 + 1 + PushNumbers(L, {0, 0});
    }
    const std::vector<const EnemySourceRecord*> near = NearSources(*data, key, flag);
    if (!near.empty()) {
        const int a = RandomInt(), b = RandomInt();
        const EnemySourceRecord& source = *near[static_cast<size_t>(a) % near.size()];
        const std::string_view kind = Choose(source.enemyChoices, b % 100);
        PushText(L, kind);
        PushFlag(L, true);
        return 2 + PushNumbers(L, {source.position.x, source.position.y});
    }
    std::string_view kind;
    if (const CheckpointRecord* record = Checkpoint(data, std::trunc(n) - 1))
        kind = Choose(record->enemyChoices, RandomInt() % 100);
    PushText(L, kind);
    PushFlag(L, false);
    return 2 + PushNumbers(L, {0, 0});
}

// Proposes a place for an enemy on foot, within the level's bounds less a margin of 20; two tries.
int GetPositionForEnemy(lua_State* L)
{
    const bool anchored = ArgIsText(L, 3);
    const double x = ArgNumber(L, 4), y = ArgNumber(L, 5);
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    if (!level || (!anchored && !racer) || !FiniteArgs("GetPositionForEnemy", {x, y})) {
        PushFlag(L, false);
        return 1 + PushNumbers(L, {0, 0});
    }
    const float w = level->levelWidth * 0.5f - 20, h = level->levelHeight * 0.5f - 20;
    Vector3 candidate;
    bool accepted = false;
    for (int attempt = 0; attempt < 2 && !accepted; ++attempt) {
        candidate = anchored ? Vector3{static_cast<float>(x) + 2, static_cast<float>(y) + 2, 0}
                             : racer->GetPosition() + RandomOffset(*level, *racer, kEnemySpread);
        accepted = -w <= candidate.x && candidate.x <= w && -h <= candidate.y && candidate.y <= h;
    }
    PushFlag(L, accepted);
    return 1 + PushNumbers(L, {candidate.x, candidate.y});
}

int AddEnemy(lua_State*) { return 0; }

int GetPlayerPosition(lua_State* L)
{
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    const Vector3 p = racer ? racer->GetPosition() : Vector3{};
    return PushNumbers(L, {p.x, p.y, p.z});
}

int SetLevelTime(lua_State* L)
{
    const double seconds = ArgNumber(L, 1);
    CPLevel* level = CurrentLevel(LevelUse::Loaded);
    const CPGameData* data = GetGameData();
    if (!level || !FiniteArgs("SetLevelTime", {seconds}))
        return 0;
    const double time = seconds * (data ? data->timeFactor : 1.0f);
    if (FiniteArgs("SetLevelTime", {time}))
        level->timeLeft = static_cast<float>(time);
    return 0;
}

// May drop one of the checkpoint record's bonuses at (x, y): the record's chance, scaled by the race factor, is
// the percentage of drops; the generator is seeded afresh from the clock for every call.
int SetBonus(lua_State* L)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2);
    const CPGameData* data = GetGameData();
    const CheckpointRecord* record = Checkpoint(data, std::trunc(ArgNumber(L, 3)));
    if (!record || !FiniteArgs("SetBonus", {x, y}))
        return 0;
    RandomSeed(timeGetTime());
    const int chance = FloatToIntSaturated(static_cast<double>(data->bonusChanceFactor) * record->bonusChance);
    if (chance < RandomInt() % 100)
        return 0;
    const std::string_view name = Choose(record->bonusChoices, RandomInt() % 100);
    const Vector3 at{static_cast<float>(x), static_cast<float>(y), 0};
    LaunchForScript(L, "SetBonus", name, at, at, nullptr);
    return 0;
}

// Fires one of the player's super weapons from the car along its heading. The car is the shot's owner: launched
// from inside the car, an ownerless bolt would strike the car that fired it first.
int SmartBomb(lua_State* L)
{
    CPGameData* data = GetGameData();
    RacerObject* racer = FocusRacer(LevelUse::Loaded);
    if (!data || !racer || data->activeSetup.superWeaponCount <= 0)
        return 0;
    LaunchForScript(L, "SmartBomb", "super", racer->GetPosition(), RacerForward(*racer), racer);
    --data->activeSetup.superWeaponCount;
    if (ScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByName("gamemenu", "update_game_interface", "");
    return 0;
}

int ChangeCheckpointPosition(lua_State* L)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2);
    CPLevel* level = CurrentLevel(LevelUse::Loaded);
    CPGameObject* shown = level ? level->shownCheckObject.Get() : nullptr;
    if (!shown || !FiniteArgs("ChangeCheckpointPosition", {x, y}))
        return 0;
    shown->SetPosition({static_cast<float>(x), static_cast<float>(y), 0});
    shown->UpdateTransform();
    return 0;
}

int AddBonus(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const int32_t kind = FloatToIntSaturated(ArgNumber(L, 2));
    CPGameData* data = GetGameData();
    if (!object || !data)
        return 0;
    ChargeBonusList(*data);
    const ScriptObjects* objects = GetScriptObjects();
    if (objects && objects->bonusEntries.RunningPart() >= kMaxBonusEntriesPerScript * kBonusEntryBytes)
        RaiseScriptError(L, "AddBonus: the engine holds %d bonus entries for this script, as many as one script may "
                            "add; nothing is added",
                         static_cast<int>(kMaxBonusEntriesPerScript));
    RequireScriptHeldRoom(L, kBonusEntryBytes, "AddBonus");
    RunGuarded(L, "AddBonus", [&] {
        // Built in place: a copied entry would release the object once more, and a release drops every count.
        BonusEntry& entry = data->bonusList.emplace_back();
        entry.object = object;
        entry.kind = kind;
    });
    ChargeBonusList(*data);
    return 0;
}

int EraseBonus(lua_State* L)
{
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    CPGameData* data = GetGameData();
    if (!object || !data)
        return 0;
    for (auto it = data->bonusList.begin(); it != data->bonusList.end(); ++it)
        if (it->object.Get() == object) {
            data->bonusList.erase(it);
            break;
        }
    ChargeBonusList(*data);
    return 0;
}

int GetBonusesCount(lua_State* L)
{
    const CPGameData* data = GetGameData();
    PushNumber(L, data ? static_cast<double>(data->bonusList.size()) : 0.0);
    return 1;
}

int ClearBonuses(lua_State*)
{
    if (CPGameData* data = GetGameData()) {
        data->bonusList.clear();
        ChargeBonusList(*data);
    }
    return 0;
}

int GetBonusList(lua_State* L)
{
    CheckResultRoom(L, 4, "GetBonusList");
    static const std::list<BonusEntry> kNone;
    const CPGameData* data = GetGameData();
    PushBonusList(L, data ? data->bonusList : kNone);
    return 1;
}

} // namespace

ScriptFunctionTable MissionScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"AddEnemy", AddEnemy, {1, 60}},
        {"GetPlayerPosition", GetPlayerPosition, {1, 61}},
        {"GetPositionForEnemy", GetPositionForEnemy, {1, 62}},
        {"GetEnemyType", GetEnemyType, {1, 63}},
        {"LoadMissionInfo", LoadMissionInfo, {1, 64}},
        {"GetCheckPointInfo", GetCheckPointInfo, {1, 65}},
        {"IsEnemySourceNear", IsEnemySourceNear, {1, 66}},
        {"GetCheckPointsCount", GetCheckPointsCount, {1, 67}},
        {"SetLevelTime", SetLevelTime, {1, 69}},
        {"SetBonus", SetBonus, {1, 70}},
        {"SmartBomb", SmartBomb, {1, 72}},
        {"ChangeCheckpointPosition", ChangeCheckpointPosition, {1, 95}},
        {"AddBonus", AddBonus, {1, 143}},
        {"EraseBonus", EraseBonus, {1, 144}},
        {"GetBonusList", GetBonusList, {1, 145}},
        {"GetBonusesCount", GetBonusesCount, {1, 162}},
        {"ClearBonuses", ClearBonuses, {1, 163}},
    };
    return functions;
}

} // namespace GameScripts
