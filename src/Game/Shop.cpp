/*
 * Sets the money and announces it to the "gamemenu" script, and buys a preset automatically. The
 * edited setup's price is added back to the money to form the budget, then presets are tried from
 * the current mission's last one downward until one fits.
 */
#include "Game/Shop.h"

#include "Script/ScriptManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

void SetMoney(CPGameData& data, float amount)
{
    data.money = amount;
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(amount));
    SendToNamedScript("gamemenu", "change_money", text);
}

bool AutoSetting(CPGameData& data)
{
    const float budget = data.money + data.CarSetupPrice(data.editedSetup);
    // In 64 bits: any mission number the scripts can store gives an index, none overflows.
    const int64_t start = std::min<int64_t>(static_cast<int64_t>(data.currentMission) * 3 - 1,
                                            static_cast<int64_t>(data.setupPresets.size()) - 1);
    // Example: mission 2 starts at index 5 (2 * 3 - 1), capped at the last preset; mission 0
    // starts at -1 and buys nothing.
    for (int64_t i = start; i >= 0; --i) {
        const CarSetup& preset = data.setupPresets[static_cast<size_t>(i)];
        const float price = data.CarSetupPrice(preset);
        if (price <= budget) {
            data.SetCarSetup(preset);
            SetMoney(data, budget - price);
            return true;
        }
    }
    return false;
}
