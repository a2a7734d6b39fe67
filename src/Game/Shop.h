#pragma once
// Money and the shop's purchase of a whole preset. Every change of money is announced to the script "gamemenu"
// as "change_money" with the amount in "%.2f", so that the money display follows.

#include "Core/GameData.h"

void SetMoney(CPGameData& data, float amount);
/// Sells the edited car's parts at their price and buys the dearest preset up to the current mission's that the
/// budget pays for; false, with nothing changed, when none qualifies.
bool AutoSetting(CPGameData& data);
