/*
 * Mission script functions are driven against a loaded sample race: enemy sources and kinds, enemy
 * spawn positions, bonus drops and the bonus list, the smart bomb, checkpoint records and mission
 * file loading. The shot pool holds RecordingShot prototypes, so any shot a script launches only
 * appends to g_launches. Random outcomes are pinned with SeedDrawing, which searches for a seed
 * whose first draw gives a wanted remainder. Bonus drops take their seed from the milli clock, so
 * tests install TestClock and set g_clock to such a seed. TearDown clears the clock source, then
 * drops the recorder and the pool, before the base fixture's teardown.
 */
#include "RaceScriptFixture.h"
#include "ScriptCommandRecorder.h"

#include "Core/MilliClock.h"
#include "Core/Random.h"
#include "Game/GameDataFiles.h"
#include "Vehicles/Shot.h"
#include "Vehicles/ShotPool.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// One launch as a RecordingShot saw it; owner is the pointer passed to Launch.
struct Launch {
    std::string name;
    Vector3 position, direction;
    float speed;
    CPGameObject* owner;
};
// Shared by every RecordingShot, clones included. SetUp clears it, so each test counts only its
// own launches.
std::vector<Launch> g_launches;

/// A shot that only writes down where it was launched.
class RecordingShot : public CPShot {
public:
    explicit RecordingShot(const std::string& name) : CPShot(name) {}
    // A clone records under the same shot name as the shot it was cloned from.
    CPShot* Clone() const override { return new RecordingShot(GetShotName()); }
    bool IsAlive() override { return true; }
    void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner) override
    {
        g_launches.push_back({GetShotName(), position, direction, speed, owner});
    }
};

/// A game object that counts how often it is released.
class CountedObject : public CPGameObject {
public:
    CountedObject() : CPGameObject("bonus") {}
    // Counts the call, then forwards to the base Release, so tests can see how many references the
    // bonus list gave back.
    void Release() override
    {
        ++releases;
        CPGameObject::Release();
    }
    int releases = 0;
};

/// A seed after which the first draw modulo 100 is `remainder`.
uint32_t SeedDrawing(int remainder)
{
    // Tries seeds from 1 upward until one fits. The generator is left with one draw already taken,
    // so callers reseed with the result. For example, SeedDrawing(30) returns a seed whose first
    // RandomInt() % 100 is 30.
    for (uint32_t seed = 1;; ++seed) {
        RandomSeed(seed);
        if (RandomInt() % 100 == remainder)
            return seed;
    }
}

// The milli clock reading while TestClock is installed. Setting it to a SeedDrawing result fixes
// the draw that SetBonus makes.
uint32_t g_clock = 0;
uint32_t TestClock() { return g_clock; }

} // namespace

class MissionScripts : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        g_launches.clear();
        m_pool = std::make_unique<CPShotPool>();
        // These are the shot names the scripts under test launch: the super weapon and the two
        // bonus kinds.
        for (const char* name : {"super", "ammo", "health"})
            m_pool->Register(name, std::make_unique<RecordingShot>(name));
    }
    void TearDown() override
    {
        SetMilliClockSource(nullptr);
        m_recorder.reset();
        m_pool.reset();
        RaceScriptTest::TearDown();
    }
    RacerObject* Player() { return m_level->playerRacer.Get(); }
    // kinds uses the choice-list form "name,weight;name,weight".
    static EnemySourceRecord Source(const Vector3& position, bool flag, const char* kinds)
    {
        EnemySourceRecord source;
        source.position = position;
        source.spawnFlag = flag;
        source.enemyChoices = ParseChoiceList(kinds);
        return source;
    }
    // Assigns up to four results and joins them with spaces. A result the call does not give reads
    // "nil", so "true true nil nil" means two results.
    std::string Results(const std::string& call)
    {
        EXPECT_EQ(Run("a, b, c, d = " + call), "") << call;
        return Global("a") + " " + Global("b") + " " + Global("c") + " " + Global("d");
    }

    std::unique_ptr<CPShotPool> m_pool;
    std::unique_ptr<ScriptCommandRecorder> m_recorder;
};

TEST_F(MissionScripts, SourcesAreNearStrictlyBetween25And40Units)
{
    ASSERT_TRUE(LoadSample(0));
    Player()->SetPosition({100, 100, 5});
    struct Case {
        float distance;
        const char* nearTrue;
    };
    // Both bounds are exclusive, so 25 and 40 are not near. A distance of 0, the player's own
    // spot, is not near either.
    const Case cases[] = {{25, "false"}, {25.01f, "true"}, {39.99f, "true"}, {40, "false"}, {0, "false"}};
    for (const Case& c : cases) {
        // The source sits straight above the player, so its distance is exactly c.distance.
        m_data->enemySources["s"] = {Source({100, 100, 5 + c.distance}, true, "e,100")};
        // Asking for flag false finds no source of that flag, and an unknown name finds none, so f
        // and u read false at every distance.
        ASSERT_EQ(Run("t = IsEnemySourceNear(true, 's'); f = IsEnemySourceNear(false, 's'); "
                      "u = IsEnemySourceNear(true, 'unknown')"),
                  "");
        EXPECT_EQ(Global("t") + Global("f") + Global("u"), std::string(c.nearTrue) + "falsefalse") << c.distance;
    }
}

TEST_F(MissionScripts, EnemyKindsComeFromANearSourceOfTheFlagElseFromTheCheckpoint)
{
    ASSERT_TRUE(LoadSample(0));
    Player()->SetPosition({0, 0, 0});
    // One source for each flag, both 30 units from the player. Each flag therefore finds its own
    // source near.
    m_data->enemySources["3"] = {Source({30, 0, 0}, true, "runner,100"), Source({0, 30, 0}, false, "gunner,100")};
    EXPECT_EQ(Results("IsEnemySourceNear(true, 3), IsEnemySourceNear(false, 3)"), "true true nil nil");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Results("GetEnemyType(3, false)"), "gunner true 0 30") << "only the second source has flag false";

    // No near source: the kinds of checkpoint record n - 1, by the remainder of one draw.
    m_data->checkpoints.resize(2);
    // Parses to the ranges 0 to 30 and 30 to 100. A remainder of 29 falls in "first" and 30 in
    // "second", so each upper bound is exclusive.
    m_data->checkpoints[1].enemyChoices = ParseChoiceList("first,30;second,70");
    // Written by hand with a gap from 30 to 40, so a remainder of 35 matches no entry and gives an
    // empty kind.
    m_data->checkpoints[0].enemyChoices = {{"low", 0, 30}, {"high", 40, 100}};
    struct Case {
        const char* call;
        int remainder;
        const char* kind;
    };
    // GetEnemyType(n) reads record n - 1. So n = 0, or n past the two records, gives an empty
    // kind.
    const Case cases[] = {{"GetEnemyType(2, true)", 30, "second"},
                          {"GetEnemyType(2, true)", 29, "first"},
                          {"GetEnemyType(1, true)", 35, ""},
                          {"GetEnemyType(1, true)", 40, "high"},
                          {"GetEnemyType(0, true)", 0, ""},
                          {"GetEnemyType(3, true)", 0, ""}};
    m_data->enemySources.clear();
    for (const Case& c : cases) {
        // Reseeds so that the function's own first draw modulo 100 equals the case's remainder.
        RandomSeed(SeedDrawing(c.remainder));
        EXPECT_EQ(Results(c.call), std::string(c.kind) + " false 0 0") << c.call << " " << c.remainder;
    }
}

TEST_F(MissionScripts, EnemyPositionsStayInsideTheLevelLessAMargin)
{
    ASSERT_TRUE(LoadSample(0));
    // With a level 200 wide, the cases keep each coordinate within ±80. An anchored result is the
    // given point shifted by 2 on both axes. It reads false once a coordinate passes 80, as 79 + 2
    // = 81 does. A NaN gives false and zeros.
    m_level->levelWidth = m_level->levelHeight = 200;
    struct Case {
        const char* call;
        const char* result;
    };
    const Case cases[] = {{"GetPositionForEnemy('e', 0, 'a', 10, 10)", "true 12 12"},
                          {"GetPositionForEnemy('e', 0, 'a', 79, 0)", "false 81 2"},
                          {"GetPositionForEnemy('e', 0, 'a', 78, -82)", "true 80 -80"},
                          {"GetPositionForEnemy('e', 0, 7, -82, 0)", "true -80 2"},
                          {"GetPositionForEnemy('e', 0, 'a', 0/0, 0)", "false 0 0"}};
    for (const Case& c : cases)
        EXPECT_EQ(Results(c.call), std::string(c.result) + " nil") << c.call;

    // Without an anchor: on the border of a square of side 60 around a standing player.
    Player()->SetPosition({10, 20, 0});
    // With the player standing, each of the 20 seeds must put the enemy on the border of the
    // 60-unit square centred on the player.
    m_level->playerSpeed = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        RandomSeed(seed);
        ASSERT_EQ(Run("ok, x, y = GetPositionForEnemy('e', 0, nil, 0, 0)"), "");
        const double dx = Number("x") - 10, dy = Number("y") - 20;
        EXPECT_EQ(Global("ok"), "true");
        EXPECT_TRUE((std::abs(dx) == 30 && std::abs(dy) <= 30) || (std::abs(dy) == 30 && std::abs(dx) <= 30))
            << dx << "," << dy;
    }
    // A moving player: ahead of the car, 30 units away (the sample's player faces along its rotation's -y).
    m_level->playerSpeed = 10;
    RandomSeed(SeedDrawing(1)); // rand() mod 5 > 0 on the first draw
    ASSERT_EQ(Run("ok, x, y = GetPositionForEnemy('e', 0, nil, 0, 0)"), "");
    const Vector3 offset = Vector3{static_cast<float>(Number("x")), static_cast<float>(Number("y")), 0} -
                           Vector3{10, 20, 0};
    EXPECT_NEAR(Vec3Length(offset), 30.0f, 0.01f);
}

TEST_F(MissionScripts, BonusDropsFollowTheChanceWithTheClockAsSeed)
{
    ASSERT_TRUE(LoadSample(0));
    SetMilliClockSource(TestClock);
    // With a factor of 1 the checkpoint's chance is used as it is.
    m_data->bonusChanceFactor = 1;
    m_data->checkpoints.resize(1);
    m_data->checkpoints[0].bonusChance = 0;
    m_data->checkpoints[0].bonusChoices = ParseChoiceList("ammo,50;health,50");

    // A draw of 0 is not above a chance of 0, so the bonus drops.
    g_clock = SeedDrawing(0);
    ASSERT_EQ(Run("SetBonus(5, 6, 0)"), "");
    ASSERT_EQ(g_launches.size(), 1u) << "a chance of 0 still drops on a draw of 0";
    EXPECT_EQ(g_launches[0].position, (Vector3{5, 6, 0}));
    // Both position and direction carry the given point, and a bonus has no owner.
    EXPECT_EQ(g_launches[0].direction, (Vector3{5, 6, 0}));
    EXPECT_EQ(g_launches[0].owner, nullptr);

    g_clock = SeedDrawing(1);
    // Records 1 and -1 lie outside the one-record list, and a NaN coordinate also drops nothing.
    ASSERT_EQ(Run("SetBonus(5, 6, 0); SetBonus(5, 6, 1); SetBonus(5, 6, -1); SetBonus(0/0, 6, 0)"), "");
    EXPECT_EQ(g_launches.size(), 1u) << "a draw above the chance, or a record outside the list, drops nothing";

    m_data->checkpoints[0].bonusChance = 100;
    // 100 × 0.5 gives a chance of 50. A draw of 50 still drops, while 51 does not.
    m_data->bonusChanceFactor = 0.5f; // 50 %
    g_clock = SeedDrawing(50);
    ASSERT_EQ(Run("SetBonus(1, 2, 0)"), "");
    ASSERT_EQ(g_launches.size(), 2u);
    g_clock = SeedDrawing(51);
    ASSERT_EQ(Run("SetBonus(1, 2, 0)"), "");
    EXPECT_EQ(g_launches.size(), 2u);
}

TEST_F(MissionScripts, SmartBombFiresTheSuperWeaponFromTheFocusRacer)
{
    m_data->activeSetup.superWeaponCount = 1;
    ASSERT_EQ(Run("SmartBomb()"), "");
    EXPECT_EQ(m_data->activeSetup.superWeaponCount, 1) << "no level: nothing fired, nothing spent";

    ASSERT_TRUE(LoadSample(0));
    // Created after the level loads, to catch the script commands the bomb sends.
    m_recorder = std::make_unique<ScriptCommandRecorder>(m_dir, *m_kernel);
    Player()->SetPosition({7, 8, 9});
    // The second call finds no super weapon left, which is why there is one launch and a count of
    // 0.
    ASSERT_EQ(Run("SmartBomb(); SmartBomb()"), "");
    EXPECT_EQ(m_data->activeSetup.superWeaponCount, 0);
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].name, "super");
    EXPECT_EQ(g_launches[0].position, (Vector3{7, 8, 9}));
    EXPECT_NEAR(Vec3Length(g_launches[0].direction), 1.0f, 1e-5f);
    EXPECT_EQ(g_launches[0].owner, Player()) << "the bolt leaves the car that fired it unharmed";
    EXPECT_EQ(m_recorder->Take(), std::vector<std::string>{"gamemenu update_game_interface"});
}

TEST_F(MissionScripts, CheckpointRecordsAndTheShownCheckObject)
{
    m_data->checkpoints.resize(1);
    // GetCheckPointInfo returns the three coordinates and then the first field, 2.5. Any index
    // outside 0 to count - 1 gives four zeros.
    m_data->checkpoints[0] = {2.5f, 1, 2, 3, {}, 0, {}};
    EXPECT_EQ(Results("GetCheckPointsCount()"), "1 nil nil nil");
    EXPECT_EQ(Results("GetCheckPointInfo(0)"), "1 2 3 2.5");
    EXPECT_EQ(Results("GetCheckPointInfo(1)"), "0 0 0 0");
    EXPECT_EQ(Results("GetCheckPointInfo(-1)"), "0 0 0 0");
    // With no level loaded, the player position reads as zeros and the mission queries give their
    // empty results.
    EXPECT_EQ(Results("GetPlayerPosition()"), "0 0 0 nil");
    EXPECT_EQ(Results("GetPositionForEnemy('e', 0, 'a', 1, 1)"), "false 0 0 nil");
    EXPECT_EQ(Results("IsEnemySourceNear(true, 's')"), "false nil nil nil");
    EXPECT_EQ(Results("GetEnemyType(5, true)"), " false 0 0");
    ASSERT_EQ(Run("ChangeCheckpointPosition(1, 2); SetLevelTime(60)"), "");

    ASSERT_TRUE(LoadSample(0));
    Player()->SetPosition({1, 2, 3});
    EXPECT_EQ(Results("GetPlayerPosition()"), "1 2 3 nil");
    // Level time is scaled by timeFactor: 60 × 0.5 = 30. The NaN call leaves it at 30.
    m_data->timeFactor = 0.5f;
    ASSERT_EQ(Run("SetLevelTime(60); SetLevelTime(0/0)"), "");
    EXPECT_EQ(m_level->timeLeft, 30.0f);

    ASSERT_EQ(Run("ChangeCheckpointPosition(40, 50)"), "") << "nothing shown: nothing moves";
    CPGameObject* flag = m_level->checkObjectEntries.front().object.Get();
    // ChangeCheckpointPosition moves only the shown check object, placing it at z 0.
    m_level->shownCheckObject = flag;
    ASSERT_EQ(Run("ChangeCheckpointPosition(40, 50)"), "");
    EXPECT_EQ(flag->GetPosition(), (Vector3{40, 50, 0}));
    EXPECT_EQ(flag->GetWorldMatrix().m[3][0], 40.0f) << "the world transform follows at once";
}

TEST_F(MissionScripts, TheBonusListHoldsOneReferencePerEntry)
{
    CountedObject first, second;
    // Lua receives the objects as light userdata of their IPObject base.
    lua_pushlightuserdata(L, static_cast<IPObject*>(&first));
    lua_setglobal(L, "first");
    lua_pushlightuserdata(L, static_cast<IPObject*>(&second));
    lua_setglobal(L, "second");
    // nil and the number 7 are ignored, so the list holds two entries with kinds 3 and 4. Adding
    // releases nothing.
    ASSERT_EQ(Run("AddBonus(first, 3); AddBonus(second, 4); AddBonus(nil, 5); EraseBonus(nil); EraseBonus(7); "
                  "n = GetBonusesCount(); list = GetBonusList(); same = list[1][1] == first and list[2][1] == second; "
                  "kinds = list[1][2] .. list[2][2]"),
              "");
    EXPECT_EQ(Global("n") + " " + Global("same") + " " + Global("kinds"), "2 true 34");
    EXPECT_EQ(first.releases + second.releases, 0);

    // The second erase finds first no longer listed, so it releases nothing more.
    ASSERT_EQ(Run("EraseBonus(first); EraseBonus(first); n = GetBonusesCount()"), "");
    EXPECT_EQ(Global("n"), "1");
    EXPECT_EQ(first.releases, 1) << "an object no longer listed is not released again";

    // ClearBonuses releases each listed entry once: first for the second time overall, and second
    // for the first time.
    ASSERT_EQ(Run("AddBonus(first, 6); ClearBonuses(); n = GetBonusesCount(); e = #GetBonusList()"), "");
    EXPECT_EQ(Global("n") + Global("e"), "00");
    EXPECT_EQ(first.releases, 2);
    EXPECT_EQ(second.releases, 1);
}

TEST_F(MissionScripts, MissionFilesLoadFromTheLevelsFolderOnly)
{
    ASSERT_TRUE(LoadSample(0));
    // Each line is one checkpoint record. The second line comes back from GetCheckPointInfo(1) as
    // 4 5 6 20.
    m_dir.Write("Data/Levels/m1.txt", "10 1 2 3 a,100 20 ammo,100\n20 4 5 6 b,100 0 health,100\n");
    m_dir.Write("Data/m2.txt", "1 1 1 1 a,100 0 x,100\n");
    // The cache is cleared so the lookups see the two files just written.
    GetPathResolver().ClearCache();
    ASSERT_EQ(Run("LoadMissionInfo('m1.txt'); n = GetCheckPointsCount()"), "");
    EXPECT_EQ(Global("n"), "2");
    EXPECT_EQ(Results("GetCheckPointInfo(1)"), "4 5 6 20");
    // Names reaching outside Data/Levels, whether relative or rooted, load nothing, so the two
    // checkpoints from m1.txt remain.
    ASSERT_EQ(Run("LoadMissionInfo('../m2.txt'); LoadMissionInfo('/m2.txt'); n = GetCheckPointsCount()"), "");
    EXPECT_EQ(Global("n"), "2") << "a name outside the levels folder reads nothing";
}
