// The race step: wreck and defeat, turn arrows and drift, the effects running out, engine heat, the controls, the
// stop timer and the slam sound; and track recovery's rules (its placement on the physics world is in
// RacerRecoveryTest.cpp).
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"

#include "Core/GameData.h"
#include "Core/Random.h"
#include "Render/Camera.h"
#include "Render/Render.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace racertest;

namespace {


// The racer owns a car and three named parts, a bounding box and physics data that counts as
// standing on the mesh. It also has a slam sound that the sound system finds by name. The frame
// time and particle setting are saved or set for each test.
class RaceStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_car = std::make_unique<CPCar>(&m_racer);
        m_racer.SetCar(m_car.get());
        AddParts(m_racer, {"lflarerear", "rflarerear", "body"}, m_parts);
        m_racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
        m_racer.UpdateTransform();
        // Standing on the level's mesh, so that no recovery is due unless a test asks for one.
        m_physicData = std::make_unique<CPPhysicData>(&m_racer);
        m_physicData->m_candidateCount = 3;
        m_racer.SetPhysicData(m_physicData.get());
        m_sounds.named["slam"] = &m_slam;
        g_frameTime = 1.0f / 60;
        m_savedSystems = Config::psystems;
    }
    void TearDown() override
    {
        Config::psystems = m_savedSystems;
        g_frameTime = 0;
    }

    // Dereferences the lookup unchecked, so only names added in SetUp may be passed.
    CPGameObject& Part(const char* name) { return *m_racer.FindChild(name); }
    // Sets the is-player flag, the player side bit and the level's player together, as a real
    // player car has them.
    void MakePlayer()
    {
        m_racer.m_isPlayer = true;
        m_racer.m_sideFlags = RacerObject::kPlayerCar;
        m_level.player = &m_racer;
    }

    ScriptRecorder m_scripts;
    CPGameData m_data;
    FakeRaceLevel m_level;
    RecordingParticles m_particles;
    RecordingSound m_slam;
    RecordingSoundSystem m_sounds;
    int32_t m_savedSystems = 0;
    std::unique_ptr<CPPhysicData> m_physicData;
    std::unique_ptr<CPCar> m_car;
    RacerObject m_racer;
    std::vector<std::unique_ptr<CPGameObject>> m_parts;
};

TEST_F(RaceStepTest, DamageWithoutTheLockWrecksNothingButThePlayersDefeatIsAnnounced)
{
    MakePlayer();
    // Damage 100 without the lock announces the player's defeat, but the car is not wrecked.
    m_racer.m_damage = 100;
    m_racer.RaceStep(1.0f / 60);
    EXPECT_FALSE(m_racer.m_wrecked);
    EXPECT_TRUE(m_racer.m_defeatAnnounced);
    const std::vector<std::string> sent = m_scripts.Take();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "game_interface show_message proigrish!");
    EXPECT_EQ(sent[1], "game_interface update_arrows 0") << "the step goes on";
    // Take with no argument already took every line, so a filtered Take afterwards finds nothing.
    EXPECT_EQ(m_scripts.Take("jeep"), std::vector<std::string>{}) << "taken already";
}

TEST_F(RaceStepTest, TheDefeatCommandIsSentOnceInsideItsWindow)
{
    // Only the side bit is set here, and the defeat window still runs.
    m_racer.m_sideFlags = RacerObject::kPlayerCar; // the side bit, not the is-player flag, counts here
    m_racer.m_damage = 150;
    std::vector<std::string> defeats;
    // Steps of one second from 1 to 25. A jeep line may appear only in the first second, and the
    // main defeat command once, in the third.
    for (int second = 1; second <= 25; ++second) {
        m_racer.RaceStep(1.0f);
        for (const std::string& line : m_scripts.Take()) {
            if (line.rfind("main ", 0) == 0) {
                defeats.push_back(std::to_string(second) + " " + line);
            } else if (line.rfind("jeep ", 0) == 0) {
                EXPECT_EQ(second, 1) << line;
            }
        }
    }
    EXPECT_EQ(defeats, std::vector<std::string>{"3 main defeat "});
    // The expected 688 is 666 plus one for each of the 22 one-second steps after the command in
    // the third second.
    EXPECT_EQ(m_racer.m_defeatTimer, 666.0f + 22.0f);
}

TEST_F(RaceStepTest, ALockedWreckBrakesHidesItsFlaresSmokesAndStopsStepping)
{
    // A fixed seed makes the smoke's random velocity reproducible, so it can be rebuilt from the
    // same draws below.
    RandomSeed(7);
    m_racer.m_locked = true;
    m_racer.m_damage = 100;
    m_racer.SetVisible(false);
    m_racer.m_timeBonus = 3;
    m_racer.SetPosition({4, 5, 6});
    // Six steps of 0.25 s span 1.5 s, so one smoke every 0.5 s gives three.
    for (int i = 0; i < 6; ++i)
        m_racer.RaceStep(0.25f);
    EXPECT_TRUE(m_racer.m_wrecked);
    EXPECT_TRUE(m_car->GetHandbrake());
    EXPECT_FALSE(Part("lflarerear").IsVisible());
    EXPECT_FALSE(Part("rflarerear").IsVisible());
    EXPECT_TRUE(m_racer.IsVisible());
    EXPECT_EQ(m_racer.m_timeBonus, 3.0f) << "a wreck's step ends after the wreck";
    EXPECT_TRUE(m_scripts.Take().empty()) << "not the player's: no defeat, no arrows";

    ASSERT_EQ(m_particles.spawned.size(), 3u) << "one smoke every 0.5 s";
    // Reseeding replays the draws. The expected velocity uses the first draw for z, the second for
    // y and the third for x.
    RandomSeed(7);
    const float r1 = RandomFraction(), r2 = RandomFraction(), r3 = RandomFraction();
    const SpawnedParticle& smoke = m_particles.spawned[0];
    EXPECT_EQ(smoke.type, "smoke3car");
    EXPECT_EQ(smoke.position, (Vector3{4, 5, 6}));
    EXPECT_EQ(smoke.velocity, (Vector3{1.7f * r3, 1.7f * r2, 3.0f + 0.4f * r1}));
    EXPECT_EQ(smoke.acceleration, (Vector3{0, 0, -1}));
    EXPECT_EQ(smoke.size, 1000.0f);
    EXPECT_EQ(smoke.growth, 1.0f);
    EXPECT_EQ(smoke.life, 2.5f);
    EXPECT_TRUE(smoke.fade);
    EXPECT_FALSE(smoke.stretch);

    m_particles.spawned.clear();
    // With the traffic side set, six more steps spawn no smoke.
    m_racer.m_sideFlags = RacerObject::kTraffic;
    for (int i = 0; i < 6; ++i)
        m_racer.RaceStep(0.25f);
    EXPECT_TRUE(m_particles.spawned.empty()) << "traffic does not smoke";
}

TEST_F(RaceStepTest, ADriftScoresOnlyBeyondHalfASecondInWholeTenths)
{
    MakePlayer();
    m_data.texts["drift_time"] = "Drift";
    struct Case {
        float drift;
        std::vector<std::string> sent;
    };
    // A drift of 0.5 s scores nothing. Longer drifts are cut down to whole tenths, so 0.51 scores
    // 0.5 and 1.29 scores 1.2. Each step ends the drift and zeroes its time.
    const Case cases[] = {
        {0.5f, {"game_interface update_arrows 0"}},
        {0.51f, {"game_interface bonus_points2 time,Drift,0.500000", "game_interface update_arrows 0"}},
        {1.29f, {"game_interface bonus_points2 time,Drift,1.200000", "game_interface update_arrows 0"}},
    };
    for (const Case& c : cases) {
        m_racer.m_driftTime = c.drift;
        m_racer.RaceStep(1.0f / 60); // the car is not sliding: the drift ends
        EXPECT_EQ(m_scripts.Take(), c.sent) << c.drift;
        EXPECT_EQ(m_racer.m_driftTime, 0.0f);
    }
}

TEST_F(RaceStepTest, TheArrowsPointIntoTheOvalsBendsInTheRaceDirection)
{
    MakePlayer();
    struct Case {
        size_t node;
        bool reversed;
        const char* arrow;
    };
    // Nodes 0..19 are the bottom straight, 20..29 the right bend, 30..49 the top straight, 50..59 the left bend.
    const Case cases[] = {
        {10, false, "0"}, {40, false, "0"}, {55, false, "-1"}, {25, false, "-1"},
        {10, true, "0"},  {55, true, "1"},  {25, true, "1"},  {2, false, "0"}, // 27 degrees: no arrow yet
        {1, false, "-1"},
    };
    // Each case sets the road node and its angle by hand and checks the single arrow command.
    // Reversing the race flips the sign of a bend's arrow.
    for (const Case& c : cases) {
        m_level.reversed = c.reversed;
        m_level.roadNode = m_level.nodes[c.node].get();
        m_level.roadAngle = m_level.NodeAngle(m_level.roadNode);
        m_racer.RaceStep(1.0f / 60);
        EXPECT_EQ(m_scripts.Take(), std::vector<std::string>{std::string("game_interface update_arrows ") + c.arrow})
            << c.node << (c.reversed ? " reversed" : "");
    }
}

TEST(RaceStepArrows, APathThatEndsStopsTheWalkAndNoLevelMeansNoTurn)
{
    // The recorder and racer are local objects, without the fixture's car, parts or level.
    ScriptRecorder scripts;
    RacerObject racer;
    racer.m_isPlayer = true;
    racer.RaceStep(1.0f / 60);
    EXPECT_EQ(scripts.Take(), std::vector<std::string>{"game_interface update_arrows 0"}) << "no level";

    FakeRaceLevel open(20, 10, false);
    open.player = &racer;
    open.roadNode = open.nodes[1].get();
    open.roadAngle = open.NodeAngle(open.roadNode);
    // The walk ahead from node 1 stops at node 0, where the open path ends. The arrow then stays
    // at 0.
    EXPECT_EQ(open.Ahead(open.roadNode, 4, false), open.nodes[0].get());
    racer.RaceStep(1.0f / 60);
    EXPECT_EQ(scripts.Take("game_interface"), std::vector<std::string>{"game_interface update_arrows 0"});
}

TEST_F(RaceStepTest, TheEngineWarningFollowsTheTemperatureAcrossPointEight)
{
    EngineRecord engine;
    // At 1 per second, a 0.01 s step moves the temperature by 0.01.
    engine.heatRate = 1.0f; // rise per second
    engine.coolRate = 1.0f; // fall per second
    m_racer.SetEngineRecord(engine);
    struct Case {
        float before;
        float throttle;
        float after;
        std::vector<std::string> sent;
    };
    // Rising to 0.8 sends 1 and falling below it sends 0. The temperature is held within 0 and 1:
    // 0.995 + 0.01 gives 1.0, 0.005 - 0.01 gives 0.0, and neither sends anything.
    const Case cases[] = {
        {0.79f, 1, 0.8f, {"gamemenu engine_temp 1"}},
        {0.8f, 0, 0.79f, {"gamemenu engine_temp 0"}},
        {0.995f, 1, 1.0f, {}},
        {0.005f, 0, 0.0f, {}},
    };
    for (const Case& c : cases) {
        m_racer.m_engineTemperature = c.before;
        m_racer.m_throttle = c.throttle;
        m_racer.RaceStep(0.01f);
        EXPECT_EQ(m_racer.m_engineTemperature, c.after) << c.before;
        EXPECT_EQ(m_scripts.Take("gamemenu"), c.sent) << c.before;
    }
    engine.heatRate = 0;
    m_racer.SetEngineRecord(engine);
    m_racer.m_engineTemperature = 0.8f;
    m_racer.m_throttle = 1;
    m_racer.RaceStep(0.01f);
    EXPECT_EQ(m_racer.m_engineTemperature, 0.8f);
    EXPECT_TRUE(m_scripts.Take("gamemenu").empty()) << "staying at 0.8 sends nothing";
}

TEST_F(RaceStepTest, TheControlsReachTheCarAtTheStep)
{
    m_racer.SetControls(0.5f, 0.25f);
    // Controls are only stored until the step passes them to the car, which scales the throttle by
    // the car's forward drive.
    EXPECT_EQ(m_car->GetThrottleDrive(), 0.0f);
    m_racer.RaceStep(1.0f / 60);
    EXPECT_EQ(m_car->GetThrottleDrive(), 0.5f * m_car->GetParams().forwardDrive);
    EXPECT_EQ(m_car->GetSteeringInput(), 0.25f);
}

TEST_F(RaceStepTest, GloomSparksFollowThePsystemsSetting)
{
    MakePlayer();
    m_racer.m_inGloom = true;
    struct Case {
        int32_t systems;
        size_t sparks;
    };
    // The spark count rises with the setting: 25 gives 60, 50 gives 120 and 1 gives 2. Zero or
    // negative values give none, and 600 is held at 1000.
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{25, 60}, Case{50, 120}, Case{1, 2}, Case{600, 1000}}) {
        Config::psystems = c.systems;
        m_particles.spawned.clear();
        m_racer.RaceStep(0.01f);
        EXPECT_EQ(m_particles.spawned.size(), c.sparks) << c.systems;
    }
    // Each spark lies in the half of the box on its local +Y side, in its corners' order of draws.
    const BoundingVolume& box = m_racer.GetBoundingVolume();
    for (const SpawnedParticle& spark : m_particles.spawned) {
        ASSERT_EQ(spark.type, "iskra3blue");
        EXPECT_GE(spark.position.y, 0.0f);
        EXPECT_LE(spark.position.y, box.m_worldMax.y + 1e-5f);
        EXPECT_GE(spark.position.x, box.m_worldMin.x - 1e-5f);
        EXPECT_LE(spark.position.x, box.m_worldMax.x + 1e-5f);
        EXPECT_EQ(spark.size, 0.2f);
        EXPECT_EQ(spark.growth, 0.5f);
        EXPECT_GE(spark.life, 0.1f);
        EXPECT_LE(spark.life, 0.6f + 1e-6f);
        EXPECT_TRUE(spark.fade);
    }

    Config::psystems = 25;
    // Camera mode 1 is the player's view from inside the car, where no sparks are drawn.
    m_level.cameraMode = 1;
    m_particles.spawned.clear();
    m_racer.RaceStep(0.01f);
    EXPECT_TRUE(m_particles.spawned.empty()) << "the player's own view from inside the car shows none";
}

TEST_F(RaceStepTest, GloomHidesARacerFromAPlayerOutsideItAndEndsAfterFifteenSeconds)
{
    RacerObject player;
    m_level.player = &player;
    Config::psystems = 25;
    m_racer.m_inGloom = true;
    // A player outside the gloom cannot see the racer inside it. The racer is hidden and spawns no
    // sparks.
    m_racer.RaceStep(1.0f);
    EXPECT_FALSE(m_racer.IsVisible());
    EXPECT_TRUE(m_particles.spawned.empty());

    player.m_inGloom = true;
    m_racer.RaceStep(1.0f);
    EXPECT_TRUE(m_racer.IsVisible());
    EXPECT_EQ(m_particles.spawned.size(), 60u);

    player.m_inGloom = false;
    // Steps of one second, fifteen in total with the two above, end the gloom and bring the racer
    // back into view.
    for (int i = 2; i < 15; ++i)
        m_racer.RaceStep(1.0f);
    EXPECT_FALSE(m_racer.m_inGloom);
    EXPECT_TRUE(m_racer.IsVisible()) << "an opponent comes back into view";
}

TEST_F(RaceStepTest, TheForcedBrakeOfAStandingCarEndsAtOnceAndReleasesTheBrake)
{
    // With the left flare unlit, ending the forced brake also releases the handbrake and hides the
    // right flare.
    Part("lflarerear").SetVisible(false);
    m_racer.m_forcedBrake = true;
    m_racer.RaceStep(0.1f);
    EXPECT_FALSE(m_racer.m_forcedBrake);
    EXPECT_FALSE(m_car->GetHandbrake());
    EXPECT_FALSE(Part("rflarerear").IsVisible());

    // A driver holding the brake (left flare lit) keeps it when the forced brake ends.
    Part("lflarerear").SetVisible(true);
    Part("rflarerear").SetVisible(true);
    m_racer.m_forcedBrake = true;
    m_racer.RaceStep(0.1f);
    EXPECT_FALSE(m_racer.m_forcedBrake);
    EXPECT_TRUE(m_car->GetHandbrake());
    EXPECT_TRUE(Part("rflarerear").IsVisible());
}

TEST_F(RaceStepTest, TheStopTimerReleasesTheRacerOnlyBeyondFourSeconds)
{
    m_racer.SetLocked(true);
    m_racer.m_throttleCut = true;
    m_racer.m_stopTimerRunning = true;
    // After four one-second steps the timer stands at exactly 4 and the racer stays locked. Only
    // time beyond 4 releases it.
    for (int i = 0; i < 4; ++i)
        m_racer.RaceStep(1.0f);
    EXPECT_TRUE(m_racer.m_locked) << "at exactly 4";
    EXPECT_EQ(m_racer.m_stopTimer, 4.0f);
    m_racer.RaceStep(0.01f);
    EXPECT_FALSE(m_racer.m_locked);
    EXPECT_FALSE(m_car->IsLocked());
    EXPECT_FALSE(m_racer.m_throttleCut);
    EXPECT_FALSE(m_racer.m_stopTimerRunning);
    EXPECT_EQ(m_racer.m_stopTimer, 0.0f);
    EXPECT_FALSE(m_car->GetHandbrake()) << "set and at once released";
}

TEST_F(RaceStepTest, ThePlayersSlamIsStoppedAndRewoundEveryHalfSecond)
{
    MakePlayer();
    // Five steps of 0.2 s pass 0.5 at 0.6 s. There the sound is stopped and rewound and the timer
    // restarts, so the last two steps leave 0.4.
    for (int i = 0; i < 5; ++i)
        m_racer.RaceStep(0.2f);
    EXPECT_EQ(m_slam.stops, 1) << "after 0.6 s";
    EXPECT_EQ(m_slam.rewinds, 1);
    EXPECT_NEAR(m_racer.m_slamTimer, 0.4f, 1e-6f);

    RacerObject opponent;
    // A racer that is not the player never stops the slam.
    for (int i = 0; i < 5; ++i)
        opponent.RaceStep(0.2f);
    EXPECT_EQ(m_slam.stops, 1);

    m_sounds.named.clear();
    for (int i = 0; i < 5; ++i)
        m_racer.RaceStep(0.2f); // an unknown sound is skipped
    EXPECT_EQ(m_sounds.lookups["slam"], 3);
}

TEST_F(RaceStepTest, CountdownsRunDownWithoutClampAndTheGloomScreenEndsByResettingTheCars)
{
    CPRender render;
    render.m_motionBlur = true;
    render.m_motionBlurAmount = 0.5f;
    m_racer.m_timeBonus = 0.05f;
    m_racer.m_recoveryCooldown = 0.05f;
    m_racer.m_screenEffect = true;
    m_level.ClearRunning();
    // The countdowns pass zero without being clamped: 0.05 - 0.1 leaves -0.05.
    m_racer.RaceStep(0.1f);
    EXPECT_NEAR(m_racer.m_timeBonus, -0.05f, 1e-6f);
    EXPECT_NEAR(m_racer.m_recoveryCooldown, -0.05f, 1e-6f);
    m_racer.RaceStep(0.1f);
    EXPECT_NEAR(m_racer.m_timeBonus, -0.05f, 1e-6f);

    // With the 0.2 s already stepped, 14 more seconds keep the screen effect running. The next
    // second ends it, resets the cars once, restarts the race and turns off motion blur.
    for (int i = 0; i < 14; ++i)
        m_racer.RaceStep(1.0f);
    EXPECT_TRUE(m_racer.m_screenEffect);
    EXPECT_EQ(m_level.resets, 0);
    m_racer.RaceStep(1.0f);
    EXPECT_FALSE(m_racer.m_screenEffect);
    EXPECT_EQ(m_level.resets, 1);
    EXPECT_TRUE(m_level.raceRunning);
    EXPECT_FALSE(render.m_motionBlur);
    EXPECT_EQ(render.m_motionBlurAmount, 0.0f);
}

// Recovery's decision, with the racer's pose, its physics data's candidate count and the car's velocity.

/// The racer turned by `angle` about X (0: upright).
void Tilt(RacerObject& racer, float angle)
{
    // Rotates about X and updates the transform, so recovery reads the new pose.
    racer.SetRotation(QuaternionRotationAxis({1, 0, 0}, angle));
    racer.UpdateTransform();
}

TEST_F(RaceStepTest, RecoveryIsDueWhenForcedOffTheMeshOrTippedOver)
{
    m_racer.SetPosition({0, -m_level.radius + 1, 0.5f});
    struct Case {
        const char* name;
        bool force;
        int32_t candidates;
        float tilt;
        bool recovered;
    };
    // Forcing, an empty candidate list, a 71 degree tilt or lying on the roof each lead to
    // recovery. Upright, 69 degrees and lying on the side do not. A recovery sets the cooldown to
    // 1 and puts the racer at z 2.
    const Case cases[] = {
        {"upright on the mesh", false, 3, 0, false},
        {"forced", true, 3, 0, true},
        {"off the mesh", false, 0, 0, true},
        {"tilted 71 degrees", false, 3, 71 * kPi / 180, true},
        {"tilted 69 degrees", false, 3, 69 * kPi / 180, false},
        {"on its roof", false, 3, kPi, true},
        {"on its side", false, 3, kPi / 2, false},
    };
    for (const Case& c : cases) {
        // The cooldown is cleared before each case so that the previous recovery does not block
        // it.
        m_racer.m_recoveryCooldown = 0;
        m_racer.SetPosition({0, -m_level.radius + 1, 0.5f});
        Tilt(m_racer, c.tilt);
        m_physicData->m_candidateCount = c.candidates;
        m_racer.RecoverToTrack(c.force);
        EXPECT_EQ(m_racer.m_recoveryCooldown, c.recovered ? 1.0f : 0.0f) << c.name;
        if (c.recovered) {
            EXPECT_NEAR(m_racer.GetPosition().z, 2.0f, 1e-6f) << c.name;
        }
    }
}

TEST_F(RaceStepTest, NoRecoveryWhileLockedCoolingDownOrWithoutALevel)
{
    m_physicData->m_candidateCount = 0;
    m_racer.m_locked = true;
    m_racer.RecoverToTrack(true);
    EXPECT_EQ(m_racer.m_recoveryCooldown, 0.0f);

    m_racer.m_locked = false;
    m_racer.m_recoveryCooldown = 0.01f;
    m_racer.RecoverToTrack(true);
    EXPECT_EQ(m_racer.m_recoveryCooldown, 0.01f);

    m_racer.m_recoveryCooldown = 0;
    // The fixture's level is restored afterwards, because the other tests and their teardown rely
    // on it.
    SetRaceLevel(nullptr);
    m_racer.RecoverToTrack(true);
    EXPECT_EQ(m_racer.m_recoveryCooldown, 0.0f);
    SetRaceLevel(&m_level);
}

TEST_F(RaceStepTest, ThePlayersRecoveryStartsTheFlashAndTurnsTheCameraWithTheRace)
{
    MakePlayer();
    CPCamera camera;
    m_level.camera = &camera;
    struct Case {
        bool reversed;
        float heading;
    };
    // Recovery on the bottom straight turns the camera to pi, or to 2pi when the race is reversed,
    // and points the car's nose along the same heading.
    for (const Case c : {Case{false, kPi}, Case{true, 2 * kPi}}) {
        m_level.reversed = c.reversed;
        m_racer.m_recoveryCooldown = 0;
        m_racer.SetPosition({0, -m_level.radius, 0.5f}); // the bottom straight, raced toward -X
        m_racer.RecoverToTrack(true);
        EXPECT_TRUE(m_racer.m_flashFadeOut);
        EXPECT_FALSE(m_racer.m_flashFadeIn);
        EXPECT_EQ(m_racer.m_flashTime, 0.0f);
        EXPECT_NEAR(camera.SmoothedHeading(), c.heading, 1e-5f);
        // The nose (local -Y) points along the heading.
        const Vector3 nose = Vec3TransformNormal({0, -1, 0}, m_racer.GetWorldMatrix());
        EXPECT_NEAR(nose.x, std::cos(c.heading), 1e-5f);
        EXPECT_NEAR(nose.y, std::sin(c.heading), 1e-5f);
    }
}

TEST_F(RaceStepTest, ABlockedSpotIsSkippedAndWithAllThreeBlockedTheLastIsTaken)
{
    // The racer is nearest node 10 of the bottom straight; its spots are the node's start, middle and end.
    const PathNodeData& node = *m_level.nodes[10];
    const Vector3 spots[3] = {node.start, (node.start + node.end) * 0.5f, node.end};
    RacerObject others[3];
    for (RacerObject& other : others) {
        other.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
        // Placed far away so that the other cars block nothing until a test parks them.
        other.SetPosition({0, 500, 0}); // far away
        other.UpdateTransform();
        m_level.cars.push_back(&other);
    }
    m_level.cars.push_back(&m_racer); // itself never blocks
    auto park = [&](RacerObject& other, const Vector3& where) {
        other.SetPosition(where);
        other.UpdateTransform();
    };
    auto recover = [&] {
        m_racer.m_recoveryCooldown = 0;
        m_racer.SetPosition((node.start + node.end) * 0.5f + Vector3{0, 0.5f, 0.5f});
        m_racer.UpdateTransform();
        m_racer.RecoverToTrack(true);
        // Recovery lifts the racer 2 above its spot, so subtracting 2 gives back the spot it
        // chose.
        return m_racer.GetPosition() - Vector3{0, 0, 2};
    };
    auto near = [](Vector3 a, Vector3 b) { return Vec3Length(a - b) < 1e-4f; };

    EXPECT_TRUE(near(recover(), spots[0]));
    // Three units back in x lies inside the other car's box over the start spot.
    const Vector3 behind{-3, 0, 0}; // away from the node's other spots
    park(others[0], spots[0] + behind);
    EXPECT_TRUE(near(recover(), spots[1])) << "inside another car's box";
    // The other box reaches 2 from its centre in y, so its edge is 6 units from the spot. That is
    // outside both the box test and the 5-unit distance.
    park(others[0], spots[0] + Vector3{0, 8, 0}); // its box ends 6 units from the start spot: outside both tests
    EXPECT_TRUE(near(recover(), spots[0]));
    // At 6.5 the edge is 4.5 units from the spot, within 5, so the start spot counts as blocked.
    park(others[0], spots[0] + Vector3{0, 6.5f, 0}); // 4.5 units off: within 5
    EXPECT_TRUE(near(recover(), spots[1]));
    park(others[1], spots[1]);
    park(others[2], spots[2] + Vector3{0, 0, 1});
    // With every spot blocked, recovery still takes the last one.
    EXPECT_TRUE(near(recover(), spots[2])) << "all blocked: the last all the same";

    // The level's player racer counts too, outside the list.
    for (RacerObject& other : others)
        park(other, {0, 500, 0});
    RacerObject player;
    player.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
    park(player, spots[0] + behind);
    // The level's player blocks a spot even though it is not in the car list.
    m_level.player = &player;
    EXPECT_TRUE(near(recover(), spots[1]));
    m_level.player = nullptr;
}

} // namespace
