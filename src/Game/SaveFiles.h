#pragma once
// The six profile slots, Data\Saves\save0.sav to save5.sav: profile name, car name, the local time of the write,
// races passed and points. Only those six names are ever read or written; a file that is missing, empty or
// malformed is a free slot.

#include "Base/Result.h"
#include "Core/GameData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int kSaveSlots = 6;

/// Local time as a save stores it: year, month 1-12, weekday (Sunday 0), day, hour, minute, second, ms.
struct SaveTime {
    uint16_t year = 0, month = 0, weekday = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

struct SaveRecord {
    std::string profileName;
    std::string carName;
    SaveTime time;
    int32_t racesPassed = 0;
    int32_t points = 0;
};

/// The clock saves are stamped with; an empty one restores the system's local time (tests inject their own).
void SetSaveClock(std::function<SaveTime()> clock);

/// The slot of a save file name: "save0.sav" to "save5.sav" in any case; nothing for any other name.
std::optional<int> SaveSlotOfName(std::string_view name);

std::vector<uint8_t> SaveBytes(const SaveRecord& record);
/// The record of a slot; nothing for a free slot (a malformed file is logged).
std::optional<SaveRecord> ReadSave(int slot);
/// Writes the profile into a slot (its folder made when missing), stamped with the clock.
HRESULT WriteSave(int slot, const CPGameData& data);
/// Leaves an empty file in the slot.
HRESULT ClearSave(int slot);

/// Writes the profile to its slot, choosing one while `saveSlot` is -1; a slot that cannot be written is passed
/// over for a free one, never for one that holds a profile. False, with `saveSlot` as it was and an error logged,
/// when no slot keeps the profile.
bool SaveGame(CPGameData& data);
/// Reads a slot's profile; a free slot or a name outside the six changes nothing.
void LoadGame(CPGameData& data, std::string_view name);
void DeleteSave(std::string_view name);
/// The profile names of slots 0 to 5, "" for a free slot.
std::array<std::string, kSaveSlots> GetSaves();
/// Takes the car and stores the profile as SaveGame does.
bool NewPlayer(CPGameData& data, const std::string& carName);
/// A new name starts a new profile: no slot, mission 1, no points.
void SetProfileName(CPGameData& data, const std::string& name);
