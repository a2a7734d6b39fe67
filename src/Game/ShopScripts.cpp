// Money, the car setup the shop edits, and the automatic purchase of a preset.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/TextNumbers.h"
#include "Game/GameScriptTables.h"
#include "Game/Shop.h"
#include "Script/ScriptArgs.h"

#include <cmath>
#include <string>

namespace GameScripts {
namespace {

int SetMoney(lua_State* L)
{
    const double amount = ArgNumber(L, 1);
    // 3.4e38 lies just under the largest float, so any accepted amount survives the cast to float
    // below; NaN and infinities are refused and logged.
    if (!std::isfinite(amount) || std::fabs(amount) > 3.4e38) {
        LogError("SetMoney: %g is not an amount of money; the money stays as it is", amount);
        return 0;
    }
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "SetMoney", [&] { ::SetMoney(*data, static_cast<float>(amount)); });
    return 0;
}

int GetMoney(lua_State* L)
{
    const CPGameData* data = GetGameData();
    // Without game data the script still gets one result, 0.
    PushNumber(L, data ? data->money : 0.0);
    return 1;
}

// Pushes the eleven values in the order SetCarInfo reads them: three weapons, two equipment,
// bumper, engine, armour, super weapon, its count, mine.
int PushCarSetup(lua_State* L, const CarSetup CPGameData::*which, const char* function)
{
    CheckResultRoom(L, 11, function);
    // A default setup answers when there is no game data, so the script always gets eleven
    // results.
    static const CarSetup none;
    const CPGameData* data = GetGameData();
    const CarSetup& s = data ? data->*which : none;
    for (const std::string* name : {&s.weapons[0], &s.weapons[1], &s.weapons[2], &s.equipment[0], &s.equipment[1],
                                    &s.bumper, &s.engine, &s.armour, &s.superWeapon})
        PushText(L, *name);
    PushNumber(L, s.superWeaponCount);
    PushText(L, s.mine);
    return 11;
}

int GetCarInfo(lua_State* L) { return PushCarSetup(L, &CPGameData::editedSetup, "GetCarInfo"); }

// The setup the racer drives with, where GetCarInfo gives the one being edited in the shop.
int GetRealCarInfo(lua_State* L) { return PushCarSetup(L, &CPGameData::activeSetup, "GetRealCarInfo"); }

int SetCarInfo(lua_State* L)
{
    // Every text argument is checked before anything changes, so one bad name leaves the whole
    // setup as it was; argument 10 is the count, a number.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11})
        if (!ArgIsText(L, i)) {
            LogError("SetCarInfo: argument %d is not a part name; the setup stays as it is", i);
            return 0;
        } else if (ArgText(L, i).size() > kMostNameBytes) {
            LogError("SetCarInfo: argument %d \"%s\" is longer than a part name (%zu bytes); the setup stays as it is",
                     i, Excerpt(ArgText(L, i)).c_str(), kMostNameBytes);
            return 0;
        }
    // Read saturating, so a count beyond the int32 range ends at the nearest bound.
    const int32_t count = FloatToIntSaturated(ArgNumber(L, 10));
    CPGameData* data = GetGameData();
    if (!data)
        return 0;
    // The setup is built in full and handed over in a single SetCarSetup call.
    RunGuarded(L, "SetCarInfo", [&] {
        CarSetup s;
        s.weapons[0] = ArgText(L, 1);
        s.weapons[1] = ArgText(L, 2);
        s.weapons[2] = ArgText(L, 3);
        s.equipment[0] = ArgText(L, 4);
        s.equipment[1] = ArgText(L, 5);
        s.bumper = ArgText(L, 6);
        s.engine = ArgText(L, 7);
        s.armour = ArgText(L, 8);
        s.superWeapon = ArgText(L, 9);
        s.superWeaponCount = count;
        s.mine = ArgText(L, 11);
        data->SetCarSetup(s);
    });
    return 0;
}

int CommitCarSettings(lua_State* L)
{
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "CommitCarSettings", [&] { data->CommitCarSetup(); });
    return 0;
}

int AutoSetting(lua_State* L)
{
    // The purchase's true or false is dropped; the script gets no result either way.
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "AutoSetting", [&] { ::AutoSetting(*data); });
    return 0;
}

} // namespace

ScriptFunctionTable ShopScriptFunctions()
{
    // Static, so the table handed back stays valid after this call returns.
    static const PlacedScriptFunction functions[] = {
        {"GetCarInfo", GetCarInfo, {1, 55}},
        {"SetCarInfo", SetCarInfo, {1, 56}},
        {"SetMoney", SetMoney, {1, 57}},
        {"GetMoney", GetMoney, {1, 58}},
        {"CommitCarSettings", CommitCarSettings, {1, 71}},
        {"AutoSetting", AutoSetting, {1, 96}},
        {"GetRealCarInfo", GetRealCarInfo, {2, 31}},
    };
    return functions;
}

} // namespace GameScripts
