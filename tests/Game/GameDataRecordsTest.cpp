/*
 * Tests for CPGameData's rules. Each test builds its own object on the stack, and construction
 * makes that object the one GetGameData returns. The tests check the starting values, the
 * per-level record lists that CheckPlayerRecords keeps sorted and capped at seven, the price
 * CarSetupPrice adds up, what ClearGameData releases and resets, and IsOffered's answer for each
 * mission and mode.
 */
#include "Core/GameData.h"

#include "Core/GameObject.h"

#include "Base/Log.h"

#include <gtest/gtest.h>

// Six levels of seven entries each. Every entry starts at 999 minutes, so any real time is faster
// than a fresh entry.
TEST(GameDataRules, FreshObjectHoldsTheInitialValues)
{
    CPGameData data;
    // The constructor registers the new object as the global one.
    EXPECT_EQ(GetGameData(), &data);
    ASSERT_EQ(data.records.size(), 6u);
    for (const auto& level : data.records) {
        ASSERT_EQ(level.size(), 7u);
        for (const RecordEntry& e : level) {
            EXPECT_EQ(e.name, "");
            EXPECT_EQ(e.minutes, 999);
            EXPECT_EQ(e.seconds, 0);
            EXPECT_EQ(e.hundredths, 0);
        }
    }
    EXPECT_EQ(data.currentMission, 1);
    EXPECT_EQ(data.saveSlot, -1);
    EXPECT_EQ(data.racesPassed, 1);
    EXPECT_EQ(data.money, 0.0f);
    // Twenty lap-time slots, all zero, before any lap is run.
    EXPECT_EQ(data.lapRecord.lapTimes, std::vector<float>(20, 0.0f));
    EXPECT_EQ(data.lapRecord.currentLap, 1);
    EXPECT_EQ(data.lapRecord.pathProgress, -1);
    EXPECT_EQ(data.damageFactor, 1.0f);
    EXPECT_EQ(data.bonusChanceFactor, 1.0f);
    EXPECT_EQ(data.timeFactor, 1.0f);
    EXPECT_EQ(data.lapCount, 0);
    EXPECT_TRUE(data.weaponList.empty());
}

TEST(GameDataRules, ClearsTheGlobalWhenDestroyed)
{
    { CPGameData data; }
    // The inner scope ends the object's life, so its destructor must set the global back to null.
    EXPECT_EQ(GetGameData(), nullptr);
}

namespace {
// Braced initialisation fills the fields in order: name, minutes, seconds, hundredths.
RecordEntry Time(const char* name, int m, int s, int h) { return {name, m, s, h}; }

void FillLevel(CPGameData& data)
{
    // Level 1 is at index 0 and is sorted fastest first. "c" is exactly 2:00.00 and "d" is 50
    // hundredths slower, so a new 2:00.00 ties "c" alone.
    data.records[0] = {Time("a", 1, 0, 0), Time("b", 1, 30, 0), Time("c", 2, 0, 0), Time("d", 2, 0, 50),
                       Time("e", 3, 0, 0), Time("f", 4, 0, 0),  Time("g", 5, 0, 0)};
}
} // namespace

TEST(GameDataRules, RecordEqualToAnEntryGoesBehindIt)
{
    CPGameData data;
    FillLevel(data);
    // Level numbers count from 1. A tie with "c" lands at index 3, just behind it. The list shifts
    // down and drops "g" so it stays at seven entries.
    EXPECT_TRUE(data.CheckPlayerRecords(1, Time("new", 2, 0, 0)));
    ASSERT_EQ(data.records[0].size(), 7u);
    EXPECT_EQ(data.records[0][2].name, "c");
    EXPECT_EQ(data.records[0][3].name, "new");
    EXPECT_EQ(data.records[0][6].name, "f"); // "g" dropped
}

TEST(GameDataRules, RecordSlowerThanAllSevenIsRefused)
{
    CPGameData data;
    FillLevel(data);
    // 5:00.01 is one hundredth slower than "g", the slowest entry, so a full list refuses it and
    // stays as it was.
    EXPECT_FALSE(data.CheckPlayerRecords(1, Time("slow", 5, 0, 1)));
    EXPECT_EQ(data.records[0].back().name, "g");
    EXPECT_EQ(data.records[0].size(), 7u);
}

TEST(GameDataRules, RecordListIsSortedBeforeInsertion)
{
    CPGameData data;
    FillLevel(data);
    // Swapping the fastest and slowest entries leaves "g" at the head. "x" is the fastest either
    // way, so "a" can follow it only if the list is sorted first.
    std::swap(data.records[0][0], data.records[0][6]);
    EXPECT_TRUE(data.CheckPlayerRecords(1, Time("x", 0, 59, 0)));
    EXPECT_EQ(data.records[0][0].name, "x");
    EXPECT_EQ(data.records[0][1].name, "a");
}

TEST(GameDataRules, ShortListAppendsAndLevelsOutsideOneToSixAreRefused)
{
    CPGameData data;
    data.records[2].resize(3);
    // With fewer than seven entries, the new time ends up as the list's last entry.
    EXPECT_TRUE(data.CheckPlayerRecords(3, Time("x", 9, 0, 0)));
    EXPECT_EQ(data.records[2].back().name, "x");
    // Only levels 1 to 6 have lists, so 0, 7 and -1 are refused.
    for (int level : {0, 7, -1}) {
        EXPECT_FALSE(data.CheckPlayerRecords(level, Time("x", 0, 0, 0)));
    }
}

TEST(GameDataRules, SetupPriceCountsTheSuperWeaponPerUnit)
{
    CPGameData data;
    WeaponRecord a;
    a.name = "a";
    a.price = 100;
    WeaponRecord b;
    b.name = "b";
    b.price = 50;
    data.AddWeapon(a);
    data.AddWeapon(b);
    SuperWeaponRecord s;
    s.name = "s";
    s.price = 30;
    data.superWeapons.Add(s);
    CarSetup setup;
    setup.weapons[0] = "a";
    setup.weapons[2] = "b";
    setup.superWeapon = "s";
    setup.superWeaponCount = 2;
    // 100 + 50 for the two weapons plus 30 × 2 for the super weapon gives 210.
    EXPECT_EQ(data.CarSetupPrice(setup), 210.0f);
    setup.engine = "unknown";
    LogCapture log;
    // An engine name with no record adds nothing to the price, and the name is written to the log.
    EXPECT_EQ(data.CarSetupPrice(setup), 210.0f);
    EXPECT_TRUE(log.Contains("unknown"));
}

namespace {
// Counts Release calls and still passes each one to the base class, so reference counting keeps
// working.
class CountingObject final : public CPGameObject {
public:
    CountingObject() : CPGameObject("bonus") {}
    void Release() override
    {
        ++releases;
        CPGameObject::Release();
    }
    int releases = 0;
};
} // namespace

TEST(GameDataRules, ClearGameDataReleasesEachBonusOnce)
{
    CountingObject first, second;
    {
        CPGameData data;
        data.bonusList.push_back({CountedPtr<CPGameObject>(&first), 1});
        data.bonusList.push_back({CountedPtr<CPGameObject>(&second), 2});
        data.bonusCount = 2;
        // Each push_back's temporary CountedPtr released once when it was destroyed. Zeroing the
        // counters leaves only the releases that ClearGameData makes.
        first.releases = second.releases = 0; // the temporaries of the pushes released theirs
        data.lapRecord.currentLap = 3;
        data.raceParticipants["x"] = LapRecord();
        data.opponentPositions["0"] = Vector2{};
        // ClearGameData has to release each bonus once, empty the bonus list and both maps, zero
        // bonusCount and put the lap back to 1.
        data.ClearGameData();
        EXPECT_EQ(first.releases, 1);
        EXPECT_EQ(second.releases, 1);
        EXPECT_EQ(data.bonusCount, 0);
        EXPECT_TRUE(data.bonusList.empty());
        EXPECT_TRUE(data.raceParticipants.empty());
        EXPECT_TRUE(data.opponentPositions.empty());
        EXPECT_EQ(data.lapRecord.currentLap, 1);
    }
    // Still 1 after the object is destroyed: the cleared list holds no reference for the
    // destructor to release again.
    EXPECT_EQ(first.releases, 1);
}

TEST(GameDataRules, OfferFilter)
{
    struct Case {
        int mission;
        bool easy;
        int firstMission;
        bool offered;
    };
    // Each case reads as mission, easy mode, first mission, offered. At mission 2, normal mode
    // refuses first mission 3, while easy mode takes it and also takes 15. At mission 20, first
    // mission 18 is taken only in normal mode.
    const Case cases[] = {{2, false, 3, false}, {2, true, 3, true}, {2, true, 15, true},
                          {20, true, 18, false}, {20, false, 18, true}, {1, false, 1, true}};
    for (const Case& c : cases) {
        CPGameData data;
        data.currentMission = c.mission;
        data.easyMode = c.easy;
        // The streamed values name the failing case.
        EXPECT_EQ(data.IsOffered(c.firstMission), c.offered) << c.mission << " " << c.easy << " " << c.firstMission;
    }
}
