// RacerObject::CheckBonuses: touching, the pickups' rules and reports, and the level objects' pushes and locks.
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Render/Render.h"
#include "Scene/SceneTestSupport.h"
#include "Vehicles/BurstShot.h"
#include "Vehicles/Shot.h"
#include "Vehicles/ShotPool.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace racertest;

namespace {

/// Effects the pool launches, by name.
class RecordingEffect : public CPShot {
public:
    using CPShot::CPShot;
    CPShot* Clone() const override
    {
        auto* copy = new RecordingEffect(GetShotName());
        copy->launched = launched;
        return copy;
    }
    bool IsAlive() override { return false; }
    void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner) override
    {
        CPShot::Launch(position, direction, speed, owner);
        launched->push_back(GetShotName());
    }
    std::vector<std::string>* launched = nullptr;
};

class RacerBonusesTest : public ::testing::Test {
protected:
    // Builds a single-box rigid body with mass 20 and an inertia tensor of (1, 1, 1). With that
    // inertia, an angular impulse reads back unchanged as angular velocity, which is why the spin
    // checks compare spin.z with 30 × Mass().
    void SetUp() override
    {
        InstallSceneServices();
        // The clock starts at 100 so that the -10 reset times in the cases lie 110 s in the past,
        // and a push made now is stamped 100.0.
        g_totalTime = 100.0;
        // Set to 1 for every test here. TearDown restores it from m_savedDivisor, which was
        // captured at construction before this line ran.
        Config::weight_div = 1;
        m_physics = std::make_unique<CPPhysics>();
        m_physics->InitSimulator();
        m_physicData = std::make_unique<CPPhysicData>(&m_racer);
        m_physicData->SetBoxMass(2, 4, 1, 20);
        m_physicData->AddBox({0, 0, 0}, {0, 0, 0, 1}, 2, 1, 4, 20);
        m_racer.SetPhysicData(m_physicData.get());
        m_physics->AddActive(&m_racer);
        m_physics->AddObject(&m_racer, true, 1);
        m_physicData->SetupRigidBody();
        KitSetInertiaTensor(Body(), {1, 1, 1});
        m_car = std::make_unique<CPCar>(&m_racer);
        m_racer.SetCar(m_car.get());
        // The rear flares are needed by the brake pickup. A car without them still takes the
        // pickup but logs "no rear flare".
        AddParts(m_racer, {"lflarerear", "rflarerear"}, m_parts);
        m_racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 1, 1}));
        m_racer.UpdateTransform();
        // The pickups act only for this side. The tests that check level objects switch the racer
        // to traffic or to another side.
        m_racer.m_sideFlags = RacerObject::kPlayerCar;
        m_level.player = &m_racer;
        m_level.raceStarted = true;
        // Registers every spark effect the pickups launch. Each effect shares the one record
        // vector, so tests can compare the launch order by name.
        for (const char* name : {"sparks4", "sparks4red", "sparks4_remont", "sparks4_gloom"}) {
            auto effect = std::make_unique<RecordingEffect>(name);
            effect->launched = &m_effects;
            m_pool.Register(name, std::move(effect));
        }
        // Every named sound maps to the same recorder, so m_sound.playing shows whether any of
        // them played. Erasing a name, as the repair test does with "chik", makes that pickup act
        // without its sound.
        for (const char* name : {"chik", "bonus_fast", "bonus_slow", "bonus_minus", "bonus_plus", "enter_sumrak"})
            m_sounds.named[name] = &m_sound;
    }
    void TearDown() override
    {
        // The list holds raw pointers into m_objects, and m_data is destroyed after m_objects.
        // Clearing the list first leaves no entry pointing at a freed object.
        m_data.bonusList.clear();
        // Detached so the racer never refers to m_car while members are being destroyed.
        m_racer.SetCar(nullptr);
        // The physics world is released here, before the physic data and the racer that were added
        // to it.
        m_physics.reset();
        Config::weight_div = m_savedDivisor;
        g_totalTime = 0;
    }

    KitBody Body() const { return m_physicData->GetRigidBody(); }
    float Mass() const { return m_physicData->GetMass(); }
    Vector3 Velocity() const
    {
        const KitVec3 v = KitGetVelocity(Body());
        return {v.x, v.y, v.z};
    }

    /// A bonus object of that name with a box of half extents `half` at `at`, and a child of `child` if given.
    CPGameObject& Bonus(const std::string& name, Vector3 at, const char* child = nullptr, Vector3 half = {1, 1, 1})
    {
        // m_objects owns each object. The bonus list gets only a raw pointer paired with 0.
        m_objects.push_back(std::make_unique<CPGameObject>(name));
        CPGameObject& object = *m_objects.back();
        object.SetKind(GameObjectKind::Group);
        object.SetPosition(at);
        // The box is centred on the object's origin, so `at` is its centre and `half` decides how
        // far it reaches on each axis.
        object.SetBoundingVolume(BoundingVolume({0, 0, 0}, half));
        if (child) {
            m_objects.push_back(std::make_unique<CPGameObject>(child));
            m_objects.back()->SetKind(GameObjectKind::Group);
            // Child boxes are 0.1 half extents about the parent's centre. Some rules test against
            // this glow's box instead of the parent's.
            m_objects.back()->SetBoundingVolume(BoundingVolume({0, 0, 0}, {0.1f, 0.1f, 0.1f}));
            object.AddChild(m_objects.back().get());
        }
        object.UpdateTransform();
        // CheckBonuses scans this list. Pickups it takes are removed, while level objects stay in
        // it.
        m_data.bonusList.push_back({&object, 0});
        return object;
    }

    // Initialised when the fixture is constructed, before SetUp overwrites the setting, so
    // TearDown can put the old value back.
    int32_t m_savedDivisor = Config::weight_div;
    ScriptRecorder m_scripts;
    CPGameData m_data;
    FakeRaceLevel m_level;
    RecordingParticles m_particles;
    RecordingSound m_sound;
    RecordingSoundSystem m_sounds;
    CPShotPool m_pool;
    std::vector<std::string> m_effects;
    std::unique_ptr<CPPhysics> m_physics;
    std::unique_ptr<CPPhysicData> m_physicData;
    std::unique_ptr<CPCar> m_car;
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    RacerObject m_racer;
    std::vector<std::unique_ptr<CPGameObject>> m_parts;
};

TEST_F(RacerBonusesTest, NothingBeforeTheRaceStarts)
{
    // Even with the pickup overlapping exactly, nothing is taken and no script line is sent.
    m_level.raceStarted = false;
    Bonus("bonus_remont", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_data.bonusList.size(), 1u);
    EXPECT_EQ(m_scripts.Take(), std::vector<std::string>{});
}

TEST_F(RacerBonusesTest, BoxesTouchOnlyWhenTheyOverlapDeeply)
{
    // Each rule is probed twice along X: once just inside its reach and once 0.01 or 0.02 beyond
    // it.
    struct Case {
        const char* name;
        const char* child;
        Vector3 half;
        float apart; ///< along X
        bool touches;
    };
    const Case cases[] = {
        {"bonus_remont", nullptr, {1, 1, 1}, 0.60f, true}, // (1 + 1) / 3.3 = 0.606
        {"bonus_remont", nullptr, {1, 1, 1}, 0.61f, false},
        {"light", nullptr, {1, 1, 1}, 0.99f, true}, // k 2
        {"light", nullptr, {1, 1, 1}, 1.01f, false},
        {"fake", "glow4", {1, 1, 1}, 1.99f, true}, // k 1
        {"fake", "glow4", {1, 1, 1}, 2.01f, false},
        {"sphere", "sphera", {0.1f, 0.1f, 1}, 1.36f, true}, // x, y half extents 3.5: 4.5 / 3.3 = 1.3636
        {"sphere", "sphera", {0.1f, 0.1f, 1}, 1.37f, false},
        {"halo", nullptr, {3, 3, 1}, 1.99f, true}, // x, y: 3 / 3 = 1, k 1
        {"halo", nullptr, {3, 3, 1}, 2.01f, false},
    };
    for (const Case& c : cases) {
        // Traffic for the level objects, which act on it; the player's car for the pickups, which it takes.
        const bool pickup = c.name == std::string("bonus_remont") || c.name == std::string("fake");
        m_racer.m_sideFlags = pickup ? RacerObject::kPlayerCar : RacerObject::kTraffic;
        // One object per case, so only that case's rule can act.
        m_data.bonusList.clear();
        Bonus(c.name, {c.apart, 0, 0}, c.child, c.half);
        // Clears what an earlier case left behind. The halo and sphere times are set 110 s before
        // the clock so their cooldowns cannot block this case.
        m_racer.m_timeBonus = 0;
        m_racer.m_locked = false;
        m_racer.m_lastHaloPush = -10;
        m_racer.m_lastSphereBounce = -10;
        m_racer.CheckBonuses();
        // A touch shows in one of three ways: the pickup left the list, a time bonus was set, or
        // the car was locked. Each case's rule produces at least one of these.
        const bool acted = m_data.bonusList.empty() || m_racer.m_timeBonus != 0 || m_racer.m_locked;
        EXPECT_EQ(acted, c.touches) << c.name << " at " << c.apart;
    }
}

TEST_F(RacerBonusesTest, AnEmptyObjectIsTestedWithItsGlowAndPassedOverWithoutOne)
{
    // A Ferrane car is acted on by the spin field.
    m_racer.m_sideFlags = RacerObject::kFerrane;
    CPGameObject& field = Bonus("empty", {0.7f, 0, 0}, "v_bii");
    // The glow's box (half extents 0.1 about the field's centre) with k 0.8: (1 + 0.1) / 0.8 = 1.375 reaches.
    m_racer.CheckBonuses();
    // The glow's box reaches, so the field gives a 4 s time bonus.
    EXPECT_EQ(m_racer.m_timeBonus, 4.0f);

    m_racer.m_timeBonus = 0;
    m_data.bonusList.clear();
    // With no glow child, the empty object is passed over: no time bonus and it stays listed.
    Bonus("empty", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_timeBonus, 0.0f);
    EXPECT_EQ(m_data.bonusList.size(), 1u);
    (void)field;
}

TEST_F(RacerBonusesTest, ABadgerIsTestedWithItsCollisionBounds)
{
    m_racer.m_modelName = "badger"; // no collision boxes: its collision bounds are inverted and touch nothing
    Bonus("bonus_remont", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_data.bonusList.size(), 1u);
    // Any other model name is tested with the racer's own box, which overlaps the pickup at
    // distance 0, so the repair is taken.
    m_racer.m_modelName = "hawk";
    m_racer.CheckBonuses();
    EXPECT_TRUE(m_data.bonusList.empty());
}

TEST_F(RacerBonusesTest, RepairTakesTwentyDamageDownToZeroAndTellsOnlyThePlayer)
{
    // 12 − 20 would go below zero, so the damage stops at 0.
    m_racer.m_damage = 12;
    Bonus("bonus_remont", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_damage, 0.0f);
    EXPECT_EQ(m_effects, std::vector<std::string>{"sparks4_remont"});
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"game_interface show_message remont!",
                                                           "main update_bonus_list repair"}));
    EXPECT_TRUE(m_data.bonusList.empty());
    EXPECT_EQ(m_sound.playing, true);
    EXPECT_EQ(m_sounds.distances, (std::vector<std::pair<float, float>>{{0.0f, 200.0f}}))
        << "reference distance 0: heard unattenuated";

    m_racer.m_sideFlags = RacerObject::kAzurine; // an opponent: no message
    // 50 − 20 = 30. Only the bonus-list report is sent, because an opponent gets no message.
    m_racer.m_damage = 50;
    Bonus("bonus_remont", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_damage, 30.0f);
    EXPECT_EQ(m_scripts.Take(), std::vector<std::string>{"main update_bonus_list repair"});
}

TEST_F(RacerBonusesTest, WithoutItsSoundRepairDoesNothingButIsStillReportedAndTaken)
{
    // Without the sound the repair does nothing (the damage stays at 12), yet the message, the
    // report and the removal still happen.
    m_sounds.named.erase("chik");
    m_racer.m_damage = 12;
    Bonus("bonus_remont", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_damage, 12.0f);
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"game_interface show_message remont!",
                                                           "main update_bonus_list repair"}));
    EXPECT_TRUE(m_data.bonusList.empty());
}

TEST_F(RacerBonusesTest, AbilitiesStopAtTheirLimitsButThePickupIsStillTaken)
{
    // At the limit of 2, a plus pickup leaves the count at 2. Below, a minus at 0 stays at 0. Both
    // are still reported and removed.
    m_data.maxAbilityCount = 2;
    m_racer.m_abilities = 2;
    Bonus("plus", {0, 0, 0}, "glow4");
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_abilities, 2);
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"game_interface show_message sposobnost+1!",
                                                           "main update_bonus_list plus"}));
    m_racer.m_abilities = 0;
    Bonus("minus", {0, 0, 0}, "glow6");
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_abilities, 0);
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"game_interface show_message sposobnost-1!",
                                                           "main update_bonus_list minus"}));
    EXPECT_TRUE(m_data.bonusList.empty());

    // From 0 the plus raises the count to 1. A game_interface redraw is sent ahead of the message,
    // which did not happen at either limit.
    Bonus("plus", {0, 0, 0}, "glow4");
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_abilities, 1);
    EXPECT_EQ(m_scripts.Take("game_interface").front(), "game_interface redraw_abilities ");
}

TEST_F(RacerBonusesTest, SpeedAndBrakePickupsStopTheCarThroughItsTimers)
{
    // A nonzero throttle makes the cut to 0 visible.
    m_racer.m_throttle = 1;
    Bonus("axel", {0, 0, 0}, "glow3");
    m_racer.CheckBonuses();
    EXPECT_TRUE(m_racer.m_throttleCut);
    EXPECT_EQ(m_racer.m_throttle, 0.0f);
    EXPECT_TRUE(m_racer.m_stopTimerRunning);
    // The speed pickup starts the stop timer at 2.0.
    EXPECT_EQ(m_racer.m_stopTimer, 2.0f);
    EXPECT_EQ(m_scripts.Take("main"), std::vector<std::string>{"main update_bonus_list axel"});

    // Filtering on "main" ignores the interface lines and keeps only the bonus-list report.
    Bonus("brake", {0, 0, 0}, "glow2");
    m_racer.CheckBonuses();
    EXPECT_TRUE(m_racer.m_forcedBrake);
    EXPECT_TRUE(m_car->GetHandbrake());
    EXPECT_EQ(m_scripts.Take("main"), std::vector<std::string>{"main update_bonus_list brake"});
}

TEST_F(RacerBonusesTest, ABrakePickupOnACarWithoutRearFlaresIsTakenWithoutCrashing)
{
    // A racer with no parts, hence no rear flares, and no physic data.
    RacerObject bare("bare");
    CPCar car(&bare);
    bare.SetCar(&car);
    bare.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 1, 1}));
    bare.UpdateTransform();
    LogCapture log;
    Bonus("brake", {0, 0, 0}, "glow2");
    bare.CheckBonuses();
    EXPECT_TRUE(m_data.bonusList.empty());
    EXPECT_TRUE(bare.m_forcedBrake);
    EXPECT_TRUE(log.Contains("no rear flare"));
    // car is declared after bare and destroyed first, so it is detached while still alive.
    bare.SetCar(nullptr);
}

TEST_F(RacerBonusesTest, TrafficTakesNoPickupsButLevelObjectsActOnIt)
{
    // Traffic leaves pickups in place.
    m_racer.m_sideFlags = RacerObject::kTraffic;
    Bonus("bonus_remont", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_data.bonusList.size(), 1u);

    m_data.bonusList.clear();
    Bonus("sphere", {0, 0, 0}, "sphera");
    Bonus("empty", {0, 0, 0}, "v_bii");
    Bonus("light", {0, 0, 0});
    // All four level objects overlap the car in the same check, and each applies its own effect.
    Bonus("halo", {0.5f, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_sphereBounces, 1);
    EXPECT_TRUE(m_racer.m_locked);
    // The push is stamped with the current clock.
    EXPECT_EQ(m_racer.m_lastHaloPush, 100.0);
    const KitVec3 spin = KitGetAngularVelocity(Body());
    // The spin field's turn: with inertia 1 the angular velocity equals the impulse of 30 × mass.
    EXPECT_EQ(spin.z, 30.0f * Mass());
    // None of the four is removed.
    EXPECT_EQ(m_data.bonusList.size(), 4u) << "level objects stay";
}

TEST_F(RacerBonusesTest, ASideALevelObjectSparesGetsNothingAndNoLaterRule)
{
    // A sphere that also carries a spin field's glow: the sphere rule holds first for a Ferrane car and does
    // nothing, and the spin rule is not tried.
    m_racer.m_sideFlags = RacerObject::kFerrane;
    CPGameObject& both = Bonus("sphere", {0, 0, 0}, "sphera");
    auto glow = std::make_unique<CPGameObject>("v_bii");
    // Both the sphere glow and the spin field's glow hang on the same object.
    both.AddChild(glow.get());
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_timeBonus, 0.0f);
    EXPECT_EQ(m_racer.m_sphereBounces, 0);

    // The other side is spared by both the spin field and the halo: no time bonus and no velocity.
    m_racer.m_sideFlags = RacerObject::kAzurine;
    m_data.bonusList.clear();
    Bonus("empty", {0, 0, 0}, "v_bii");
    Bonus("halo", {0, 0, 0});
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_timeBonus, 0.0f);
    EXPECT_EQ(Velocity(), (Vector3{}));
    // Emptied before the fixture's objects are freed.
    m_data.bonusList.clear();
}

TEST_F(RacerBonusesTest, SphereBouncesComeInBurstsOfTen)
{
    m_racer.m_sideFlags = RacerObject::kAzurine;
    // The racer sits 0.5 along X from the sphere at the origin. The bounce direction comes out as
    // that offset, (0.5, 0, 0).
    m_racer.SetPosition({0.5f, 0, 0});
    m_racer.UpdateTransform();
    Bonus("sphere", {0, 0, 0}, "sphera");
    // Twelve checks 0.01 s apart all touch, but only ten bounce.
    for (int i = 0; i < 12; ++i) {
        g_totalTime += 0.01;
        m_racer.CheckBonuses();
    }
    EXPECT_EQ(m_racer.m_sphereBounces, 10);
    EXPECT_EQ(m_racer.m_bounceDirection, (Vector3{0.5f, 0, 0}));
    // Each of the ten bounces adds 2 to the upward velocity, giving 20.
    EXPECT_NEAR(Velocity().z, 10 * 2.0f, 1e-3f) << "2m upward per bounce";
    const double last = m_racer.m_lastSphereBounce;
    // 0.99 s after the last bounce the burst is still closed.
    g_totalTime = last + 0.99;
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_sphereBounces, 10);
    // At a full second the count restarts and the first new bounce makes it 1.
    g_totalTime = last + 1.0;
    m_racer.CheckBonuses();
    EXPECT_EQ(m_racer.m_sphereBounces, 1);
}

TEST_F(RacerBonusesTest, SpinLiftsAndTurnsTheCar)
{
    m_racer.m_sideFlags = RacerObject::kFerrane;
    Bonus("empty", {0, 0, 0}, "v_bii");
    m_racer.CheckBonuses();
    // The field lifts the car at 1.5 upward. The turn is only about Z.
    EXPECT_NEAR(Velocity().z, 1.5f, 1e-5f);
    const KitVec3 spin = KitGetAngularVelocity(Body());
    EXPECT_EQ(spin.x, 0.0f);
    EXPECT_EQ(spin.y, 0.0f);
    EXPECT_EQ(spin.z, 30.0f * Mass()) << "inertia 1: the angular velocity is the momentum";
    EXPECT_EQ(m_racer.m_timeBonus, 4.0f);
}

TEST_F(RacerBonusesTest, ALightLocksTheCarUntilTheStopTimerPassesFourSeconds)
{
    m_racer.m_sideFlags = RacerObject::kAzurine;
    // No player car for this racer.
    m_level.player = nullptr;
    Bonus("light", {0, 0, 0});
    // The light locks both the racer and its car, and starts the stop timer from 0.
    m_racer.CheckBonuses();
    EXPECT_TRUE(m_racer.m_locked);
    EXPECT_TRUE(m_car->IsLocked());
    EXPECT_TRUE(m_racer.m_stopTimerRunning);
    EXPECT_EQ(m_racer.m_stopTimer, 0.0f);
    // Emptied so the light cannot act again during the race steps that follow.
    m_data.bonusList.clear();
    // 240 steps of 1/60 s make 4 s. The car must still be locked after them.
    for (int i = 0; i < 240 && m_racer.m_locked; ++i)
        m_racer.RaceStep(1.0f / 60);
    EXPECT_TRUE(m_racer.m_locked) << "not before 4 s";
    // A few more steps take the timer past 4 s, and the lock is released.
    for (int i = 0; i < 5 && m_racer.m_locked; ++i)
        m_racer.RaceStep(1.0f / 60);
    EXPECT_FALSE(m_racer.m_locked);
}

TEST_F(RacerBonusesTest, AHaloPushIsCutToFourHundredInTheSameDirection)
{
    m_racer.m_sideFlags = RacerObject::kFerrane;
    // The halo at the origin, with half extents 12 by 15, overlaps a racer at (3, 4, 0).
    m_racer.SetPosition({3, 4, 0});
    m_racer.UpdateTransform();
    Bonus("halo", {0, 0, 0}, nullptr, {12, 15, 1});
    m_racer.CheckBonuses();
    // 100 × (3, 4, 0) has length 500: cut to (240, 320, 0).
    const Vector3 v = Velocity() * Mass();
    EXPECT_NEAR(v.x, 240.0f, 1e-2f);
    EXPECT_NEAR(v.y, 320.0f, 1e-2f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    ASSERT_EQ(m_particles.spawned.size(), 1u);
    // The push also spawns one "wall" particle and gives a 4 s time bonus.
    EXPECT_EQ(m_particles.spawned[0].type, "wall");
    EXPECT_EQ(m_racer.m_timeBonus, 4.0f);

    // 0.1 s later the halo still overlaps, but no new push or particle comes.
    g_totalTime += 0.1;
    m_racer.CheckBonuses();
    EXPECT_EQ(m_particles.spawned.size(), 1u) << "not again within 0.2 s";
}

TEST_F(RacerBonusesTest, TheGloomPortalDarkensThePlayersRace)
{
    // The portal counts only with its portal_a child.
    Bonus("portal", {0, 0, 0}, "portal_a");
    m_racer.CheckBonuses();
    EXPECT_TRUE(m_racer.m_inGloom);
    EXPECT_TRUE(m_racer.m_screenEffect);
    // Entering the gloom stops the level's race-running flag and turns on the racer's screen
    // effect.
    EXPECT_FALSE(m_level.raceRunning);
    EXPECT_EQ(m_effects, std::vector<std::string>{"sparks4_gloom"});
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"game_interface show_message uron_x2!",
                                                           "main update_bonus_list gloom"}));
    EXPECT_TRUE(m_data.bonusList.empty());
}

} // namespace
