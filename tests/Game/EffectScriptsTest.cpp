/*
 * Checks the Lua functions that launch explosions and shots and that read enemy records. The
 * fixture registers a single shot kind, "rocket", in a fresh shot pool. That kind's Launch does
 * not simulate anything; it only appends the arguments it receives to g_launched, which SetUp
 * clears. The pool is destroyed before the base fixture's teardown runs.
 */
#include "RaceScriptFixture.h"

#include "Vehicles/Shot.h"
#include "Vehicles/ShotPool.h"

#include <memory>
#include <vector>

namespace {

// owned records only whether an owner object was passed to Launch.
struct Launched {
    std::string name;
    Vector3 position, direction;
    float speed;
    bool owned;
};
// Every recording shot, and every clone of one, appends here, so the tests count launches through
// this list.
std::vector<Launched> g_launched;

/// A shot that only records its launches.
class RecordingShot : public CPShot {
public:
    using CPShot::CPShot;
    // The clone keeps the registered name, so its launches are recorded under the same kind.
    CPShot* Clone() const override { return new RecordingShot(GetShotName()); }
    bool IsAlive() override { return false; }
    void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner) override
    {
        g_launched.push_back({GetShotName(), position, direction, speed, owner != nullptr});
    }
};

} // namespace

class EffectScriptsTest : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        g_launched.clear();
        m_pool = std::make_unique<CPShotPool>();
        m_pool->Register("rocket", std::make_unique<RecordingShot>("rocket"));
    }
    void TearDown() override
    {
        m_pool.reset();
        RaceScriptTest::TearDown();
    }
    std::unique_ptr<CPShotPool> m_pool;
};

TEST_F(EffectScriptsTest, ExplosionsLaunchAtTheirPointWithTheKindsOwnSpeed)
{
    // Only the first two calls launch anything. An unknown kind, a NaN coordinate, a nil kind and
    // an infinite direction each launch nothing and raise no script error.
    ASSERT_EQ(Run("Explosion('rocket', 1, 2, 3); DirectionalExplosion('rocket', 4, 5, 6, 0, 0, 1);"
                  "Explosion('unknown', 1, 2, 3); Explosion('rocket', 0/0, 0, 0); Explosion(nil, 1, 1, 1);"
                  "DirectionalExplosion('rocket', 0, 0, 0, 1/0, 0, 0)"),
              "");
    ASSERT_EQ(g_launched.size(), 2u);
    EXPECT_EQ(g_launched[0].position, (Vector3{1, 2, 3}));
    EXPECT_EQ(g_launched[0].direction, (Vector3{}));
    // An explosion launches with no owner, a zero direction and the speed -1.
    EXPECT_EQ(g_launched[0].speed, -1);
    EXPECT_FALSE(g_launched[0].owned);
    EXPECT_EQ(g_launched[1].position, (Vector3{4, 5, 6}));
    EXPECT_EQ(g_launched[1].direction, (Vector3{0, 0, 1}));
}

// The point is the car's own: (1, 0, 0) of a car at (10, 20, 0) turned a quarter about z lands at (10, 21, 0).
TEST_F(EffectScriptsTest, AShotStartsInTheCarsFrameWhileTheLevelRuns)
{
    // This call comes before a level sample is loaded and launches nothing, as the count of one at
    // the later check shows.
    ASSERT_EQ(Run("Shot('rocket', nil, 0, 0, 0)"), "");
    ASSERT_TRUE(LoadSample(0));
    CPGameObject car("car");
    car.SetPosition({10, 20, 0});
    car.SetRotation(QuaternionRotationAxis({0, 0, 1}, 1.5707964f));
    car.UpdateTransform();
    // The object is pushed as its IPObject base pointer, and the script passes that same pointer
    // back to Shot.
    lua_pushlightuserdata(L, static_cast<IPObject*>(&car));
    lua_setglobal(L, "car");
    // Only the first call launches. The 7, 8, 9 after the point leave the direction at zero, and a
    // nil car launches nothing.
    ASSERT_EQ(Run("Shot('rocket', car, 1, 0, 0, 7, 8, 9); Shot('rocket', nil, 1, 0, 0)"), "");
    ASSERT_EQ(g_launched.size(), 1u);
    EXPECT_NEAR(g_launched[0].position.x, 10, 1e-5);
    EXPECT_NEAR(g_launched[0].position.y, 21, 1e-5);
    EXPECT_EQ(g_launched[0].direction, (Vector3{}));
    // While the level is paused, Shot launches nothing.
    m_level->paused = true;
    ASSERT_EQ(Run("Shot('rocket', car, 1, 0, 0)"), "");
    EXPECT_EQ(g_launched.size(), 1u);
    EXPECT_NE(Run("Shot(nil, car, 1, 0, 0)"), ""); // the kind is required
}

TEST_F(EffectScriptsTest, EnemyDataReadsTheKindsRecordAndAnUnknownKindAddsNothing)
{
    // The record's fields are two numbers followed by three texts.
    m_data->enemyTypes["grunt"] = {1.5f, 2.5f, "first", "second", "third"};
    ASSERT_EQ(Run("a, b, c, d, e = GetEnemyData('grunt'); known = table.concat({a, b, c, d, e}, ' ');"
                  "a, b, c, d, e = GetEnemyData('ghost'); unknown = table.concat({a, b, c, d, e}, '|')"),
              "");
    // GetEnemyData returns the fields in a different order from the record: the first number, the
    // second text, the second number, the first text, then the third text.
    EXPECT_EQ(Global("known"), "1.5 second 2.5 first third");
    // An unknown kind returns zeros for the numbers and empty values for the texts.
    EXPECT_EQ(Global("unknown"), "0||0||");
    // Looking up 'ghost' must not add a record, and a call with no argument is a script error.
    EXPECT_EQ(m_data->enemyTypes.size(), 1u);
    EXPECT_NE(Run("GetEnemyData()"), "");
}
