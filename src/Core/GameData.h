#pragma once
// CPGameData: what the game remembers between screens and races, as plain fields that every subsystem reads and
// writes directly. The fields here are those the racers and their cars use; the level, the race rules, the
// computer cars and the game's files add theirs. One instance exists while the program runs (GetGameData()).

#include "Base/ScopedRegistration.h"
#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Core/Object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

/// A bonus the player holds: the pickup's object and its kind.
struct BonusEntry {
    CountedPtr<CPGameObject> object;
    int32_t kind = 0;
};

/// The longest name the game data takes from a script: a profile's, a car's or a part's. Such names are shown on
/// screens and written into the save slots, whose files the game reads back only up to their kind's limit; a
/// script that hands a longer one is refused, so what the game keeps of names stays a few kilobytes.
constexpr size_t kMostNameBytes = 256;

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

// Catalogue records hold their fields in the catalogue file's order. A number named scriptValueN only goes to the
// scripts (the shop's Info functions return every number in record order); N is its place in the record, the
// price being 1. The reserved numbers are part of the file's layout and read by nothing.

/// A weapon of the catalogue.
struct WeaponRecord {
    std::string name;
    int32_t price = 0;
    /// Rounds a shot takes from the load; the shotgun fires each of them as a pellet.
    int32_t roundsPerShot = 0;
    float scriptValue3 = 0;
    int32_t scriptValue4 = 0;
    /// The speed handed to the shot pool for every shot; the flamethrower's damage per tick.
    float shotSpeed = 0;
    float scriptValue6 = 0;
    /// Rounds in a full load: a shot costs roundsPerShot / roundsPerLoad of the ammunition.
    int32_t roundsPerLoad = 0;
    /// After a shot the weapon waits 1 / shotsPerSecond before the next.
    float shotsPerSecond = 0;
    float scriptValue9 = 0;
    std::string descriptionKey;
    int32_t scriptValue10 = 0;
    int32_t reserved11 = 0;
    int32_t reserved12 = 0;
    int32_t firstMission = 0;
};

/// A mine of the catalogue.
struct MineRecord {
    std::string name;
    int32_t price = 0;
    int32_t scriptValue2 = 0;
    float scriptValue3 = 0;
    /// The strength the mine scripts give a laid mine.
    float power = 0;
    /// Mines in a load: the racer counts it down as it drops them, and the HUD shows it.
    int32_t count = 0;
    float scriptValue6 = 0;
    float scriptValue7 = 0;
    float scriptValue8 = 0;
    std::string descriptionKey;
    int32_t scriptValue9 = 0;
    int32_t reserved10 = 0;
    int32_t reserved11 = 0;
    int32_t firstMission = 0;
};

struct SuperWeaponRecord {
    std::string name;
    int32_t price = 0;
    std::string descriptionKey;
    int32_t scriptValue2 = 0;
    int32_t reserved3 = 0;
    int32_t reserved4 = 0;
    int32_t firstMission = 0;
};

/// A bumper, a piece of equipment or an armour.
struct PartRecord {
    std::string name;
    int32_t price = 0;
    float scriptValue2 = 0;
    std::string descriptionKey;
    int32_t scriptValue3 = 0;
    int32_t reserved4 = 0;
    int32_t reserved5 = 0;
    int32_t firstMission = 0;
};

struct EngineRecord {
    std::string name;
    int32_t price = 0;
    float scriptValue2 = 0, scriptValue3 = 0, scriptValue4 = 0;
    /// Engine temperature (0 to 1) gained per second of throttle, and lost per second without it.
    float heatRate = 0, coolRate = 0;
    std::string descriptionKey;
    int32_t scriptValue7 = 0;
    int32_t reserved8 = 0;
    int32_t reserved9 = 0;
    int32_t firstMission = 0;
};

/// One kind of part: records by name, and the same records in shop order.
template <class Record>
struct Catalogue {
    std::unordered_map<std::string, Record> byName{100};
    std::vector<Record> list;

    const Record* Find(const std::string& name) const
    {
        const auto found = byName.find(name);
        return found == byName.end() ? nullptr : &found->second;
    }
    /// A name met again replaces its record in place, keeping the first place in the list.
    void Add(const Record& record)
    {
        if (byName.count(record.name)) {
            for (Record& old : list)
                if (old.name == record.name)
                    old = record;
        } else {
            list.push_back(record);
        }
        byName[record.name] = record;
    }
    void Clear()
    {
        byName.clear();
        list.clear();
    }
};

/// A name picked by a draw from 0 to 99 that falls in [from, to).
struct WeightedChoice {
    std::string name;
    int32_t from = 0;
    int32_t to = 0;
};

struct CheckpointRecord {
    float value = 0;
    int32_t param1 = 0, param2 = 0, param3 = 0;
    std::vector<WeightedChoice> enemyChoices;
    int32_t bonusChance = 0; ///< percent
    std::vector<WeightedChoice> bonusChoices;
};

struct EnemySourceRecord {
    Vector3 position;
    bool spawnFlag = false;
    float value = 0;
    std::vector<WeightedChoice> enemyChoices;
};

/// A best time: compared by minutes, then seconds, then hundredths.
struct RecordEntry {
    std::string name;
    int32_t minutes = 999;
    int32_t seconds = 0;
    int32_t hundredths = 0;
};

struct LapRecord {
    int32_t currentLap = 1;
    std::vector<float> lapTimes = std::vector<float>(20, 0.0f);
    int32_t pathProgress = -1; ///< in path nodes
};

/// An enemy kind as the race scripts read it (GetEnemyData): two numbers and three texts that only they use.
struct EnemyTypeRecord {
    float scriptValue1 = 0;
    float scriptValue2 = 0;
    std::string text1, text2, text3;
};

constexpr int kRecordLevels = 6;
constexpr int kRecordsPerLevel = 7;

class CPGameData {
public:
    /// Stores itself as the singleton.
    CPGameData();
    /// Releases the bonus objects and clears the singleton.
    virtual ~CPGameData();
    CPGameData(const CPGameData&) = delete;
    CPGameData& operator=(const CPGameData&) = delete;

    float raceClock = 0;
    int32_t levelTransportCount = 0;
    std::list<BonusEntry> bonusList;
    std::vector<std::vector<RecordEntry>> records =
        std::vector<std::vector<RecordEntry>>(kRecordLevels, std::vector<RecordEntry>(kRecordsPerLevel));
    std::unordered_map<std::string, WeaponRecord> weapons{100};
    std::vector<WeaponRecord> weaponList;
    Catalogue<MineRecord> mines;
    Catalogue<SuperWeaponRecord> superWeapons;
    Catalogue<PartRecord> bumpers;
    Catalogue<PartRecord> equipment;
    Catalogue<PartRecord> armour;
    Catalogue<EngineRecord> engines;
    CarSetup editedSetup;
    CarSetup activeSetup;
    float money = 0;
    std::vector<CheckpointRecord> checkpoints;
    std::unordered_map<std::string, std::vector<EnemySourceRecord>> enemySources{100};
    /// Localized texts of Data\strings.txt by key; a missing key reads as an empty text.
    std::unordered_map<std::string, std::string> texts{100};
    int32_t currentMission = 1;
    std::vector<CarSetup> setupPresets;
    float bonusChanceFactor = 1.0f;
    /// Multiplies every damage a racer takes; 1 until the coefficient file sets it.
    float damageFactor = 1.0f;
    float timeFactor = 1.0f;
    int32_t kills = 0;
    bool easyMode = false;
    int32_t saveSlot = -1;
    int32_t racesPassed = 1;
    LapRecord lapRecord;
    std::string playerCarName;
    std::string profileName;
    std::unordered_map<std::string, Vector2> opponentPositions{100};
    std::unordered_map<std::string, LapRecord> raceParticipants{20};
    int32_t bonusCount = 0;
    int32_t lapCount = 0;
    int32_t playerType = 0;
    float roundTime = 0;
    float levelTimer = 0;
    int32_t maxAbilityCount = 0;
    int32_t mana = 0;
    bool levelStarted = false;
    int32_t points = 0;
    /// Enemy kinds by name, in the catalogue file's last section.
    std::unordered_map<std::string, EnemyTypeRecord> enemyTypes;

    /// The text under `key`, empty when there is none.
    std::string Text(const std::string& key) const;

    /// Adds a weapon to both the map and the shop list (a known name is replaced in place).
    void AddWeapon(const WeaponRecord& record);

    void ResetLapList();
    /// The race's state: laps, opponents, held bonuses (each object released once).
    void ClearGameData();
    void ClearLevelTimer() { levelTimer = 0; }
    /// Enters a time into the best-time list of `level` (1 to 6): false when it is slower than all seven or the
    /// level is outside that range.
    bool CheckPlayerRecords(int32_t level, const RecordEntry& entry);
    /// The setup's parts at catalogue prices, the super weapon once per unit; unknown names add 0.
    float CarSetupPrice(const CarSetup& setup) const;
    void SetCarSetup(const CarSetup& setup) { editedSetup = setup; }
    void CommitCarSetup() { activeSetup = editedSetup; }
    /// Whether the shop offers a part first offered in `firstMission` now.
    bool IsOffered(int32_t firstMission) const;

private:
    ScopedRegistration<CPGameData> m_registration; ///< last: set after the other members, cleared before
};

/// The game data, or null when none exists.
CPGameData* GetGameData();

/// The loaded level's source point of a name: false when it has none. The level sets it while it exists; without
/// one it is empty.
using SourcePointLookup = std::function<bool(const std::string& name, Vector3& position)>;
void SetSourcePointLookup(SourcePointLookup lookup);
const SourcePointLookup& GetSourcePointLookup();

/// The text for a key in the game data's table; empty without game data or for a missing key.
std::string GameText(const std::string& key);
