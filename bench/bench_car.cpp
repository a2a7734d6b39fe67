// The car's hot paths. Targets: a physics step of 8 hawk cars driving on the stadium road <= 22 us (2.8 us per
// car-step); CPCar::PhysicsStep with four touching wheels <= 0.5 us; the racer's RaceStep without gloom or bonuses
// <= 1.5 us (every car, every frame), the player's (turn arrows, drift check) and an opponent's.
// References in the same run: a step of the same 8 bodies as bare boxes (no sensors, no car), the kit reads
// one driving step makes (the transform, the velocity, four sensors and eight point velocities), and copying 1 KB
// (about a racer's own state).

#include "CarFixtures.h"
#include "FakeRaceLevel.h"
#include "VehicleFixtures.h"

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Scene/PhysicData.h"
#include "Vehicles/Car.h"
#include "Vehicles/Physics.h"
#include "Vehicles/RacerObject.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace vehicletest;

namespace {

// Every manual advance of the world uses the same step as CPPhysics itself.
constexpr float kStep = CPPhysics::kStep;

// The whole description is read as bytes. A file that does not open gives an empty string, since
// its iterator already equals the end.
std::string HawkDescription()
{
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/sample/Data/Descriptions/hawk.xml", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// The stadium road with eight hawks (or eight bare boxes of the same size and mass) on its lower straight,
/// their noses along +X.
class HawkRace {
public:
    // Both modes build the same level and physics and share one start layout. Only the bodies
    // differ, so the two step benchmarks compare like with like. The weight divisor is set before
    // any body is made.
    explicit HawkRace(bool cars)
    {
        Config::weight_div = 100;
        m_level = MakeLevel(LevelBuilder().StadiumRoad());
        m_physics.BuildLevelCollisionMesh(m_level->mesh.get());
        m_physics.InitSimulator();
        const std::string xml = HawkDescription();
        for (int c = 0; c < 8; ++c) {
            if (cars) {
                CarOptions options;
                options.position = Start(c);
                options.heading = std::numbers::pi_v<float> / 2;
                options.xml = xml;
                m_cars.push_back(MakeCar(m_physics, options));
                // Every car gets the same input, 0.5 and 0, once before the run, and it is not
                // changed afterwards.
                m_physics.SetCarInput(m_cars.back()->racer.get(), 0.5f, 0);
            } else {
                // A box of the same size and mass as the hawk is registered as active, then added
                // as an object, and only then given its rigid body.
                m_boxes.push_back(MakeBox("car", Start(c), {2, 4, 1}, 1500));
                BodyFixture& box = *m_boxes.back();
                m_physics.AddActive(box.object.get());
                m_physics.AddObject(box.object.get(), true, 1);
                box.physics->SetupRigidBody();
            }
        }
        // After the reset, 300 steps let the bodies settle before anything is timed.
        Restart();
        for (int s = 0; s < 300; ++s)
            KitAdvance(m_physics.GetWorld(), kStep);
    }
    // Cars sit 20 apart along X, with Y staggered by c % 3: car 0 is at (-200, -153), car 4 at
    // (-120, -150) and car 7 at (-60, -150).
    static Vector3 Start(int c) { return {-200.0f + 20.0f * static_cast<float>(c), -150.0f + 3.0f * (c % 3 - 1), 1.25f}; }
    KitBody Body(size_t c) const { return m_cars.empty() ? m_boxes[c]->physics->GetRigidBody() : m_cars[c]->Body(); }
    /// Back to the start before the straight ends.
    void Restart()
    {
        // The heading matches how each kind was made: a quarter turn about Z for cars, none for
        // boxes. The quaternion is handed to the kit as x, y, z, w.
        const Quaternion heading = QuaternionRotationAxis({0, 0, 1}, m_cars.empty() ? 0 : std::numbers::pi_v<float> / 2);
        for (size_t c = 0; c < 8; ++c) {
            const KitBody body = Body(c);
            const Vector3 p = Start(static_cast<int>(c));
            KitSetPosition(body, {p.x, p.y, p.z});
            KitSetRotation(body, {heading.x, heading.y, heading.z, heading.w});
            // Each body restarts at 15 along X with no spin.
            KitSetVelocity(body, {15, 0, 0});
            KitSetAngularVelocity(body, {0, 0, 0});
        }
    }
    void Step(int& steps)
    {
        // The counter lives in the caller and survives across iterations. Every 2000th step resets
        // the bodies before advancing.
        if (++steps % 2000 == 0)
            Restart();
        KitAdvance(m_physics.GetWorld(), kStep);
    }

    CPPhysics m_physics;
    std::unique_ptr<LevelFixture> m_level;
    std::vector<std::unique_ptr<BodyFixture>> m_boxes;
    std::vector<std::unique_ptr<CarFixture>> m_cars; // destroyed before the world, which deletes their cars
};

void BM_StepEightHawksOnTheRoad(benchmark::State& state)
{
    HawkRace race(true);
    int steps = 0;
    for (auto _ : state)
        race.Step(steps);
    // kIsRate divides the value by the elapsed seconds, and kInvert then flips it, which gives
    // microseconds per car-step. For 1000 iterations taking 0.02 s: (8 * 1000 / 1e6) / 0.02 = 0.4,
    // and its inverse is 2.5 us.
    state.counters["per_car_us"] = benchmark::Counter(8.0 * static_cast<double>(state.iterations()) / 1e6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // It counts how many of wheels 0 and 3 of the first car touch (0 to 2), as a check that the
    // cars were on the road.
    state.counters["touching"] = race.m_cars[0]->Car()->IsTouching(0) + race.m_cars[0]->Car()->IsTouching(3);
}
BENCHMARK(BM_StepEightHawksOnTheRoad)->Unit(benchmark::kMicrosecond);

void BM_Reference_StepEightBareBoxesOnTheRoad(benchmark::State& state)
{
    HawkRace race(false);
    int steps = 0;
    for (auto _ : state)
        race.Step(steps);
}
BENCHMARK(BM_Reference_StepEightBareBoxesOnTheRoad)->Unit(benchmark::kMicrosecond);

/// One hawk settled on the road with its four wheels touching; its driving step is then called by hand.
struct StandingHawk {
    // The hawk is placed without a heading and settles for 600 steps. Only then do the input and a
    // speed of 20 along -Y apply, so the hand-called step sees a driven car.
    StandingHawk()
    {
        Config::weight_div = 100;
        level = MakeLevel(LevelBuilder().StadiumRoad());
        physics.BuildLevelCollisionMesh(level->mesh.get());
        physics.InitSimulator();
        CarOptions options;
        options.position = {0, -150, 1.25f};
        options.xml = HawkDescription();
        car = MakeCar(physics, options);
        for (int s = 0; s < 600; ++s)
            KitAdvance(physics.GetWorld(), kStep);
        physics.SetCarInput(car->racer.get(), 1, 0.2f);
        KitSetVelocity(car->Body(), {0, -20, 0});
    }
    CPPhysics physics;
    std::unique_ptr<LevelFixture> level;
    std::unique_ptr<CarFixture> car;
};

void BM_CarPhysicsStepFourTouchingWheels(benchmark::State& state)
{
    StandingHawk hawk;
    CPCar* car = hawk.car->Car();
    // The world is never advanced in the loop, so every iteration starts from the same body state.
    // The force written into the controller is kept from being optimised away.
    KitController controller;
    controller.body = hawk.car->Body();
    for (auto _ : state) {
        car->PhysicsStep(controller, kStep);
        benchmark::DoNotOptimize(controller.force);
    }
    // It reports how many of the four wheels touch.
    state.counters["touching"] = car->IsTouching(0) + car->IsTouching(1) + car->IsTouching(2) + car->IsTouching(3);
}
BENCHMARK(BM_CarPhysicsStepFourTouchingWheels);

// The reads mirror one driving step: the transform, the velocity, and for each of four sensors the
// velocity at its point and at its normal. Sums keep the reads from being dropped.
void BM_Reference_KitReadsOfOneDrivingStep(benchmark::State& state)
{
    StandingHawk hawk;
    const KitBody body = hawk.car->Body();
    float matrix[4][4];
    for (auto _ : state) {
        KitGetTransform(body, matrix);
        KitVec3 sum = KitGetVelocity(body);
        for (int32_t s = 0; s < 4; ++s) {
            const KitSensorHit hit = KitGetSensor(body, s);
            const KitVec3 a = KitGetVelocityAtPoint(body, hit.point);
            const KitVec3 b = KitGetVelocityAtPoint(body, hit.normal);
            sum.x += a.x + b.x + hit.depth;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(BM_Reference_KitReadsOfOneDrivingStep);

/// A racer with its car on a plane, at rest on its wheels over the oval's bottom straight.
class StandingRacer {
public:
    explicit StandingRacer(bool player)
    {
        Config::weight_div = 100;
        // The plane is built before the physics that takes its mesh, and m_level is constructed
        // first, so its radius can be read below.
        m_plane = MakeLevel(LevelBuilder().Plane(200, 20));
        m_physics.BuildLevelCollisionMesh(m_plane->mesh.get());
        m_physics.InitSimulator();
        m_physicData = std::make_unique<CPPhysicData>(&m_racer);
        m_physicData->SetBoxMass(2, 4, 1, 1500);
        m_physicData->AddBox({0, 0, 0}, {0, 0, 0, 1}, 2, 1, 4, 1500);
        m_racer.SetPhysicData(m_physicData.get());
        m_racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
        // Wheel children sit at plus or minus 0.8 in X and plus or minus 1.3 in Y.
        const Vector3 wheels[4] = {{0.8f, -1.3f, 0}, {-0.8f, -1.3f, 0}, {0.8f, 1.3f, 0}, {-0.8f, 1.3f, 0}};
        for (int i = 0; i < 4; ++i) {
            m_parts.push_back(std::make_unique<CPGameObject>("w" + std::to_string(i)));
            m_parts.back()->SetPosition(wheels[i]);
            m_racer.AddChild(m_parts.back().get());
        }
        const char* const partNames[] = {"lflarerear", "rflarerear", "stoplights", "stoplights2", "backlights",
                                         "backlights2"};
        for (const char* part : partNames) {
            m_parts.push_back(std::make_unique<CPGameObject>(part));
            m_racer.AddChild(m_parts.back().get());
        }
        // The car is placed at minus the level radius in Y, then registered as active, added as an
        // object, and made a car.
        m_racer.SetPosition({3, -m_level.radius, 1.3f});
        m_racer.UpdateTransform();
        m_physics.AddActive(&m_racer);
        m_physics.AddObject(&m_racer, true, 1);
        m_physics.CreateCar(&m_racer, false);
        // Each settling update uses a 1/60 frame time.
        for (int i = 0; i < 150; ++i) { // settle on the springs
            g_frameTime = 1.0f / 60;
            m_physics.Update();
        }
        // The player and level fields are set only after settling, so the 150 updates run without
        // them.
        m_racer.m_isPlayer = player;
        m_racer.m_sideFlags = player ? RacerObject::kPlayerCar : RacerObject::kFerrane;
        m_level.player = player ? &m_racer : nullptr;
        m_level.roadNode = m_level.nodes[10].get();
        m_level.roadAngle = m_level.NodeAngle(m_level.roadNode);
        m_racer.SetControls(0.5f, 0.1f);
    }
    ~StandingRacer()
    {
        // The car is detached from the racer before the physics cleanup runs, while both are still
        // alive.
        m_racer.SetCar(nullptr);
        m_physics.Cleanup();
    }

    RacerObject& Racer() { return m_racer; }

private:
    FakeRaceLevel m_level;
    std::unique_ptr<LevelFixture> m_plane;
    CPPhysics m_physics;
    std::unique_ptr<CPPhysicData> m_physicData;
    RacerObject m_racer;
    std::vector<std::unique_ptr<CPGameObject>> m_parts;
};

// Each iteration is one racer step of 1/60, the same as the global frame time.
void BM_RaceStep(benchmark::State& state, bool player)
{
    StandingRacer race(player);
    RacerObject& racer = race.Racer();
    g_frameTime = 1.0f / 60;
    for (auto _ : state) {
        racer.RaceStep(1.0f / 60);
        benchmark::DoNotOptimize(racer.m_engineTemperature);
    }
    // It is checked after the loop, so a recovery that happened during the timed steps marks the
    // result as an error.
    if (racer.m_recoveryCooldown > 0)
        state.SkipWithError("the standing car was recovered: the step measured is not the plain one");
}
BENCHMARK_CAPTURE(BM_RaceStep, Opponent, false);
BENCHMARK_CAPTURE(BM_RaceStep, Player, true);

void BM_Reference_Copy1KB(benchmark::State& state)
{
    // 1 KB of ones is copied over zeros.
    std::vector<char> from(1024, 1), to(1024);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Reference_Copy1KB);

} // namespace
