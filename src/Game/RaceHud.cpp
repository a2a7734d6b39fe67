/*
 * Turns a racer's state into what the race screen shows. HudRacerOf copies the racer fields the
 * display needs into a HudRacer. The update functions then set text, show or hide named elements
 * and move icons on an InterfaceScreen, and HudUpdateTime and HudUpdateRacer end by calling
 * UpdateBuffers. HudUpdateRacer first hides every weapon, mine and slot element and then shows
 * only those the setup and racer state call for, so nothing stays lit from an earlier weapon.
 * Floats become ints through saturating conversions.
 */
#include "Game/RaceHud.h"

#include "Core/TextNumbers.h"
#include "Interface/Screen.h"
#include "Scene/RenderObject.h"
#include "Vehicles/RacerObject.h"

#include <cmath>
#include <cstdio>

namespace {

// Every weapon icon name. Each is hidden together with its _off variant before the current icons
// are shown.
const char* const kWeapons[] = {"lgun",  "lgun2x",      "gauss",  "shotgun", "mgun",        "mgun2x",
                                "hmgun", "rlauncher",   "ssrlauncher", "plasma", "firethrower", "autoshotgun"};
const char* const kMines[] = {"contact", "emcontact", "timer", "nocontact", "emnocontact", "cassette"};
// All part elements, which HudInitParts hides before showing the setup's own.
const char* const kParts[] = {"krest", "steel", "steelfibre", "titan", "energy", "engine1", "engine2", "engine3",
                              "analyzer", "repair", "laser", "bullets", "firerate", "damage", "regeneration",
                              "analyzer2", "repair2", "laser2", "bullets2", "firerate2", "damage2",
                              "regeneration2", "noequipment1", "noequipment2"};

std::string Format(const char* format, int32_t value)
{
    char text[32]; // any int32 in any of the HUD's formats
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Segment i of a bar is lit when i <= lit.
void ShowBar(InterfaceScreen& screen, const char* format, int32_t segments, int32_t lit)
{
    // Elements are numbered from 1. For example, 12 segments with lit 5 shows overheat1 to
    // overheat5 and hides 6 to 12. A lit value of 0 or less hides all of them.
    for (int32_t i = 1; i <= segments; ++i)
        screen.ShowElement(Format(format, i), i <= lit);
}

} // namespace

HudRacer HudRacerOf(const RacerObject& racer)
{
    HudRacer hud;
    hud.health = racer.m_health;
    hud.engineTemperature = racer.m_engineTemperature;
    hud.currentWeapon = racer.m_weaponSlot;
    for (int i = 0; i < 3; ++i)
        hud.ammunition[i] = racer.m_ammunition[i];
    hud.fireKind = racer.m_fireKind;
    hud.mineAvailable = racer.m_minesAvailable;
    hud.mineName = racer.m_mineRecord.name;
    hud.mineCount = racer.m_mineRecord.count;
    hud.mineCountFactor = racer.m_mineDisplayFactor;
    return hud;
}

std::string HudTimeText(float seconds)
{
    const int32_t minutes = FloatToIntSaturated(seconds * 0.016666668f);
    // The remainder is taken in double, so the seconds are not skewed by float rounding of minutes
    // times 60.
    const int32_t rest = FloatToIntSaturated(static_cast<double>(seconds) - static_cast<double>(minutes) * 60.0);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d", minutes, rest);
    return text;
}

int32_t HudRound(float value)
{
    const int32_t whole = FloatToIntSaturated(value);
    // Adds one when the part above the converted value is at least 0.5. SaturatingAdd keeps that
    // step from overflowing at the int32 maximum.
    return value - static_cast<float>(whole) >= 0.5f ? SaturatingAdd(whole, 1) : whole;
}

float HudAmmoLeft(const HudRacer& racer)
{
    // Only weapon slots 0 to 2 hold ammunition. Any other slot, for example -1, reads as empty.
    if (racer.currentWeapon < 0 || racer.currentWeapon > 2)
        return 0;
    return racer.ammunition[racer.currentWeapon];
}

const char* HudCursorForFireKind(FireKind fireKind)
{
    switch (fireKind) {
    case FireKind::Gun: case FireKind::TwinGun: case FireKind::HeavyGun: case FireKind::Shotgun: return "bullet";
    case FireKind::SmallRocket: case FireKind::Rocket: return "rocket";
    case FireKind::Plasma: case FireKind::Gauss: return "plazma";
    case FireKind::Flamethrower: return "shotgun";
    // Fire kinds not listed give null, and HudUpdateRacer then keeps the current cursor.
    default: return nullptr;
    }
}

void HudUpdateTime(InterfaceScreen& screen, float timeLeft, float engineTemperature, int32_t kills)
{
    screen.SetTextByName("time", HudTimeText(timeLeft));
    // Temperature is read as a fraction of 12 segments. For example, 0.5 gives 6 lit.
    ShowBar(screen, "overheat%d", 12, HudRound(engineTemperature * 12.0f));
    screen.SetTextByName("kills", Format("%05d", kills));
    screen.UpdateBuffers();
}

void HudInitParts(InterfaceScreen& screen, const CarSetup& setup)
{
    for (const char* name : kParts)
        screen.ShowElement(name, false);
    // No armour shows the krest element. The engine element appears only when one is set.
    screen.ShowElement(setup.armour.empty() ? "krest" : setup.armour, true);
    if (!setup.engine.empty())
        screen.ShowElement(setup.engine, true);
    screen.ShowElement(setup.equipment[0].empty() ? "noequipment1" : setup.equipment[0], true);
    // The second equipment slot shows its name with a 2 suffix, so repair becomes repair2, one of
    // the names in kParts.
    screen.ShowElement(setup.equipment[1].empty() ? std::string("noequipment2") : setup.equipment[1] + "2", true);
}

void HudUpdateRacer(InterfaceScreen& screen, const CarSetup& setup, const HudRacer& racer)
{
    for (const char* name : kWeapons) {
        screen.ShowElement(name, false);
        screen.ShowElement(std::string(name) + "_off", false);
    }
    for (const char* name : kMines)
        screen.ShowElement(name, false);
    for (const char* name : {"no_mina", "mines", "slot1", "slot2", "slot3", "nosuper1", "nosuper2", "nosuper3",
                             "super1", "super2", "super3"})
        screen.ShowElement(name, false);

    // For example, a superWeaponCount of 2 shows super1 and super2, plus nosuper3.
    for (int32_t i = 1; i <= 3; ++i)
        screen.ShowElement(Format(i <= setup.superWeaponCount ? "super%d" : "nosuper%d", i), true);

    screen.SetTextByName("life", Format("%03d", FloatToIntSaturated(racer.health)));

    for (int32_t k = 0; k < 3; ++k) {
        const std::string slot = Format("slot%d", k + 1);
        const std::string& weapon = setup.weapons[k];
        // An empty weapon slot shows the bare slot element.
        if (weapon.empty()) {
            screen.ShowElement(slot, true);
            continue;
        }
        // The selected slot shows the weapon's own icon and the other slots its _off icon. Each
        // icon is moved onto its slot's position when that position can be read.
        const std::string icon = racer.currentWeapon == k ? weapon : weapon + "_off";
        float x = 0, y = 0;
        if (screen.GetElementPosition(slot, x, y))
            screen.SetElementPosition(icon, x, y);
        screen.ShowElement(icon, true);
    }

    if (racer.mineAvailable) {
        screen.ShowElement("mines", true);
        // The shown count is the mine count times the factor, computed in double. For example, 3
        // mines with a factor of 2 shows 06.
        const double shown = static_cast<double>(racer.mineCount) * static_cast<double>(racer.mineCountFactor);
        screen.SetTextByName("mines", Format("%02d", FloatToIntSaturated(shown)));
        float x = 0, y = 0;
        if (screen.GetElementPosition("no_mina", x, y))
            screen.SetElementPosition(racer.mineName, x, y);
        screen.ShowElement(racer.mineName, true);
        screen.ShowElement("mines", true);
    } else {
        screen.ShowElement("no_mina", true);
        screen.SetTextByName("mines", "00");
    }

    // Ammunition is read as a fraction over 17 segments. For example, 0.5 gives 8.5, which rounds
    // to 9 lit.
    ShowBar(screen, "bullet%d", 17, HudRound(HudAmmoLeft(racer) * 17.0f));

    if (const char* cursor = HudCursorForFireKind(racer.fireKind))
        screen.SelectCursor(cursor);
    screen.UpdateBuffers();
}

void HudUpdateScore(InterfaceScreen& screen, double score)
{
    // The score is shown as five digits with leading zeros.
    screen.SetTextByName("score", Format("%05d", FloatToIntSaturated(score)));
}
