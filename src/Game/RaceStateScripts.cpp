// Scripts read and set the campaign's and the race's state: mission, races passed, points, kills, mana and
// abilities, laps and their times, the race flags, and the best-time tables.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/TextNumbers.h"
#include "Core/Timer.h"
#include "Game/GameDataFiles.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Game/TimeSplit.h"
#include "Level/Level.h"
#include "Script/ScriptArgs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

/// An integer of the game data that scripts read; 0 without game data.
int GetInt(lua_State* L, int32_t CPGameData::*field)
{
    // Reads through a member pointer, so one helper serves every plain integer field; scripts get
    // one number, 0 when no game data exists.
    const CPGameData* data = GetGameData();
    PushNumber(L, data ? data->*field : 0);
    return 1;
}

/// An integer of the game data that scripts set: the first argument, truncated and saturated.
int SetInt(lua_State* L, int32_t CPGameData::*field)
{
    const int32_t value = FloatToIntSaturated(ArgNumber(L, 1));
    if (CPGameData* data = GetGameData())
        data->*field = value;
    return 0;
}

// Pushes minutes, seconds and hundredths in that order; 75.5 seconds gives 1, 15 and 50, as
// SplitTime takes whole seconds and hundredths first and minutes from 60 seconds on.
int PushSplit(lua_State* L, float seconds)
{
    const GameScripts::TimeSplit split = GameScripts::SplitTime(seconds);
    PushNumber(L, split.minutes);
    PushNumber(L, split.seconds);
    PushNumber(L, split.hundredths);
    return 3;
}

/// A lap's entry of the lap list, from 1; 0 for a lap the list does not hold.
float LapEntry(const LapRecord& laps, int64_t lap)
{
    // Lap 1 reads index 0; lap 0, a negative lap or one past the list's end reads 0 instead of
    // indexing out of range.
    if (lap < 1 || lap > static_cast<int64_t>(laps.lapTimes.size()))
        return 0.0f;
    return laps.lapTimes[static_cast<size_t>(lap - 1)];
}

// Compares minutes, then seconds, then hundredths; equal splits are not faster, so a tie keeps the
// best already held.
bool Faster(const GameScripts::TimeSplit& a, const GameScripts::TimeSplit& b)
{
    if (a.minutes != b.minutes)
        return a.minutes < b.minutes;
    if (a.seconds != b.seconds)
        return a.seconds < b.seconds;
    return a.hundredths < b.hundredths;
}

} // namespace

namespace GameScripts {
namespace {

// Each pair below binds one integer field of the game data to GetInt and SetInt.
int GetCurrentMission(lua_State* L) { return GetInt(L, &CPGameData::currentMission); }
int SetCurrentMission(lua_State* L) { return SetInt(L, &CPGameData::currentMission); }
int GetNumRacesPassed(lua_State* L) { return GetInt(L, &CPGameData::racesPassed); }
int SetNumRacesPassed(lua_State* L) { return SetInt(L, &CPGameData::racesPassed); }
int GetPoints(lua_State* L) { return GetInt(L, &CPGameData::points); }
int SetPoints(lua_State* L) { return SetInt(L, &CPGameData::points); }
int SetKills(lua_State* L) { return SetInt(L, &CPGameData::kills); }
int GetPlayerMana(lua_State* L) { return GetInt(L, &CPGameData::mana); }
int SetPlayerMana(lua_State* L) { return SetInt(L, &CPGameData::mana); }
int SetMaxAbilityCount(lua_State* L) { return SetInt(L, &CPGameData::maxAbilityCount); }
int GetRoundsNumber(lua_State* L) { return GetInt(L, &CPGameData::lapCount); }
int SetNumRounds(lua_State* L) { return SetInt(L, &CPGameData::lapCount); }

int GetCurrentRound(lua_State* L)
{
    const CPGameData* data = GetGameData();
    // The lap comes from the lap record, not from lapCount, which GetRoundsNumber reads.
    PushNumber(L, data ? data->lapRecord.currentLap : 0);
    return 1;
}

int GetAICount(lua_State* L)
{
    // Counts the level's race cars; a level that is missing or not loaded counts 0.
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    PushNumber(L, level ? static_cast<double>(level->raceCars.size()) : 0);
    return 1;
}

int ActivateAbilities(lua_State* L)
{
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    // Without a focus racer the script gets no results at all, not zeros.
    if (!racer)
        return 0;
    const CPGameData* data = GetGameData();
    // Two results: the racer's abilities, then the game data's maximum, which is 0 without game
    // data.
    PushNumber(L, racer->m_abilities);
    PushNumber(L, data ? data->maxAbilityCount : 0);
    return 2;
}

int SetAbilitiesCount(lua_State* L)
{
    const int32_t count = FloatToIntSaturated(ArgNumber(L, 1));
    if (RacerObject* racer = FocusRacer(LevelUse::Loaded))
        racer->m_abilities = count;
    return 0;
}

int GetTime(lua_State* L)
{
    const CPGameData* data = GetGameData();
    if (!data)
        return PushSplit(L, 0.0f);
    // Race clock less the current lap's entry; a current lap outside the list reads 0 there, so
    // the whole clock is split. With a clock of 95.3 and an entry of 60, the rest of about 35.3
    // seconds is pushed as 0 minutes, 35 seconds and its hundredths.
    return PushSplit(L, data->raceClock - LapEntry(data->lapRecord, data->lapRecord.currentLap));
}

// The fastest lap finished so far (a finished lap's entry holds its time); zeros before the first one ends.
int GetTimeBest(lua_State* L)
{
    const CPGameData* data = GetGameData();
    if (!data)
        return PushSplit(L, 0.0f);
    const LapRecord& laps = data->lapRecord;
    bool found = false;
    float best = 0.0f;
    // Only laps before the current one and inside the list count; with current lap 3 and entries
    // 42.1 and 40.7, laps 1 and 2 are compared and 40.7 is pushed. A current lap of 1 or less runs
    // no pass and pushes zeros.
    for (int64_t lap = 1; lap < laps.currentLap && lap <= static_cast<int64_t>(laps.lapTimes.size()); ++lap) {
        const float time = LapEntry(laps, lap);
        // The first lap seen sets the best whatever its value; later ones replace it only when
        // strictly smaller.
        if (!found || time < best)
            best = time;
        found = true;
    }
    return PushSplit(L, best);
}

int UpdateRoundsTime(lua_State* L)
{
    constexpr int kLaps = 10;
    const CPGameData* data = GetGameData();
    // The result room is checked before the table is built.
    CheckResultRoom(L, 4, "UpdateRoundsTime");
    std::vector<ScriptValue> laps;
    RunGuarded(L, "UpdateRoundsTime", [&] {
        // Always ten laps of four values each: minutes, seconds, hundredths and whether the
        // current lap has reached that lap. With current lap 2, laps 1 and 2 are flagged; a lap
        // past the list's end reads 0:0:0.
        for (int lap = 1; lap <= kLaps; ++lap) {
            const TimeSplit split = SplitTime(data ? LapEntry(data->lapRecord, lap) : 0.0f);
            laps.insert(laps.end(), {static_cast<double>(split.minutes), static_cast<double>(split.seconds),
                                     static_cast<double>(split.hundredths),
                                     data && data->lapRecord.currentLap >= lap});
        }
    });
    // The count is 40 even without game data, when every lap reads zeros and false.
    PushNumber(L, 4 * kLaps);
    PushValueTable(L, laps);
    return 2;
}

int SetRoundTime(lua_State* L)
{
    const double t = ArgNumber(L, 1);
    CPGameData* data = GetGameData();
    // A non-finite time changes neither field.
    if (!data || !FiniteArgs("SetRoundTime", {t}))
        return 0;
    // The round time and the race clock start from the same value.
    data->roundTime = static_cast<float>(t);
    data->raceClock = static_cast<float>(t);
    return 0;
}

int GetRoundTime(lua_State* L)
{
    const CPGameData* data = GetGameData();
    PushNumber(L, data ? data->roundTime : 0.0f);
    return 1;
}

int GetCheckpointTime(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    // A level that is missing or not loaded reads as 0, split as zeros.
    return PushSplit(L, level ? level->checkpointTimer : 0.0f);
}

int GetFullTime(lua_State* L)
{
    // Read from the global timer with no level or game data check.
    PushNumber(L, g_totalTime);
    return 1;
}

int ClearLevelTimers(lua_State*)
{
    // Clears only when both game data and a loaded level exist.
    if (CPGameData* data = GetGameData(); data && CurrentLevel(LevelUse::Loaded))
        data->ClearLevelTimer();
    return 0;
}

int SetPlaceToFinish(lua_State* L)
{
    const int32_t place = FloatToIntSaturated(ArgNumber(L, 1));
    if (CPLevel* level = CurrentLevel(LevelUse::Loaded))
        level->placeToFinish = place;
    return 0;
}

int SetUpdateTime(lua_State* L)
{
    // Sets the level's raceStarted flag, which IsRaceStarted reads back.
    if (CPLevel* level = CurrentLevel(LevelUse::Loaded))
        level->raceStarted = ArgFlag(L, 1);
    return 0;
}

int IsRaceStarted(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    // Without a loaded level the script gets no result, which it reads as nil rather than false.
    if (!level)
        return 0;
    PushFlag(L, level->raceStarted);
    return 1;
}

int SetReversed(lua_State* L)
{
    if (CPLevel* level = CurrentLevel(LevelUse::Loaded))
        level->reversed = ArgFlag(L, 1);
    return 0;
}

int SetLevelStarted(lua_State* L)
{
    if (CPGameData* data = GetGameData())
        data->levelStarted = ArgFlag(L, 1);
    return 0;
}

int IsLevelStarted(lua_State* L)
{
    const CPGameData* data = GetGameData();
    PushFlag(L, data && data->levelStarted);
    return 1;
}

int SetPlayerType(lua_State* L)
{
    // A true flag stores 10, any other stores 9.
    if (CPGameData* data = GetGameData())
        data->playerType = ArgFlag(L, 1) ? 10 : 9;
    return 0;
}

int ClearGameData(lua_State*)
{
    if (CPGameData* data = GetGameData())
        data->ClearGameData();
    return 0;
}

int GetRecords(lua_State* L)
{
    // Tables are numbered from 1; a level outside 1 to kRecordLevels, or no game data, pushes an
    // empty table.
    const int32_t level = FloatToIntSaturated(ArgNumber(L, 1));
    const CPGameData* data = GetGameData();
    std::vector<std::vector<ScriptValue>> table;
    if (data && level >= 1 && level <= kRecordLevels) {
        RunGuarded(L, "GetRecords", [&] {
            for (const RecordEntry& entry : data->records[static_cast<size_t>(level - 1)]) {
                // An empty name keeps its row as two empty strings, so rows keep their places in
                // the table.
                if (entry.name.empty()) {
                    table.push_back({std::string(), std::string()});
                    continue;
                }
                char time[48];
                // Each part is printed with at least two digits, so 1, 5 and 7 give "01:05:07".
                std::snprintf(time, sizeof time, "%02d:%02d:%02d", entry.minutes, entry.seconds, entry.hundredths);
                table.push_back({entry.name, std::string(time)});
            }
        });
    }
    PushRecordTable(L, table);
    return 1;
}

// The player's best lap of the race enters the level's table when it earns a place there.
int CheckPlayerRecords(lua_State* L)
{
    const int32_t level = FloatToIntSaturated(ArgNumber(L, 1));
    CPGameData* data = GetGameData();
    bool entered = false;
    if (data && level >= 1 && level <= kRecordLevels) {
        const LapRecord& laps = data->lapRecord;
        // The best starts from lap 1's entry, 0 when the list is empty, and laps 2 up to lapCount
        // that the list holds may replace it.
        TimeSplit best = SplitTime(LapEntry(laps, 1));
        for (int64_t lap = 2; lap <= data->lapCount && lap <= static_cast<int64_t>(laps.lapTimes.size()); ++lap) {
            const TimeSplit split = SplitTime(LapEntry(laps, lap));
            // Compared on the splits, not the raw floats, so two laps equal to the hundredth tie
            // and the earlier one stays.
            if (Faster(split, best))
                best = split;
        }
        RunGuarded(L, "CheckPlayerRecords", [&] {
            RecordEntry entry;
            entry.name = data->profileName;
            entry.minutes = best.minutes;
            entry.seconds = best.seconds;
            entry.hundredths = best.hundredths;
            // The game data decides whether the entry earns a place; its answer is the script's
            // result, false when the level is out of range.
            entered = data->CheckPlayerRecords(level, entry);
        });
    }
    PushFlag(L, entered);
    return 1;
}

int SaveScore(lua_State*)
{
    const CPGameData* data = GetGameData();
    // A failed write is only logged; the script gets no result and the times stay in memory.
    if (data && Failed(SaveScores(*data)))
        LogError("SaveScore: Data\\scores.dat could not be written; the best times are kept for this run only");
    return 0;
}

} // namespace

ScriptFunctionTable RaceStateScriptFunctions()
{
    // GetCurrentRace and SetCurrentRace share the mission functions, so they read and write the
    // same field as GetCurrentMission and SetCurrentMission.
    static const PlacedScriptFunction functions[] = {
        {"SetKills", SetKills, {1, 10}},
        {"GetAICount", GetAICount, {1, 11}},
        {"GetCurrentMission", GetCurrentMission, {1, 89}},
        {"SetCurrentMission", SetCurrentMission, {1, 90}},
        {"ActivateAbilities", ActivateAbilities, {1, 102}},
        {"GetRoundsNumber", GetRoundsNumber, {1, 107}},
        {"GetCurrentRound", GetCurrentRound, {1, 108}},
        {"SetNumRounds", SetNumRounds, {1, 109}},
        {"UpdateRoundsTime", UpdateRoundsTime, {1, 114}},
        {"GetTime", GetTime, {1, 115}},
        {"SetAbilitiesCount", SetAbilitiesCount, {1, 154}},
        {"ClearLevelTimers", ClearLevelTimers, {1, 164}},
        {"SetUpdateTime", SetUpdateTime, {1, 165}},
        {"SetPlayerType", SetPlayerType, {1, 166}},
        {"GetNumRacesPassed", GetNumRacesPassed, {1, 167}},
        {"SetNumRacesPassed", SetNumRacesPassed, {1, 168}},
        {"ClearGameData", ClearGameData, {1, 169}},
        {"GetRecords", GetRecords, {1, 170}},
        {"GetCurrentRace", GetCurrentMission, {1, 171}},
        {"SetCurrentRace", SetCurrentMission, {1, 172}},
        {"CheckPlayerRecords", CheckPlayerRecords, {1, 173}},
        {"SaveScore", SaveScore, {1, 174}},
        {"SetRoundTime", SetRoundTime, {1, 175}},
        {"GetRoundTime", GetRoundTime, {1, 176}},
        {"SetMaxAbilityCount", SetMaxAbilityCount, {1, 180}},
        {"GetPlayerMana", GetPlayerMana, {1, 181}},
        {"SetPlayerMana", SetPlayerMana, {1, 182}},
        {"SetLevelStarted", SetLevelStarted, {1, 186}},
        {"GetFullTime", GetFullTime, {1, 189}},
        {"IsRaceStarted", IsRaceStarted, {1, 197}},
        {"SetReversed", SetReversed, {1, 213}},
        {"IsLevelStarted", IsLevelStarted, {1, 214}},
        {"SetPlaceToFinish", SetPlaceToFinish, {1, 215}},
        {"GetTimeBest", GetTimeBest, {1, 216}},
        {"GetCheckpointTime", GetCheckpointTime, {1, 217}},
        {"GetPoints", GetPoints, {1, 218}},
        {"SetPoints", SetPoints, {1, 219}},
    };
    return functions;
}

} // namespace GameScripts
