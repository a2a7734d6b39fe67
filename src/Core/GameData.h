#pragma once
// CPGameData: what the game remembers between screens and races, as plain fields that every subsystem reads and
// writes directly. The fields here are those the racers and their cars use; the level, the race rules, the
// computer cars and the game's files add theirs. One instance exists while the program runs (GetGameData()).

#include "Core/GameObject.h"
#include "Core/Object.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

/// A bonus the player holds: the pickup's object and its kind.
struct BonusEntry {
    CountedPtr<CPGameObject> object;
    int32_t kind = 0;
};

/// A car's parts by catalogue name; an empty name means no part in that place.
struct CarSetup {
    std::string weapons[3];
    std::string equipment[2];
    std::string bumper;
    std::string engine;
    std::string armour;
    std::string superWeapon;
    int32_t superWeaponCount = 0;
    std::string mine;
};

/// A weapon of the catalogue: its parameters in the catalogue's order (the weapons say what each one means).
struct WeaponRecord {
    std::string name;
    int32_t price = 0;
    int32_t number2 = 0;
    float number3 = 0;
    int32_t number4 = 0;
    float number5 = 0;
    float number6 = 0;
    int32_t number7 = 0;
    float number8 = 0;
    float number9 = 0;
    std::string descriptionKey;
    int32_t number10 = 0;
    int32_t number11 = 0;
    int32_t number12 = 0;
    int32_t firstMission = 0;
};

class CPGameData {
public:
    /// Stores itself as the singleton.
    CPGameData();
    /// Releases the bonus objects and clears the singleton.
    virtual ~CPGameData();
    CPGameData(const CPGameData&) = delete;
    CPGameData& operator=(const CPGameData&) = delete;

    std::list<BonusEntry> bonusList;
    std::unordered_map<std::string, WeaponRecord> weapons{100};
    CarSetup activeSetup;
    /// Localized texts of Data\strings.txt by key; a missing key reads as an empty text.
    std::unordered_map<std::string, std::string> texts{100};
    /// Multiplies every damage a racer takes; 1 until the coefficient file sets it.
    float damageFactor = 1.0f;
    int32_t maxAbilityCount = 0;
    bool levelStarted = false;

    /// The text under `key`, empty when there is none.
    std::string Text(const std::string& key) const;
};

/// The game data, or null when none exists.
CPGameData* GetGameData();
