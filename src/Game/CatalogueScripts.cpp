// The shop's view of the car-part catalogue: one Info function per kind of part, one Names function per kind
// listing what the shop may offer now, and IsValidGameDataName. None of them changes anything.

#include "Core/GameData.h"
#include "Game/GameScriptTables.h"
#include "Script/ScriptArgs.h"

#include <string>
#include <variant>
#include <vector>

namespace {

using Results = std::vector<ScriptValue>;

int PushResults(lua_State* L, const Results& results) { return PushValues(L, results, "Info"); }

double N(double value) { return value; }

Results Describe(const CPGameData& d, const WeaponRecord& r)
{
    return {d.Text(r.name),      N(r.price),        N(r.roundsPerShot), N(r.scriptValue3),
            N(r.scriptValue4),   N(r.shotSpeed),    N(r.scriptValue6),  N(r.roundsPerLoad),
            N(r.shotsPerSecond), N(r.scriptValue9), d.Text(r.descriptionKey), N(r.scriptValue10)};
}
Results Describe(const CPGameData& d, const MineRecord& r)
{
    return {d.Text(r.name), N(r.price),        N(r.scriptValue2), N(r.scriptValue3), N(r.power),
            N(r.count),     N(r.scriptValue6), N(r.scriptValue7), N(r.scriptValue8),
            d.Text(r.descriptionKey), N(r.scriptValue9)};
}
Results Describe(const CPGameData& d, const SuperWeaponRecord& r)
{
    return {d.Text(r.name), N(r.price), d.Text(r.descriptionKey), N(r.scriptValue2)};
}
Results Describe(const CPGameData& d, const PartRecord& r)
{
    return {d.Text(r.name), N(r.price), N(r.scriptValue2), d.Text(r.descriptionKey), N(r.scriptValue3)};
}
Results Describe(const CPGameData& d, const EngineRecord& r)
{
    return {d.Text(r.name), N(r.price),    N(r.scriptValue2),        N(r.scriptValue3), N(r.scriptValue4),
            N(r.heatRate),  N(r.coolRate), d.Text(r.descriptionKey), N(r.scriptValue7)};
}

// The results of an unknown part, or of a call without a name: texts empty, every number 0, so a shop that reads
// them shows a blank part.
Results Empty(size_t count)
{
    Results results(count, 0.0);
    results[0] = std::string();
    results[count - 2] = std::string();
    return results;
}

// The name argument when it is text or a number; a call without one gets the empty results.
bool HasName(lua_State* L)
{
    return ArgIsText(L, 1);
}

template <class Map>
int Info(lua_State* L, const Map* map, size_t count)
{
    if (!map || !HasName(L))
        return PushResults(L, Empty(count));
    const std::string name(ArgText(L, 1));
    const auto found = map->find(name);
    return PushResults(L, found == map->end() ? Empty(count) : Describe(*GetGameData(), found->second));
}

template <class Record>
const std::unordered_map<std::string, Record>* MapOf(const Catalogue<Record> CPGameData::*member)
{
    const CPGameData* data = GetGameData();
    return data ? &(data->*member).byName : nullptr;
}

// The names of a list that the shop offers now, less those the edited car already carries. Arguments are
// ignored: the list goes on top of whatever was passed.
template <class Record, class Fitted>
int Names(lua_State* L, const std::vector<Record> CPGameData::*list, Fitted fitted)
{
    std::vector<std::string> names;
    if (const CPGameData* data = GetGameData())
        for (const Record& record : data->*list)
            if (data->IsOffered(record.firstMission) && !fitted(data->editedSetup, record.name))
                names.push_back(record.name);
    PushTextList(L, names);
    return 2;
}

template <class Record, class Fitted>
int CatalogueNames(lua_State* L, const Catalogue<Record> CPGameData::*catalogue, Fitted fitted)
{
    std::vector<std::string> names;
    if (const CPGameData* data = GetGameData())
        for (const Record& record : (data->*catalogue).list)
            if (data->IsOffered(record.firstMission) && !fitted(data->editedSetup, record.name))
                names.push_back(record.name);
    PushTextList(L, names);
    return 2;
}

} // namespace

namespace GameScripts {
namespace {

// Names whose feature the game never had, and the first table's SetCursor and GetWindowPosition, which the
// second table's replace: they read nothing, change nothing and return nothing.
int DoNothing(lua_State*) { return 0; }

int GetWeaponInfo(lua_State* L)
{
    const CPGameData* data = GetGameData();
    return Info(L, data ? &data->weapons : nullptr, 12);
}
int GetMineInfo(lua_State* L) { return Info(L, MapOf(&CPGameData::mines), 11); }
int GetSuperWeaponInfo(lua_State* L) { return Info(L, MapOf(&CPGameData::superWeapons), 4); }
int GetBumperInfo(lua_State* L) { return Info(L, MapOf(&CPGameData::bumpers), 5); }
int GetEquipmentInfo(lua_State* L) { return Info(L, MapOf(&CPGameData::equipment), 5); }
int GetArmorInfo(lua_State* L) { return Info(L, MapOf(&CPGameData::armour), 5); }
int GetEngineInfo(lua_State* L) { return Info(L, MapOf(&CPGameData::engines), 9); }

int GetWeaponNames(lua_State* L)
{
    return Names(L, &CPGameData::weaponList, [](const CarSetup& s, const std::string& name) {
        return name == s.weapons[0] || name == s.weapons[1] || name == s.weapons[2];
    });
}
int GetMineNames(lua_State* L)
{
    return CatalogueNames(L, &CPGameData::mines, [](const CarSetup& s, const std::string& n) { return n == s.mine; });
}
// A super weapon already fitted stays on offer (more units of it can be bought), until three are carried.
int GetSuperWeaponNames(lua_State* L)
{
    const CPGameData* data = GetGameData();
    if (data && data->editedSetup.superWeaponCount >= 3) {
        PushTextList(L, {});
        return 2;
    }
    return CatalogueNames(L, &CPGameData::superWeapons, [](const CarSetup&, const std::string&) { return false; });
}
int GetBumperNames(lua_State* L)
{
    return CatalogueNames(L, &CPGameData::bumpers,
                          [](const CarSetup& s, const std::string& n) { return n == s.bumper; });
}
int GetEquipmentNames(lua_State* L)
{
    return CatalogueNames(L, &CPGameData::equipment, [](const CarSetup& s, const std::string& n) {
        return n == s.equipment[0] || n == s.equipment[1];
    });
}
int GetArmorNames(lua_State* L)
{
    return CatalogueNames(L, &CPGameData::armour, [](const CarSetup& s, const std::string& n) { return n == s.armour; });
}
int GetEngineNames(lua_State* L)
{
    return CatalogueNames(L, &CPGameData::engines,
                          [](const CarSetup& s, const std::string& n) { return n == s.engine; });
}

int IsValidGameDataName(lua_State* L)
{
    bool valid = false;
    const CPGameData* data = GetGameData();
    if (data && HasName(L)) {
        const std::string name(ArgText(L, 1));
        valid = data->weapons.count(name) || data->mines.Find(name) || data->superWeapons.Find(name) ||
                data->bumpers.Find(name) || data->equipment.Find(name) || data->armour.Find(name) ||
                data->engines.Find(name);
    }
    PushFlag(L, valid);
    return 1;
}

} // namespace

ScriptFunctionTable CatalogueScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"GetWeaponInfo", GetWeaponInfo, {1, 35}},
        {"GetMineInfo", GetMineInfo, {1, 36}},
        {"GetSuperWeaponInfo", GetSuperWeaponInfo, {1, 37}},
        {"GetBumperInfo", GetBumperInfo, {1, 38}},
        {"GetEquipmentInfo", GetEquipmentInfo, {1, 39}},
        {"GetArmorInfo", GetArmorInfo, {1, 40}},
        {"GetEngineInfo", GetEngineInfo, {1, 41}},
        {"GetWeaponNames", GetWeaponNames, {1, 42}},
        {"GetMineNames", GetMineNames, {1, 43}},
        {"GetSuperWeaponNames", GetSuperWeaponNames, {1, 44}},
        {"GetBumperNames", GetBumperNames, {1, 45}},
        {"GetEquipmentNames", GetEquipmentNames, {1, 46}},
        {"GetArmorNames", GetArmorNames, {1, 47}},
        {"GetEngineNames", GetEngineNames, {1, 48}},
        {"GetWindowPosition", DoNothing, {1, 51}},
        {"IsValidGameDataName", IsValidGameDataName, {1, 59}},
        {"SetBrightness", DoNothing, {1, 83}},
        {"SetCursor", DoNothing, {1, 86}},
        {"DumpAIInfo", DoNothing, {1, 98}},
        {"CreateArrow", DoNothing, {1, 116}},
        {"DrawArrow", DoNothing, {1, 117}},
    };
    return functions;
}

} // namespace GameScripts
