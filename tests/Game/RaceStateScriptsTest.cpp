// The race-state script functions: the campaign's numbers, laps and their times, the race flags and the
// best-time tables, with and without a level.

#include "RaceScriptFixture.h"

#include "Core/Timer.h"
#include "Game/GameDataFiles.h"
#include "Game/TimeSplit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Adds two helpers to the race fixture. Three turns three script results into one string that can
// be compared. SetLaps writes the lap record straight into the game data, so each case starts from
// a known list and a known current lap.
class RaceStateScripts : public RaceScriptTest {
protected:
    /// The three results of a chunk that assigns a, b, c, as "a,b,c".
    std::string Three(const std::string& call)
    {
        // The chunk must run without error. The three globals are then read back as text, so nil
        // shows as "nil" and a whole number shows without a fraction.
        EXPECT_EQ(Run("a, b, c = " + call), "");
        return Global("a") + "," + Global("b") + "," + Global("c");
    }
    void SetLaps(std::vector<float> times, int32_t current)
    {
        m_data->lapRecord.lapTimes = std::move(times);
        m_data->lapRecord.currentLap = current;
    }
};

} // namespace

// GetTime subtracts the lap entry at index current-1 from the clock set by SetRoundTime, then
// splits the result and truncates each part. 75.25 gives 1,15,25. 59.999 gives 0,59,99 because the
// hundredths are cut, not rounded. 100 minus the entry 40 is 60 s, which gives 1,0,0. 0.5 minus 2
// is -1.5, which truncates toward zero in each part to 0,-1,-50.
TEST_F(RaceStateScripts, TimesSplitIntoMinutesSecondsAndHundredths)
{
    struct Case {
        double clock;
        float entry;
        const char* shown;
    };
    const Case cases[] = {
        {75.25, 0, "1,15,25"}, {59.999, 0, "0,59,99"}, {120.5, 0, "2,0,50"}, {60, 0, "1,0,0"},
        {100, 40, "1,0,0"},    {3600, 0, "60,0,0"},    {0.5, 2, "0,-1,-50"},
    };
    for (const Case& c : cases) {
        // Every case resets a 20-entry list with current lap 2, so the entry at index 1 is the one
        // that is subtracted.
        SetLaps(std::vector<float>(20, 0.0f), 2);
        m_data->lapRecord.lapTimes[1] = c.entry;
        ASSERT_EQ(Run("SetRoundTime(" + std::to_string(c.clock) + ")"), "");
        EXPECT_EQ(Three("GetTime()"), c.shown) << c.clock << " - " << c.entry;
    }
    // The last case left 0.5 in roundTime, and GetRoundTime returns it unchanged.
    EXPECT_FLOAT_EQ(m_data->roundTime, 0.5f);
    EXPECT_EQ(Run("r = GetRoundTime()"), "");
    EXPECT_EQ(Global("r"), "0.5");

    // A lap the list does not hold reads as 0; a time no integer holds saturates.
    SetLaps({30}, 40);
    // Lap 40 points past the one-entry list, so nothing is subtracted and 75.25 splits as in the
    // first case.
    ASSERT_EQ(Run("SetRoundTime(75.25)"), "");
    EXPECT_EQ(Three("GetTime()"), "1,15,25");
    // 1e30 seconds is far more minutes than an int32 holds. The minutes saturate and stay large
    // and positive instead of wrapping.
    const GameScripts::TimeSplit huge = GameScripts::SplitTime(1e30f);
    EXPECT_GT(huge.minutes, 35000000);
    // A NaN time gives three parts that add up to zero.
    const GameScripts::TimeSplit nan = GameScripts::SplitTime(std::nanf(""));
    EXPECT_EQ(nan.minutes + nan.seconds + nan.hundredths, 0);

    LogCapture log;
    // SetRoundTime refuses NaN and infinity. The clock keeps 75.25 from the earlier call, and the
    // refusal is logged under the function's name.
    ASSERT_EQ(Run("SetRoundTime(0/0); SetRoundTime(1/0)"), "");
    EXPECT_FLOAT_EQ(m_data->raceClock, 75.25f);
    EXPECT_TRUE(log.Contains("SetRoundTime"));
}

// UpdateRoundsTime returns 40 and a table with 40 keys, four for each of ten laps. The four keys
// hold minutes, seconds, hundredths and, at every fourth index, a flag that is set once that lap
// has begun. With current lap 3 the flags read 1110000000. Lap 1 at 70 s shows 1:10:0 and lap 2 at
// 65.5 s shows 1:5:50.
TEST_F(RaceStateScripts, UpdateRoundsTimeListsTenLapsAndWhichHaveBegun)
{
    std::vector<float> laps(20, 0.0f);
    laps[0] = 70;
    laps[1] = 65.5f;
    SetLaps(laps, 3);
    ASSERT_EQ(Run("n, t = UpdateRoundsTime(); keys = 0; for _ in pairs(t) do keys = keys + 1 end;"
                  "flags = ''; for i = 4, 40, 4 do flags = flags .. (t[i] and '1' or '0') end;"
                  "first = t[1] .. ':' .. t[2] .. ':' .. t[3]; second = t[5] .. ':' .. t[6] .. ':' .. t[7]"),
              "");
    EXPECT_EQ(Global("n"), "40");
    EXPECT_EQ(Global("keys"), "40");
    EXPECT_EQ(Global("flags"), "1110000000");
    EXPECT_EQ(Global("first"), "1:10:0");
    EXPECT_EQ(Global("second"), "1:5:50");

    // A list shorter than ten laps gives zeros for the laps it lacks.
    SetLaps({12.25f}, 1);
    // With a single 12.25 s entry, lap 1 reads 12 seconds and 25 hundredths. The tenth lap's three
    // numbers are 0 because the list ends before it.
    ASSERT_EQ(Run("n, t = UpdateRoundsTime(); last = t[37] + t[38] + t[39]; lap1 = t[2] .. ':' .. t[3]"), "");
    EXPECT_EQ(Global("last"), "0");
    EXPECT_EQ(Global("lap1"), "12:25");
}

// GetTimeBest takes the smallest lap before the current one, so only finished laps count. With 70
// and 65 finished and current lap 3, the best is 65 s, shown as 1,5,0, and the running -5 is
// skipped. A current lap of 0 or 1 leaves no finished lap, and an empty list gives zeros.
TEST_F(RaceStateScripts, TheBestTimeIsTheFastestFinishedLap)
{
    struct Case {
        std::vector<float> laps;
        int32_t current;
        const char* shown;
    };
    const Case cases[] = {
        {{70, 65, -5, 0}, 3, "1,5,0"},   // the running lap (-5 so far) is not finished
        {{70, 65}, 1, "0,0,0"},          // before the first lap ends
        {{70, 65}, 0, "0,0,0"},
        {{70, 65, 80}, 99, "1,5,0"},     // a lap counter past the list stops at its end
        {{}, 4, "0,0,0"},
    };
    // The clock is set to 200 once for all cases; the expected results show it plays no part in
    // the best lap.
    ASSERT_EQ(Run("SetRoundTime(200)"), "");
    for (const Case& c : cases) {
        SetLaps(c.laps, c.current);
        EXPECT_EQ(Three("GetTimeBest()"), c.shown) << c.current;
    }
}

// CheckPlayerRecords takes a level from 1 to 6 and enters the best of the first lapCount laps into
// records[level-1] under profileName. The list keeps seven entries. With lapCount 2 the 1.0 entry
// is ignored, and 64.9 s is stored as 1:4:90.
TEST_F(RaceStateScripts, CheckPlayerRecordsEntersTheBestLapUnderTheProfileName)
{
    m_data->profileName = "hawk";
    SetLaps({65.5f, 64.9f, 1.0f}, 3);
    m_data->lapCount = 2; // the third entry is not a lap of this race
    ASSERT_EQ(Run("ok = CheckPlayerRecords(2)"), "");
    EXPECT_EQ(Global("ok"), "true");
    const std::vector<RecordEntry>& list = m_data->records[1];
    ASSERT_EQ(list.size(), 7u);
    const auto entered = std::find_if(list.begin(), list.end(), [](const RecordEntry& e) { return e.name == "hawk"; });
    ASSERT_NE(entered, list.end());
    EXPECT_EQ(std::to_string(entered->minutes) + ":" + std::to_string(entered->seconds) + ":" +
                  std::to_string(entered->hundredths),
              "1:4:90");

    // Earlier laps win ties; a lap count past the list reads only what it holds; levels outside 1-6 enter nothing.
    SetLaps({61.5f, 61.5f}, 3);
    // A lap count of 500 over a two-entry list reads both entries. The tied 61.5 s laps enter as 1
    // min 1 s 50 hundredths, which is 10150 in the check below.
    m_data->lapCount = 500;
    // A byte snapshot of the score tables shows that levels 0, 7 and -1e12 leave every list
    // untouched, not only that they return false.
    const std::vector<uint8_t> before = ScoreBytes(*m_data);
    ASSERT_EQ(Run("a = CheckPlayerRecords(0); b = CheckPlayerRecords(7); c = CheckPlayerRecords(-1e12)"), "");
    EXPECT_EQ(Global("a") + Global("b") + Global("c"), "falsefalsefalse");
    EXPECT_EQ(ScoreBytes(*m_data), before);
    ASSERT_EQ(Run("d = CheckPlayerRecords(6)"), "");
    EXPECT_EQ(Global("d"), "true");
    EXPECT_EQ(m_data->records[5].front().minutes * 10000 + m_data->records[5].front().seconds * 100 +
                  m_data->records[5].front().hundredths,
              10150);
}

// GetRecords(3) returns records[2] as a table of seven rows. Each row holds the name and the time
// as mm:ss:hh text with two digits per part. An unnamed row gives empty strings in both fields.
// Levels 0 and 7 give an empty table, and the call still returns exactly one value.
TEST_F(RaceStateScripts, GetRecordsFormatsEachEntryAndBlanksTheUnnamed)
{
    m_data->records[2][0] = {"hawk", 1, 4, 9};
    m_data->records[2][1] = {"", 3, 2, 1};
    ASSERT_EQ(Run("t = GetRecords(3); n = #t; a, b = t[1][1], t[1][2]; c, d = t[2][1], t[2][2];"
                  "e = #GetRecords(0) + #GetRecords(7); f = select('#', GetRecords(1))"),
              "");
    EXPECT_EQ(Global("n"), "7");
    EXPECT_EQ(Global("a") + " " + Global("b"), "hawk 01:04:09");
    EXPECT_EQ(Global("c") + "|" + Global("d"), "|");
    EXPECT_EQ(Global("e"), "0");
    EXPECT_EQ(Global("f"), "1");
}

TEST_F(RaceStateScripts, SaveScoreWritesTheWholeTable)
{
    m_data->records[0][0].name = "h";
    ASSERT_EQ(Run("SaveScore()"), "");
    // With only one short name set, the file written in the test folder is 841 bytes, and
    // LoadScores reads the name back from it.
    EXPECT_EQ(std::filesystem::file_size(m_dir.Path() / "Data" / "scores.dat"), 841u);
    CPGameData reread;
    ASSERT_TRUE(LoadScores(reread));
    EXPECT_EQ(reread.records[0][0].name, "h");
}

// Number setters truncate toward zero and saturate to the int32 range. A numeric string converts,
// and NaN or a table reads as 0. The mission and race cases cross their names, and the expected
// values show that both names write and read the same number.
TEST_F(RaceStateScripts, GameDataNumbersAreTruncatedAndSaturated)
{
    struct Case {
        const char* set;
        const char* get;
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"SetCurrentMission", "GetCurrentRace", "3.9", "3"},
        {"SetCurrentRace", "GetCurrentMission", "-2.9", "-2"},
        {"SetNumRacesPassed", "GetNumRacesPassed", "'7'", "7"},
        {"SetPoints", "GetPoints", "1e20", "2147483647"},
        {"SetPlayerMana", "GetPlayerMana", "-1e20", "-2147483648"},
        {"SetNumRounds", "GetRoundsNumber", "0/0", "0"},
        {"SetPoints", "GetPoints", "{}", "0"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string(c.set) + "(" + c.value + "); v = " + c.get + "()"), "");
        EXPECT_EQ(Global("v"), c.shown) << c.set << "(" << c.value << ")";
    }
    // Kills truncate like the other numbers, so 4.5 stores 4.
    ASSERT_EQ(Run("SetKills(4.5); SetMaxAbilityCount(2)"), "");
    EXPECT_EQ(m_data->kills, 4);
    EXPECT_EQ(m_data->maxAbilityCount, 2);

    // The number 0 is true to a script.
    for (const auto& [arg, type] : std::vector<std::pair<std::string, int>>{{"0", 10}, {"false", 9}, {"", 9}}) {
        // SetPlayerType decides by Lua truth. The number 0 is true and stores 10, while false or a
        // missing argument stores 9.
        ASSERT_EQ(Run("SetPlayerType(" + arg + ")"), "");
        EXPECT_EQ(m_data->playerType, type) << arg;
    }
    // SetLevelStarted uses the same truth rule: 0 starts the level, and no argument clears it.
    ASSERT_EQ(Run("SetLevelStarted(0); a = IsLevelStarted(); SetLevelStarted(); b = IsLevelStarted()"), "");
    EXPECT_EQ(Global("a") + Global("b"), "truefalse");

    m_data->lapRecord.currentLap = 4;
    m_data->bonusCount = 3;
    // GetCurrentRound reads 4 while currentLap is 4 and reads 1 after ClearGameData, which also
    // sets bonusCount to zero.
    ASSERT_EQ(Run("r = GetCurrentRound(); ClearGameData(); s = GetCurrentRound()"), "");
    EXPECT_EQ(Global("r") + Global("s"), "41");
    EXPECT_EQ(m_data->bonusCount, 0);

    g_totalTime = 12.5;
    // GetFullTime returns the global g_totalTime as it is.
    ASSERT_EQ(Run("t = GetFullTime()"), "");
    EXPECT_EQ(Global("t"), "12.5");
}

TEST_F(RaceStateScripts, LevelValuesNeedALoadedLevel)
{
    m_data->levelTimer = 9;
    const char* chunk = "started = select('#', IsRaceStarted()); abilities = select('#', ActivateAbilities());"
                        "SetUpdateTime(true); SetAbilitiesCount(3); SetReversed(true); SetPlaceToFinish(2);"
                        "ClearLevelTimers(); ai = GetAICount(); cm, cs, ch = GetCheckpointTime()";
    // Without a loaded level, the level functions return no values, the count and the checkpoint
    // time read 0, the setters change nothing, and ClearLevelTimers leaves levelTimer at 9.
    ASSERT_EQ(Run(chunk), "");
    EXPECT_EQ(Global("started") + Global("abilities") + Global("ai"), "000");
    EXPECT_EQ(Global("cm") + Global("cs") + Global("ch"), "000");
    EXPECT_FLOAT_EQ(m_data->levelTimer, 9);

    // A level whose load failed is no level either.
    EXPECT_FALSE(Load("missing"));
    // After the failed load the level object stays in place but still counts as no level, so
    // raceStarted and reversed stay false.
    ASSERT_EQ(Run(chunk), "");
    EXPECT_EQ(Global("started") + Global("abilities") + Global("ai"), "000");
    EXPECT_FALSE(m_level->raceStarted);
    EXPECT_FALSE(m_level->reversed);

    ASSERT_TRUE(LoadSample(3));
    m_level->checkpointTimer = 65.5f;
    m_data->maxAbilityCount = 5;
    // With the three-opponent sample loaded, every function answers. SetUpdateTime(true) starts
    // the race. ActivateAbilities returns two values: the focus racer's count of 3 and
    // maxAbilityCount of 5. The 65.5 s checkpoint timer splits as 1,5,50, and levelTimer is
    // cleared to 0.
    ASSERT_EQ(Run(chunk + std::string("; s = IsRaceStarted(); n, max = ActivateAbilities()")), "");
    EXPECT_EQ(Global("started") + Global("abilities"), "12");
    EXPECT_EQ(Global("s"), "true");
    EXPECT_EQ(Global("n") + "/" + Global("max"), "3/5");
    EXPECT_EQ(Global("ai"), std::to_string(m_level->raceCars.size()));
    EXPECT_EQ(Global("cm") + "," + Global("cs") + "," + Global("ch"), "1,5,50");
    EXPECT_TRUE(m_level->reversed);
    EXPECT_EQ(m_level->placeToFinish, 2);
    EXPECT_FLOAT_EQ(m_data->levelTimer, 0);
    EXPECT_EQ(m_level->focusRacer->m_abilities, 3);

    // A level without a focus racer: the focus racer's values are absent, the rest still answer.
    m_level->focusRacer = nullptr;
    // Once the focus racer is cleared, the ability functions return nothing. SetUpdateTime still
    // reaches the level and turns raceStarted off.
    ASSERT_EQ(Run("SetAbilitiesCount(9); k = select('#', ActivateAbilities()); SetUpdateTime(false);"
                  "s = IsRaceStarted()"),
              "");
    EXPECT_EQ(Global("k") + Global("s"), "0false");
}
