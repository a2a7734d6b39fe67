// CPCar's driving step on the real kit: steering reduction, the climbing help, the locked controls, the slide
// factor, boost fuel and glow, wheel dust and its budget, the lights and the wheel models.
#include "CarWorldTest.h"

#include "Core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace vehicletest;

namespace {

// One physics step; at 150 steps a second, 45 steps are 0.3 s and 135 are 0.9 s, which the slide
// test relies on.
constexpr float kDt = CPPhysics::kStep;

class CarStepTest : public CarWorldTest {
protected:
    // Every test starts on a flat plane, so the wheels' sensors find ground under a car at rest.
    void SetUp() override
    {
        CarWorldTest::SetUp();
        StartWorld(LevelBuilder().Plane());
    }
    // The position is always overwritten, so callers set every option but that one.
    std::unique_ptr<CarFixture> Car(CarOptions options = {})
    {
        options.position = {0, 0, 1.25f};
        return MakeCar(*m_physics, options);
    }
    /// One driving step called by hand, as the kit calls it; the controller carries the step's force and torque.
    static KitController Step(const CarFixture& car)
    {
        KitController controller;
        controller.body = car.Body();
        car.Car()->PhysicsStep(controller, kDt);
        return controller;
    }
    /// Puts the body at a pose at rest and lets the kit take one step, so that the sensors read that pose.
    void Place(const CarFixture& car, Vector3 position, Quaternion rotation = {0, 0, 0, 1})
    {
        KitSetPosition(car.Body(), {position.x, position.y, position.z});
        KitSetRotation(car.Body(), {rotation.x, rotation.y, rotation.z, rotation.w});
        KitSetVelocity(car.Body(), {});
        KitSetAngularVelocity(car.Body(), {});
        KitAdvance(m_physics->GetWorld(), kDt);
        KitSetPosition(car.Body(), {position.x, position.y, position.z});
        KitSetRotation(car.Body(), {rotation.x, rotation.y, rotation.z, rotation.w});
        KitSetVelocity(car.Body(), {});
        KitSetAngularVelocity(car.Body(), {});
    }
    /// What wheel `i` adds to the force sum after a hand-called step.
    static Vector3 WheelForce(const CarFixture& car, int i, float* drove = nullptr)
    {
        // Steps first so the wheel state is fresh. What ReadWheels returns is passed out; these
        // tests expect 1 for a wheel that drove and 0 for one that did not.
        Step(car);
        Vector3 force, torque;
        const float result = car.Car()->ReadWheels(i, force, torque);
        if (drove)
            *drove = result;
        return force;
    }
};

TEST_F(CarStepTest, SteeringIsReducedWithSpeedButNeverWhileSliding)
{
    auto car = Car();
    struct Case {
        float speed, factor;
    };
    // Speed along -Y is forward. The factor falls from 1 at rest to 0.5 at 40 and stays at 0.1
    // from 72 up, so 100 gives the floor too.
    for (Case c : {Case{0, 1}, Case{40, 0.5f}, Case{72, 0.1f}, Case{100, 0.1f}}) {
        KitSetVelocity(car->Body(), {0, -c.speed, 0});
        Step(*car);
        EXPECT_NEAR(car->Car()->GetSteeringFactor(), c.factor, 1e-5) << c.speed;
        EXPECT_NEAR(car->Car()->GetSpeed(), c.speed, 1e-4);
    }
    // Under the handbrake the slide is above 0 and the reduction is skipped even at 100.
    car->Car()->SetBrake(true);
    KitSetVelocity(car->Body(), {0, -100, 0});
    Step(*car);
    EXPECT_GT(car->Car()->GetSlide(), 0);
    EXPECT_EQ(car->Car()->GetSteeringFactor(), 1.0f);
    // A speed whose square is below 0.000001 counts as standing.
    KitSetVelocity(car->Body(), {0, 0.0009f, 0});
    // 0.0009 squared is 8.1e-7, below the 1e-6 threshold, so the speed reads exactly 0.
    Step(*car);
    EXPECT_EQ(car->Car()->GetSpeed(), 0.0f);
}

TEST_F(CarStepTest, OnlyRearWheelsOnAnUpwardSlopeGetTheClimbingHelp)
{
    auto car = Car();
    const float tenDegrees = 10.0f * std::numbers::pi_v<float> / 180;
    struct Case {
        const char* name;
        float pitch;  ///< about the car's X; negative lifts the nose
        int wheel;
        float factor; ///< of the flat drive 100 x 0.5
    };
    // With 10 degrees as 0.1745 radians, climb is 1 + 0.873 = 1.873, so a level rear wheel drives
    // 50 and a nose-up rear one about 50 x 1.873 x 0.985 = 92.2.
    const float climb = 1 + 5 * tenDegrees;
    const Case cases[] = {
        {"level rear", 0, 2, 1},
        {"nose up rear", -tenDegrees, 2, climb * std::cos(tenDegrees)},
        {"nose down rear", tenDegrees, 2, std::cos(tenDegrees)},
        {"nose up front", -tenDegrees, 0, std::cos(tenDegrees)},
    };
    for (const Case& c : cases) {
        // Negative pitch about X lifts the nose; the assertion below checks that sign before any
        // case relies on it.
        Place(*car, {0, 0, 1.25f}, QuaternionRotationAxis({1, 0, 0}, c.pitch));
        float matrix[4][4];
        KitGetTransform(car->Body(), matrix);
        if (c.pitch < 0) {
            ASSERT_GT(-matrix[1][2], 0) << "the nose (-Y) points up";
        }
        car->Car()->SetThrottle(0, 0);
        // The force at zero throttle is taken away from the driven one so that only the drive is
        // left, not the spring or the grip.
        const Vector3 idle = WheelForce(*car, c.wheel);
        car->Car()->SetThrottle(1, 0);
        float drove = 0;
        const Vector3 driven = WheelForce(*car, c.wheel, &drove);
        EXPECT_EQ(drove, 1.0f) << c.name;
        const Vector3 drive = driven - idle;
        // The drive has no Z part, and its length carries the cosine of the pitch, so it lies flat
        // along the ground even on the slope.
        EXPECT_NEAR(drive.z, 0, 1e-4) << c.name;
        EXPECT_NEAR(std::sqrt(Vec3LengthSq(drive)), 50 * c.factor, 1e-2) << c.name;
        EXPECT_LT(drive.y, 0) << c.name << ": the drive pushes toward the nose";
    }
}

TEST_F(CarStepTest, LockedControlsAtRestGiveNoBrakeForceAndNoDrive)
{
    auto car = Car();
    // Let the car settle on its springs first, so that the forces compared below come from a car
    // standing on the plane.
    RunPhysicsTime(1);
    Place(*car, {0, 0, 1.25f});
    car->Car()->SetThrottle(0, 0);
    const Vector3 freeFront = WheelForce(*car, 0);
    const Vector3 freeRear = WheelForce(*car, 2);

    car->Car()->SetLocked(true);
    car->Car()->SetThrottle(1, 0);
    float drove = 1;
    // Locked with full throttle, a wheel at rest drives nothing and adds exactly what it adds free
    // at zero throttle.
    const Vector3 lockedFront = WheelForce(*car, 0, &drove);
    EXPECT_EQ(drove, 0.0f);
    const Vector3 lockedRear = WheelForce(*car, 2, &drove);
    EXPECT_EQ(drove, 0.0f);
    EXPECT_EQ(lockedFront, freeFront);
    EXPECT_EQ(lockedRear, freeRear);
    EXPECT_GT(freeFront.z, 0) << "the spring still carries the car";

    // Rolling forward, the locked front wheels brake against the motion.
    KitSetVelocity(car->Body(), {0, -5, 0});
    const Vector3 braking = WheelForce(*car, 0);
    // Motion is along -Y, so braking pushes toward +Y, more than 100 beyond the force at rest.
    EXPECT_GT(braking.y - lockedFront.y, 100);
}

TEST_F(CarStepTest, SteeringIsClampedOnlyFromAbove)
{
    auto car = Car();
    // Above 0.5 the steering is clamped to 0.5; -0.8 passes, so there is no lower clamp.
    car->Car()->SetThrottle(0, 0.8f);
    EXPECT_EQ(car->Car()->GetSteeringInput(), 0.5f);
    car->Car()->SetThrottle(0, -0.8f);
    EXPECT_EQ(car->Car()->GetSteeringInput(), -0.8f);
    // A call with any value that is not finite changes neither input: the steering stays at -0.8
    // and the throttle drive stays 0, not 0.5.
    car->Car()->SetThrottle(NAN, 0.2f);
    car->Car()->SetThrottle(0.5f, INFINITY);
    EXPECT_EQ(car->Car()->GetSteeringInput(), -0.8f);
    EXPECT_EQ(car->Car()->GetThrottleDrive(), 0.0f);
}

TEST_F(CarStepTest, TheHandbrakeBuildsTheSlideInAThirdOfASecondAndReleasesItInNineTenths)
{
    CarOptions options;
    options.lights = true;
    auto car = Car(options);
    // Braking swaps the two stop light parts at once, before any step.
    car->Car()->SetBrake(true);
    EXPECT_FALSE(car->Part("stoplights")->IsVisible());
    EXPECT_TRUE(car->Part("stoplights2")->IsVisible());
    // 45 steps are 0.3 s, so the slide grows at 3 a second up to its 0.9 limit and ten more steps
    // keep it there.
    for (int i = 0; i < 45; ++i)
        Step(*car);
    EXPECT_NEAR(car->Car()->GetSlide(), 0.9f, 1e-5);
    for (int i = 0; i < 10; ++i)
        Step(*car);
    EXPECT_EQ(car->Car()->GetSlide(), 0.9f);

    car->Car()->SetBrake(false);
    EXPECT_TRUE(car->Part("stoplights")->IsVisible());
    EXPECT_FALSE(car->Part("stoplights2")->IsVisible());
    // It falls at 1 a second: after 134 steps it is still above 0, the 135th brings it to about 0,
    // and one more makes it exactly 0.
    for (int i = 0; i < 134; ++i)
        Step(*car);
    EXPECT_GT(car->Car()->GetSlide(), 0);
    Step(*car);
    EXPECT_NEAR(car->Car()->GetSlide(), 0, 1e-5);
    Step(*car);
    EXPECT_EQ(car->Car()->GetSlide(), 0.0f);
}

TEST_F(CarStepTest, BoostBurnsTheTankInFourSecondsOfFramesThenTheGlowHides)
{
    CarOptions options;
    options.glass = true;
    options.withSounds = true;
    RecordingSoundSystem& sounds = Sounds();
    auto car = Car(options);
    RecordingSound* boostSound = sounds.Find("nitro.wav");
    ASSERT_TRUE(boostSound);
    // Fuel burns only once the level has started (see the next test).
    m_gameData->levelStarted = true;
    car->Car()->SetBoostAmount(1);
    g_frameTime = 0.0625f;
    // At 1/16 s a frame the full tank of 100 lasts 64 frames, 1.5625 per frame. After 63 frames
    // 1.5625 is left, and the 64th empties it.
    for (int frame = 0; frame < 63; ++frame) {
        ++g_frameNumber;
        const KitController controller = Step(*car);
        // A second step in the same frame burns nothing.
        Step(*car);
        if (frame == 0) {
            // On the first frame the glow's cone widens at least 0.455 past its resting -0.09, and
            // the boost sound is rewound and started once.
            EXPECT_LE(car->sprite->m_cone, -0.455f - 0.09f + 1e-5);
            EXPECT_EQ(car->sprite->m_direction, (Vector3{0, 0, 0}));
            EXPECT_EQ(boostSound->plays, 1);
            EXPECT_EQ(boostSound->rewinds, 1);
            // The thrust of full boost is 136 x 100 per second along -Y, times the step.
            EXPECT_LT(controller.force.y, -136 * 100 * kDt + 1);
        }
    }
    EXPECT_NEAR(car->Car()->GetBoostCapacity(), 1.5625f, 1e-3);
    EXPECT_EQ(car->Car()->GetBoostAmount(), 1.0f);
    ++g_frameNumber;
    Step(*car);
    // An empty tank also resets the boost amount to 0 and puts the cone back to -0.09, hiding the
    // glow; the sound is not started again.
    EXPECT_EQ(car->Car()->GetBoostCapacity(), 0.0f);
    EXPECT_EQ(car->Car()->GetBoostAmount(), 0.0f);
    EXPECT_FLOAT_EQ(car->sprite->m_cone, -0.09f);
    EXPECT_EQ(boostSound->plays, 1) << "it kept playing";
}

TEST_F(CarStepTest, BoostThrustPushesAlongTheNoseAndFuelBurnsOnlyOnceTheLevelStarted)
{
    auto car = Car();
    // High above the plane, where the step's force along Y equals the thrust alone: 136 x 100 x
    // 0.5 x kDt.
    Place(*car, {0, 0, 50});
    car->Car()->SetBoostAmount(0.5f);
    g_frameTime = 0.0625f;
    for (int frame = 0; frame < 10; ++frame) {
        ++g_frameNumber;
        const KitController controller = Step(*car);
        EXPECT_NEAR(controller.force.y, -136 * 100 * 0.5f * kDt, 1e-3);
        EXPECT_NEAR(controller.force.x, 0, 1e-4);
    }
    // Ten frames of boost before the level starts leave the tank full.
    EXPECT_EQ(car->Car()->GetBoostCapacity(), 100.0f);
    m_gameData->levelStarted = true;
    ++g_frameNumber;
    Step(*car);
    EXPECT_LT(car->Car()->GetBoostCapacity(), 100.0f);
}

TEST_F(CarStepTest, ACarWithoutSoundsSpacesItsDustFiveTimesAsFar)
{
    RecordingSoundSystem& sounds = Sounds();
    float meanGap[2] = {};
    for (int withSounds = 0; withSounds < 2; ++withSounds) {
        // Each pass has its own particle recorder, so the two cars' dust is counted apart.
        RecordingParticles particles;
        CarOptions options;
        options.withSounds = withSounds == 1;
        // A single wheel, so the gaps measured are between the dust of one wheel only.
        options.xml = R"(<physics><geometry><wheels count="1"/></geometry></physics>)";
        auto car = Car(options);
        car->Car()->SetBrake(true);
        // A fixed seed, so both passes draw the same random numbers.
        RandomSeed(7);
        // One wheel slides along -Y at speed 10; its pose is set at every step.
        for (int step = 0; step < 3000; ++step) {
            const float y = -0.01f * static_cast<float>(step);
            KitSetPosition(car->Body(), {0, y, 1.25f});
            KitSetRotation(car->Body(), {0, 0, 0, 1});
            KitSetVelocity(car->Body(), {0, -10, 0});
            KitSetAngularVelocity(car->Body(), {});
            // Reset every step so that the budget never holds dust back and only the spacing rule
            // decides when dust comes.
            g_sparkBudget = 0;
            KitAdvance(m_physics->GetWorld(), kDt);
        }
        ASSERT_GT(particles.positions.size(), 10u);
        float sum = 0;
        const float lowest = withSounds ? 0.08f : 0.4f;
        for (size_t i = 1; i < particles.positions.size(); ++i) {
            // The gap is a squared distance, so the lower bounds 0.08 and 0.4 and the ratio of 5
            // are in squared units too.
            const float gap = Vec3LengthSq(particles.positions[i] - particles.positions[i - 1]);
            EXPECT_GE(gap, lowest - 1e-4) << i;
            sum += gap;
        }
        meanGap[withSounds] = sum / static_cast<float>(particles.positions.size() - 1);
        EXPECT_EQ(particles.types.front(), "pil_");
        EXPECT_NEAR(particles.positions.front().z, 0.25f, 0.05f);
        if (withSounds) {
            EXPECT_EQ(sounds.Find("vizg.wav")->plays, 1);
        }
    }
    EXPECT_NEAR(meanGap[0] / meanGap[1], 5, 1.0) << meanGap[0] << " " << meanGap[1];
}

TEST_F(CarStepTest, WithTheSparkBudgetSpentNoDustButTheSkidSoundStarts)
{
    RecordingSoundSystem& sounds = Sounds();
    RecordingParticles particles;
    CarOptions options;
    options.withSounds = true;
    auto car = Car(options);
    car->Car()->SetBrake(true);
    // Away from the wheels' first dust positions (their sensor origins), so that the first dust is due.
    Place(*car, {0, 5, 1.25f});
    Step(*car);
    const Vector4 fast{0, -10, 0, 0};
    // A budget of 40 counts as spent: no dust comes and the budget is left as it was, but the skid
    // sound still starts.
    g_sparkBudget = 40;
    for (int i = 0; i < 4; ++i)
        car->Car()->ApplyWheelForces(i, kDt, fast);
    EXPECT_TRUE(particles.positions.empty());
    EXPECT_EQ(sounds.Find("vizg.wav")->plays, 1);
    EXPECT_EQ(g_sparkBudget, 40);

    // Below the budget dust comes, one particle per spawn counted against it; no dust setting, no dust.
    g_sparkBudget = 0;
    for (int i = 0; i < 4; ++i)
        car->Car()->ApplyWheelForces(i, kDt, fast);
    // Each particle spawned adds one to the budget, so the budget ends equal to the number of
    // particles.
    EXPECT_EQ(particles.positions.size(), static_cast<size_t>(g_sparkBudget));
    EXPECT_GT(g_sparkBudget, 0);
    Config::dust = 0;
    const size_t before = particles.positions.size();
    // Moved on again, so that dust would be due if the setting allowed it.
    Place(*car, {0, 10, 1.25f});
    Step(*car);
    for (int i = 0; i < 4; ++i)
        car->Car()->ApplyWheelForces(i, kDt, fast);
    EXPECT_EQ(particles.positions.size(), before);
}

TEST_F(CarStepTest, ReverseLightsShowOnlyWhileRollingBackwards)
{
    CarOptions options;
    options.lights = true;
    auto car = Car(options);
    KitSetVelocity(car->Body(), {0, -3, 0});
    Step(*car);
    // The lights are chosen when the throttle is set, from the motion the last step measured;
    // rolling forward (-3 along Y), full reverse throttle still shows backlights and hides
    // backlights2.
    car->Car()->SetThrottle(-1, 0);
    // The throttle drive is the throttle times 100.
    EXPECT_EQ(car->Car()->GetThrottleDrive(), -100.0f);
    EXPECT_TRUE(car->Part("backlights")->IsVisible());
    EXPECT_FALSE(car->Part("backlights2")->IsVisible());

    // +3 along Y is rolling backwards, so even half reverse throttle shows backlights2.
    KitSetVelocity(car->Body(), {0, 3, 0});
    Step(*car);
    car->Car()->SetThrottle(-0.5f, 0);
    EXPECT_FALSE(car->Part("backlights")->IsVisible());
    EXPECT_TRUE(car->Part("backlights2")->IsVisible());

    // With no throttle the lights go back to the forward state, although the car still rolls
    // backwards.
    car->Car()->SetThrottle(0, 0);
    EXPECT_TRUE(car->Part("backlights")->IsVisible());
    EXPECT_FALSE(car->Part("backlights2")->IsVisible());
}

TEST_F(CarStepTest, WheelModelsTurnAboutXThenSteerAboutZAndSitAtTheirOffset)
{
    auto car = Car();
    RunPhysicsTime(1);
    car->Car()->SetThrottle(0, 0.3f);
    KitSetVelocity(car->Body(), {0, -2, 0});
    const Quaternion before = car->Part("w0")->GetRotation();
    Step(*car);
    // The steps turn the wheels; the models follow once the world's pass places them.
    EXPECT_EQ(car->Part("w0")->GetRotation().x, before.x);
    car->Car()->PlaceWheels();
    for (int i : {0, 2}) {
        CPGameObject* wheel = car->Part("w" + std::to_string(i));
        const float spin = car->Car()->GetSpinAngle(i);
        // Steering input 0.3 turns a front model by -0.3 about Z; rear wheels do not steer.
        const float steer = i < 2 ? -0.3f : 0.0f;
        // The spin about X is applied before the steer about Z, in this product order.
        const Matrix expected = MatrixRotationX(spin) * MatrixRotationZ(steer);
        const Matrix actual = MatrixRotationQuaternion(wheel->GetRotation());
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5) << i << " " << r << c;
        EXPECT_NE(spin, 0.0f);
        EXPECT_EQ(wheel->GetPosition().x, car->Car()->GetSensorOrigin(i).x);
        EXPECT_EQ(wheel->GetPosition().z, car->Car()->GetSuspensionOffset(i));
        // Rolling forward (along -Y) the contact moves backwards: a positive spin speed.
        EXPECT_GT(car->Car()->GetSpinSpeed(i), 1.5f);
    }
    // Rear wheels stand still under the handbrake, front wheels keep turning.
    car->Car()->SetBrake(true);
    // Angles taken after the handbrake is set, so the next step shows which wheels it stops.
    const float rear = car->Car()->GetSpinAngle(2), front = car->Car()->GetSpinAngle(0);
    KitSetVelocity(car->Body(), {0, -2, 0});
    Step(*car);
    EXPECT_EQ(car->Car()->GetSpinAngle(2), rear);
    EXPECT_NE(car->Car()->GetSpinAngle(0), front);
}

TEST_F(CarStepTest, TheEnginePlaysLoopedAndItsPitchFollowsTheSpeed)
{
    RecordingSoundSystem& sounds = Sounds();
    CarOptions options;
    options.withSounds = true;
    auto car = Car(options);
    m_gameData->levelStarted = true;
    RecordingSound* engine = sounds.Find("main.wav");
    g_frameTime = 0.1f;
    ++g_frameNumber;
    KitSetVelocity(car->Body(), {0, -20, 0});
    Step(*car);
    EXPECT_EQ(engine->lastFlags, CNSound::kLooping);
    // At speed 20 the target is 20 x 0.05 + 0.5 = 1.5. A 0.1 s frame moves the pitch 0.1 x 5 =
    // half of the way up from 0, to 0.75.
    EXPECT_NEAR(engine->frequency, (20 * 0.05f + 0.5f) * 0.1f * 5, 1e-4);
    for (int frame = 0; frame < 50; ++frame) {
        ++g_frameNumber;
        KitSetVelocity(car->Body(), {0, -100, 0});
        Step(*car);
    }
    // At speed 100 the target 5.5 is clamped to 3.0, and fifty frames reach it; the looped sound
    // is started only once.
    EXPECT_NEAR(engine->frequency, 3.0f, 1e-3);
    EXPECT_EQ(engine->plays, 1);
}

TEST_F(CarStepTest, TheEnginePitchLandsOnItsTargetInLongFramesAndStaysPlayable)
{
    RecordingSoundSystem& sounds = Sounds();
    CarOptions options;
    options.withSounds = true;
    m_gameData->levelStarted = true;
    // Each row is one car from its creation: frames of (frame time, velocity) and the scale the sound gets after
    // the last. The nose points along -Y, so +Y is reversing. Speed 20 aims at 1.5, speed 30 at 2.0.
    struct Frame {
        float time;
        float vy;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        float scale;
    };
    const Case cases[] = {
        {"a half-second first frame lands on the target", {{0.5f, -20}}, 1.5f},
        {"a two-second frame too", {{1.0f / 60, -20}, {2.0f, -20}}, 1.5f},
        {"long frames swinging between rest and top speed", {{0.5f, -100}, {2.0f, 0}, {0.5f, -100}, {2.0f, 0}}, 0.5f},
        {"a first frame of no time after a load stays playable", {{0, -20}}, 0.02f},
        {"so does a very short one", {{0.0001f, 0}}, 0.02f},
        {"a frame time that is no number changes nothing", {{0.5f, -20}, {std::nanf(""), -100}}, 1.5f},
        {"fast reversing aims by the speed, as forwards", {{0.5f, 30}}, 2.0f},
        {"and is followed at the usual rate", {{0.5f, 0}, {0.1f, 30}}, 0.5f + (2.0f - 0.5f) * 0.5f},
    };
    std::vector<std::unique_ptr<CarFixture>> cars;
    for (const Case& c : cases) {
        // Every car loads its own engine sound, and Find returns the first one with that name, so
        // this car's sound is looked for only among those loaded after it.
        const size_t before = sounds.loaded.size();
        cars.push_back(Car(options));
        CarFixture* car = cars.back().get();
        RecordingSound* engine = nullptr;
        for (size_t i = before; i < sounds.loaded.size(); ++i)
            if (sounds.loaded[i]->name == "main.wav")
                engine = sounds.loaded[i].get();
        ASSERT_NE(engine, nullptr);
        float lowest = 1e9f, highest = -1e9f;
        for (const Frame& frame : c.frames) {
            g_frameTime = frame.time;
            ++g_frameNumber;
            KitSetVelocity(car->Body(), {0, frame.vy, 0});
            Step(*car);
            lowest = std::min(lowest, engine->frequency);
            highest = std::max(highest, engine->frequency);
        }
        // A frame so long that its step would pass the target lands on it exactly; frames of no
        // time stay at the 0.02 floor. In the last case the pitch starts at 0.5 and a 0.1 s frame
        // moves it half way to 2.0, to 1.25.
        EXPECT_NEAR(engine->frequency, c.scale, 1e-4f) << c.what;
        EXPECT_GE(lowest, 0.02f) << c.what;
        EXPECT_LE(highest, 3.0f) << c.what;
    }
    // Reset so that later tests do not inherit the frame time of the last case.
    g_frameTime = 0;
}

} // namespace
