#pragma once
// The race HUD: an interface screen whose layout names its windows and texts (part icons, weapon slots, mines,
// super-weapon charges, the ammunition and overheat bars, time, score, kills, life). These functions redraw it
// from plain values, so that the race only has to read its racer into a HudRacer. A name the layout lacks is that
// part of the display missing. Texts are formatted in the "C" locale; numbers saturate (NaN gives 0).

#include "Core/GameData.h"
#include "Vehicles/FireKind.h"

#include <cstdint>
#include <string>

class InterfaceScreen;
class RacerObject;

/// What the HUD shows of the player's racer.
struct HudRacer {
    float health = 0;
    float engineTemperature = 0; ///< 0 to 1
    int32_t currentWeapon = -1;  ///< -1 for none, else the weapon slot 0 to 2
    float ammunition[3] = {};    ///< left per weapon slot, 0 to 1
    FireKind fireKind = FireKind::Gun;
    bool mineAvailable = false;
    std::string mineName;        ///< the name of the mine's icon
    int32_t mineCount = 0;
    float mineCountFactor = 0;
};

/// The HUD's view of a racer: its mine count is its mine record's count, shown times its display factor.
HudRacer HudRacerOf(const RacerObject& racer);

/// "mm:ss" of a time in seconds.
std::string HudTimeText(float seconds);
/// Truncated toward zero, plus one when the rest is a half or more; saturating.
int32_t HudRound(float value);
/// The ammunition left of the current weapon; 0 without one (any index outside 0 to 2).
float HudAmmoLeft(const HudRacer& racer);
/// The cursor that shows the ammunition kind of a fire kind; null for a kind that changes nothing.
const char* HudCursorForFireKind(FireKind fireKind);

/// The time left, the overheat bar (12 segments) and the kills; then the screen's mesh is rebuilt.
void HudUpdateTime(InterfaceScreen& screen, float timeLeft, float engineTemperature, int32_t kills);
/// The armour, engine and equipment icons of the setup; no rebuild.
void HudInitParts(InterfaceScreen& screen, const CarSetup& setup);
/// Weapons on their slots, super-weapon charges, life, mines, the ammunition bar (17 segments) and cursor; then
/// the screen's mesh is rebuilt.
void HudUpdateRacer(InterfaceScreen& screen, const CarSetup& setup, const HudRacer& racer);
/// The score text, "%05d" of the number truncated.
void HudUpdateScore(InterfaceScreen& screen, double score);
