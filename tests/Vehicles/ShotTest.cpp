/*
 * Tests shots, the lightning bolt and the shot pool against a fake race world. RecordingShot
 * counts its launches and stays alive for as many passes as `lives` says; FakeShotWorld answers
 * every car ray query with one box or a miss; RecordingSoundCache makes a new sound for each load.
 * The fixture sets the frame time to 0.125 s, so a bolt with speed 10 moves 1.25 units a step. The
 * pool tests go through Register, then Spawn, then Update, and Update moves finished shots to each
 * name's idle list in the order they were spawned.
 */
#include "FakeRaceLevel.h"

#include "Base/Log.h"
#include "Core/GameObject.h"
#include "Core/Timer.h"
#include "Scene/RenderObject.h"
#include "Vehicles/LightningShot.h"
#include "Vehicles/ShotPool.h"
#include "TestSupport/RecordingSoundSystem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {


void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Unit quaternions for one rotation have a dot product of +1 or -1, so the test compares its
// absolute value with 1.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b)
{
    // q and -q are one rotation
    EXPECT_NEAR(std::fabs(QuaternionDot(a, b)), 1.0f, 1e-5f)
        << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z << " " << b.w;
}

/// A shot that records its launches and lives as many passes as it is told.
class RecordingShot : public CPShot {
public:
    explicit RecordingShot(const std::string& name) : CPShot(name) {}
    CPShot* Clone() const override { return new RecordingShot(GetShotName()); }
    // A post-decrement: with lives 2 the first two passes return true and the third returns false,
    // while lives 0 ends the shot at its first pass.
    bool IsAlive() override { return lives-- > 0; }
    void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner) override
    {
        CPShot::Launch(position, direction, speed, owner);
        ++launches;
    }
    int lives = 0;
    int launches = 0;
};

/// A race whose cars are one box in the bolt's way, or none.
class FakeShotWorld : public FakeRaceLevel {
public:
    // Records each query; with no car, or when the car is the object the query ignores, it misses,
    // and otherwise the hit lies half a unit along the ray from its origin.
    bool HitsCars(RayQuery& query) override
    {
        queries.push_back(query);
        if (!car || query.ignoreObject == car)
            return false;
        query.hitObject = car;
        query.hitPoint = query.origin + query.direction * 0.5f;
        return true;
    }
    // The band-facing test relies on this eye, which sits above the launch point.
    Vector3 GetCameraEye() const override { return eye; }

    CPGameObject* car = nullptr;
    Vector3 eye{0, 0, 10};
    std::vector<RayQuery> queries;
};

// The bolt list: speed 10 in the second entry, damage 7 in the third, 0.5 in the fourth, "hit" as
// the hit effect in the eighth, and a silent sound last.
const std::vector<std::string> kBolt = {"enemy", "10", "7", "0.5", "razlom.dds", "light_nofog.fx", "103", "hit",
                                        "none,3d"};

class ShotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At 0.125 s a frame, the bolt speed of 10 becomes 1.25 units a step.
        g_frameTime = 0.125f;
    }
    void TearDown() override
    {
        g_frameTime = 0;
    }
    FakeShotWorld m_world;
};

} // namespace

TEST_F(ShotTest, LaunchTurnsTheModelsMinusYOntoTheDirection)
{
    struct Case {
        Vector3 direction;
        Quaternion expected;
    };
    const float h = std::sqrt(0.5f);
    // Each case turns the model's -Y onto the direction. (0,3,0) is opposite to -Y, so it needs a
    // half turn about Z; a zero direction keeps the identity; (0,0,-2) is first normalized, then
    // needs a quarter turn about +X.
    const Case cases[] = {
        {{0, -1, 0}, QuaternionIdentity()},
        {{1, 0, 0}, QuaternionRotationAxis({0, 0, -1}, -kPi / 2)},
        {{0, 0, 1}, QuaternionRotationAxis({1, 0, 0}, -kPi / 2)},
        {{0, 3, 0}, {0, 0, 1, 0}}, // a half turn about Z, not the zero axis
        {{0, 0, 0}, QuaternionIdentity()},
        {{0, 0, -2}, {h, 0, 0, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction.x) + " " + std::to_string(c.direction.y) + " " +
                     std::to_string(c.direction.z));
        RecordingShot shot("s");
        shot.Launch({1, 2, 3}, c.direction, 5, nullptr);
        ExpectSameRotation(shot.GetRotation(), c.expected);
        EXPECT_EQ(shot.GetPosition(), (Vector3{1, 2, 3}));
        EXPECT_EQ(shot.GetSpeed(), 5.0f);
        // A zero direction cannot be normalized, so only the cases with a length are checked by
        // transforming -Y.
        if (Vec3LengthSq(c.direction) > 0)
            ExpectNear(Vec3TransformNormal({0, -1, 0}, MatrixRotationQuaternion(shot.GetRotation())),
                       Vec3Normalize(c.direction));
    }
}

TEST_F(ShotTest, SoundEntryIsNameThenMode)
{
    struct Case {
        const char* entry;
        const char* name;
        bool flat;
    };
    // The entry is a name, then a mode: "none" gives an empty name, and only a lowercase "2d" is
    // flat, so "2D" and a missing mode stay positional.
    const Case cases[] = {
        {"none,2d", "", false}, {"x.wav,2D", "x.wav", false}, {"x.wav,2d", "x.wav", true},
        {"x.wav", "x.wav", false}, // no mode: positional
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        RecordingShot shot("s");
        EXPECT_TRUE(shot.SetParams({"1", c.entry}));
        EXPECT_EQ(shot.GetSoundName(), c.name);
        EXPECT_EQ(shot.IsSoundFlat(), c.flat);
    }
    LogCapture log;
    RecordingShot shot("s");
    // An empty list has no sound entry and is refused with a log line.
    EXPECT_FALSE(shot.SetParams({}));
    EXPECT_TRUE(log.Contains("no sound entry"));
}

/// A sound cache that hands out recorded sounds and remembers how it was asked.
class RecordingSoundCache : public SoundBufferCache {
public:
    // Unlike a sharing cache, this one makes a new sound for every load, so each shot's sound is
    // the last one in `loaded`.
    CountedPtr<CNSound> Load(const std::string& name, bool is3D, bool forceNew) override
    {
        loaded.push_back(std::make_unique<RecordingSound>(name));
        loaded.back()->is3D = is3D;
        loaded.back()->forceNew = forceNew;
        return loaded.back().get();
    }
    void Clear() override {}
    std::vector<std::unique_ptr<RecordingSound>> loaded;
};

TEST_F(ShotTest, LaunchPlaysTheSoundFromItsStartWherePositional)
{
    RecordingSoundCache cache;
    RecordingSoundSystem sounds;
    g_frameNumber = 42;
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        RecordingShot shot("s");
        ASSERT_TRUE(shot.SetParams({"1", flat ? "bang.wav,2d" : "bang.wav,3d"}));
        ASSERT_FALSE(cache.loaded.empty());
        RecordingSound& sound = *cache.loaded.back();
        EXPECT_EQ(sound.name, "bang.wav");
        EXPECT_EQ(sound.is3D, !flat);
        EXPECT_FALSE(sound.forceNew) << "one shared copy for the kind";
        const int placed = sounds.placements;
        shot.Launch({1, 2, 3}, {0, -1, 0}, 5, nullptr);
        EXPECT_EQ(sound.log, "stop rewind play ");
        EXPECT_EQ(sound.lastFlags, 0) << "once";
        EXPECT_EQ(sound.frameStamp, 42u);
        // Only a positional sound adds a placement.
        EXPECT_EQ(sounds.placements, placed + (flat ? 0 : 1));
        if (!flat) {
            EXPECT_EQ(sounds.position, (Vector3{1, 2, 3}));
        }
    }
    RecordingShot silent("s");
    ASSERT_TRUE(silent.SetParams({"1", "none,2d"}));
    EXPECT_FALSE(silent.GetSound());
    silent.Launch({0, 0, 0}, {0, -1, 0}, 5, nullptr); // nothing to play
    // The fixture resets only the frame time, so the frame number set above is reset here.
    g_frameNumber = 0;
}

TEST_F(ShotTest, BoltRefusesTooShortAListAndKeepsItsParameters)
{
    CPLightningShot bolt("b");
    ASSERT_TRUE(bolt.SetParams(kBolt));
    LogCapture log;
    // A five-entry list and the bolt list minus its last entry are both refused; the log names the
    // nine entries required.
    EXPECT_FALSE(bolt.SetParams({"enemy", "99", "1", "1", "t"}));
    EXPECT_FALSE(bolt.SetParams(std::vector<std::string>(kBolt.begin(), kBolt.end() - 1)));
    EXPECT_TRUE(log.Contains("needs 9 parameters"));
    EXPECT_EQ(bolt.GetBoltSpeed(), 10.0f);
    EXPECT_EQ(bolt.GetDamage(), 7.0f);
    EXPECT_EQ(bolt.GetHitEffect(), "hit");
    // The band's quad is drawn as two triangles, (0,1,2) and (0,2,3).
    EXPECT_EQ(bolt.GetRenderObject()->Indices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // A word where a number belongs refuses the whole list, said; the bolt keeps what it had.
    std::vector<std::string> words = kBolt;
    // One word where the speed belongs refuses the whole list, so nothing from it is applied.
    words[1] = "fast";
    EXPECT_FALSE(bolt.SetParams(words));
    EXPECT_TRUE(log.Contains("the bolt speed \"fast\" is not a number")) << log.Text();
    EXPECT_EQ(bolt.GetBoltSpeed(), 10.0f);
}

TEST_F(ShotTest, BoltTravelsTwentyUnitsThenEnds)
{
    CPLightningShot bolt("b");
    ASSERT_TRUE(bolt.SetParams(kBolt));
    // The launch speed of 99 does not move the bolt: 16 steps of 1.25 units reach exactly 20.
    bolt.Launch({0, 0, 0}, {1, 0, 0}, 99, nullptr);
    CountedPtr<CPGameObject> hit;
    for (int step = 1; step <= 16; ++step)
        ASSERT_EQ(bolt.Step(hit), 1) << "step " << step;
    EXPECT_EQ(bolt.GetTravelled(), 20.0f);
    EXPECT_EQ(bolt.GetPosition(), (Vector3{20, 0, 0}));
    // Past its range the bolt ends with -1 and does not move again.
    EXPECT_EQ(bolt.Step(hit), -1);
    EXPECT_EQ(bolt.GetPosition(), (Vector3{20, 0, 0}));
    EXPECT_FALSE(hit);
}

TEST_F(ShotTest, ALaunchSpeedOfZeroOrMoreBecomesTheDamageNotTheBoltsSpeed)
{
    // The list's third number is 7; the bolt flies at its bolt speed, 10, whatever speed it is launched with.
    const struct {
        float speed;
        float damage;
    } cases[] = {{12.0f, 12.0f}, {0.0f, 0.0f}, {-1.0f, 7.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        CPLightningShot bolt("b");
        ASSERT_TRUE(bolt.SetParams(kBolt));
        bolt.Launch({0, 0, 0}, {1, 0, 0}, c.speed, nullptr);
        EXPECT_EQ(bolt.GetSpeed(), c.speed);
        EXPECT_EQ(bolt.GetDamage(), c.damage);
        CountedPtr<CPGameObject> hit;
        ASSERT_EQ(bolt.Step(hit), 1);
        // Whatever the launch speed, one step moves the bolt 1.25 units at its bolt speed.
        EXPECT_EQ(bolt.GetPosition(), (Vector3{1.25f, 0, 0}));
    }
    // A pooled bolt that a weapon launched comes back as the list made it: launched again at -1 it deals the
    // list's number, not the weapon's.
    CPShotPool pool;
    auto prototype = std::make_unique<CPLightningShot>("b");
    ASSERT_TRUE(prototype->SetParams(kBolt));
    pool.Register("b", std::move(prototype));
    CPShot* byWeapon = pool.Spawn("b", {}, {1, 0, 0}, 12.0f, nullptr);
    SetRaceLevel(nullptr); // the pass takes back every shot
    pool.Update();
    // The pool hands back the same idle bolt; the 12 damage from its earlier launch is gone, and
    // the list's 7 is back.
    auto* again = dynamic_cast<CPLightningShot*>(pool.Spawn("b", {}, {1, 0, 0}, -1.0f, nullptr));
    ASSERT_EQ(again, byWeapon);
    EXPECT_EQ(again->GetDamage(), 7.0f);
}

TEST_F(ShotTest, BandFacesTheEyeFromStartToHead)
{
    CPLightningShot bolt("b");
    ASSERT_TRUE(bolt.SetParams(kBolt));
    // uv0.x is 1 on the head-end vertices 1 and 2.
    bolt.Launch({1, 0, 0}, {1, 0, 0}, 0, nullptr);
    const std::vector<MeshVertex>& band = bolt.GetRenderObject()->WorldVertices();
    EXPECT_EQ(band[1].uv0.x, 1.0f);
    EXPECT_EQ(band[2].uv0.x, 1.0f);
    CountedPtr<CPGameObject> hit;
    // One step moves the head from x = 1 to 2.25, while vertices 0 and 3 stay at the start.
    ASSERT_EQ(bolt.Step(hit), 1);
    // head (2.25, 0, 0); (head - start) x (eye - start) with the eye above the start is along -Y.
    const Vector3 side{0, -0.5f, 0};
    ExpectNear(band[0].position, Vector3{1, 0, 0} + side);
    ExpectNear(band[1].position, Vector3{2.25f, 0, 0} + side);
    ExpectNear(band[2].position, Vector3{2.25f, 0, 0} - side);
    ExpectNear(band[3].position, Vector3{1, 0, 0} - side);
    // After the step the bolt reports no transform change.
    EXPECT_FALSE(bolt.IsTransformChanged());
}

TEST_F(ShotTest, BoltThatMeetsACarLaunchesTheHitEffectAndDamagesIt)
{
    CPShotPool pool;
    auto effect = std::make_unique<RecordingShot>("hit");
    pool.Register("hit", std::move(effect));
    CPGameObject car("car");
    CPGameObject gun("gun");
    CPGameObject firer("firer");
    // The bolt is fired from the gun, a child of firer, and the query must ignore firer, the gun's
    // parent.
    firer.AddChild(&gun);
    m_world.car = &car;

    CPLightningShot bolt("b");
    ASSERT_TRUE(bolt.SetParams(kBolt));
    bolt.Launch({0, 0, 0}, {0, 2, 0}, 0, &gun);
    CountedPtr<CPGameObject> hit;
    // A hit returns 0, puts the car in `hit` and leaves the bolt at its start.
    EXPECT_EQ(bolt.Step(hit), 0);
    EXPECT_EQ(hit.Get(), &car);
    EXPECT_EQ(bolt.GetPosition(), (Vector3{0, 0, 0}));
    ASSERT_EQ(m_world.queries.size(), 1u);
    EXPECT_EQ(m_world.queries[0].ignoreObject, &firer); // never the firer's own car
    // The launch direction (0,2,0) reaches the query normalized.
    ExpectNear(m_world.queries[0].direction, {0, 1, 0});
    EXPECT_FLOAT_EQ(m_world.queries[0].distance, 2.5f);
    ASSERT_EQ(pool.ActiveShots().size(), 1u);
    CPShot* launched = pool.ActiveShots()[0];
    EXPECT_EQ(launched->GetShotName(), "hit");
    EXPECT_EQ(launched->GetLaunchPosition(), (Vector3{0, 0, 0}));
    // The hit effect receives the bolt's hit point where a direction would go, with speed -1 and
    // no owner.
    EXPECT_EQ(launched->GetDirection(), bolt.GetHitPoint());
    EXPECT_EQ(launched->GetSpeed(), -1.0f);
    EXPECT_EQ(launched->GetOwner(), nullptr);

    // The firer's own car is passed over.
    m_world.car = &firer;
    CPLightningShot second("b");
    ASSERT_TRUE(second.SetParams(kBolt));
    second.Launch({0, 0, 0}, {0, 2, 0}, 0, &gun);
    EXPECT_TRUE(second.IsAlive());
}

TEST_F(ShotTest, CloneCopiesTheBolt)
{
    CPLightningShot bolt("b");
    std::vector<std::string> params = kBolt;
    params.back() = "zap.wav,2d";
    ASSERT_TRUE(bolt.SetParams(params));
    // The clone has the same list values and sound entry but a render object of its own.
    std::unique_ptr<CPShot> copy(bolt.Clone());
    auto* clone = dynamic_cast<CPLightningShot*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetShotName(), "b");
    EXPECT_EQ(clone->GetBoltSpeed(), 10.0f);
    EXPECT_EQ(clone->GetDamage(), 7.0f);
    EXPECT_EQ(clone->GetHitEffect(), "hit");
    EXPECT_EQ(clone->GetSoundName(), "zap.wav");
    EXPECT_TRUE(clone->IsSoundFlat());
    EXPECT_EQ(clone->GetRenderObject()->WorldVertices().size(), 4u);
    EXPECT_NE(clone->GetRenderObject(), bolt.GetRenderObject());
}

TEST_F(ShotTest, PoolReusesIdleShotsFirstAndClonesOtherwise)
{
    CPShotPool pool;
    // Building a pool makes it the effect spawner, which is how a bolt reaches it to launch its
    // hit effect.
    EXPECT_EQ(GetEffectSpawner(), &pool);
    pool.Register("s", std::make_unique<RecordingShot>("s"));

    // Only the prototype: a clone.
    CPShot* a = pool.Spawn("s", {}, {0, -1, 0}, 1, nullptr);
    // The first shot is still active, so the second spawn also clones the prototype.
    CPShot* b = pool.Spawn("s", {}, {0, -1, 0}, 1, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.ActiveShots(), (std::vector<CPShot*>{a, b}));

    // Finished shots go back idle in order; the next launch takes the first and keeps the second.
    pool.Update();
    EXPECT_TRUE(pool.ActiveShots().empty());
    EXPECT_EQ(pool.IdleShots("s"), (std::vector<CPShot*>{a, b}));
    // The spawn takes the front of the idle list, so `a` has now been launched twice: once as a
    // clone and once reused.
    EXPECT_EQ(pool.Spawn("s", {1, 1, 1}, {0, -1, 0}, 2, nullptr), a);
    EXPECT_EQ(pool.IdleShots("s"), (std::vector<CPShot*>{b}));
    EXPECT_EQ(static_cast<RecordingShot*>(a)->launches, 2);
    EXPECT_EQ(a->GetPosition(), (Vector3{1, 1, 1}));

    // A living shot stays active while a race runs; without one every shot goes back.
    static_cast<RecordingShot*>(a)->lives = 5;
    // With 5 lives, `a` survives the pass.
    pool.Update();
    EXPECT_EQ(pool.ActiveShots(), (std::vector<CPShot*>{a}));
    SetRaceLevel(nullptr);
    // With no race level, the pass sends back `a` despite its lives, appending it after `b`.
    pool.Update();
    EXPECT_EQ(pool.IdleShots("s"), (std::vector<CPShot*>{b, a}));
}

TEST_F(ShotTest, PoolPassKeepsLivingShotsInOrder)
{
    CPShotPool pool;
    pool.Register("s", std::make_unique<RecordingShot>("s"));
    std::vector<RecordingShot*> shots;
    // Lives alternate 2 and 0, so the pass ends shots 1 and 3 and keeps 0 and 2 in their order.
    for (int lives : {2, 0, 2, 0}) {
        shots.push_back(static_cast<RecordingShot*>(pool.Spawn("s", {}, {0, -1, 0}, 1, nullptr)));
        shots.back()->lives = lives;
    }
    pool.Update();
    EXPECT_EQ(pool.ActiveShots(), (std::vector<CPShot*>{shots[0], shots[2]}));
    EXPECT_EQ(pool.IdleShots("s"), (std::vector<CPShot*>{shots[1], shots[3]}));
}

TEST_F(ShotTest, PoolLaunchesNothingForAnUnknownName)
{
    CPShotPool pool;
    EXPECT_EQ(pool.Spawn("nobody", {}, {0, -1, 0}, 1, nullptr), nullptr);
    EXPECT_FALSE(pool.HasPrototype("nobody"));
    EXPECT_TRUE(pool.ActiveShots().empty());
}

TEST_F(ShotTest, RegisterReplacesAPrototypeAndDropsItsShots)
{
    CPShotPool pool;
    pool.Register("s", std::make_unique<RecordingShot>("s"));
    pool.Spawn("s", {}, {0, -1, 0}, 1, nullptr);
    pool.Update();
    CPShot* old = pool.Spawn("s", {}, {0, -1, 0}, 1, nullptr);
    static_cast<RecordingShot*>(old)->lives = 1;
    // Registering the name again drops the old idle shots, while the one still flying stays
    // active.
    pool.Register("s", std::make_unique<CPLightningShot>("s"));
    EXPECT_TRUE(pool.IdleShots("s").empty());
    pool.Update(); // still flying
    pool.Update(); // finished: deleted, not filed under the new prototype
    EXPECT_TRUE(pool.ActiveShots().empty());
    EXPECT_TRUE(pool.IdleShots("s").empty());
}

TEST_F(ShotTest, OwnerFrameCarriesLaunchIntoTheOwnersSpace)
{
    CPShotPool pool;
    // The Owner frame moves the launch position and direction into the owner's space: (0,0,0)
    // becomes the flare's position, and -Y, turned a quarter about Z, becomes +X.
    pool.Register("plazma", std::make_unique<RecordingShot>("plazma"), ShotFrame::Owner);
    CPGameObject flare("flare");
    flare.SetPosition({3, 4, 5});
    flare.SetRotation(QuaternionRotationAxis({0, 0, 1}, kPi / 2)); // its -Y now points along +X
    CPShot* shot = pool.Spawn("plazma", {0, 0, 0}, {0, -1, 0}, 1, &flare);
    ASSERT_NE(shot, nullptr);
    ExpectNear(shot->GetLaunchPosition(), {3, 4, 5});
    ExpectNear(shot->GetDirection(), {1, 0, 0});
    EXPECT_EQ(shot->GetOwner(), &flare);
}
