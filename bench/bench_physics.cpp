// The physics world's hot paths. Targets: one step of 8 car-like bodies (2 x 4 x 1 box, mass 15, four 1.5-long
// sensors, a controller) driving on the stadium road <= 22 us (2.8 us per car-step, so that an 8-car race runs
// 150 times faster than real time); a sensor cast <= 1 us; the terrain query of a 2 x 4 box over cells of 32
// triangles <= 0.5 us; the level mesh and the simulator of 50,000 triangles <= 100 ms.
// References in the same run: an empty world's step, a step of the same bodies without sensors, copying the
// query's triangle indices, and copying the level's vertex and index bytes.

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "VehicleFixtures.h"
#include "Vehicles/Physics.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace vehicletest;

namespace {

constexpr float kStep = 1.0f / 150.0f;

/// Springs on the four sensors hold the body up; a drive force keeps it at 20 units a second along +x.
class CarController : public PhysicsStepHook {
public:
    void PhysicsStep(KitController& controller, float) override
    {
        const KitVec3 v = KitGetVelocity(controller.body);
        float lift = 0;
        for (int32_t s = 0; s < 4; ++s) {
            const KitSensorHit hit = KitGetSensor(controller.body, s);
            if (hit.depth > 0)
                lift += 400 * hit.depth - 30 * v.z;
        }
        controller.force = {15 * (20 - v.x), -15 * v.y, lift};
    }
};

/// The stadium road with `cars` car-like racers on its lower straight.
class RoadRace {
public:
    RoadRace(int cars, bool withSensors)
    {
        Config::weight_div = 1;
        m_level = MakeLevel(LevelBuilder().StadiumRoad());
        m_physics.BuildLevelCollisionMesh(m_level->mesh.get());
        m_physics.InitSimulator();
        for (int c = 0; c < cars; ++c) {
            m_cars.push_back(MakeBox("car", Start(c), {2, 4, 1}, 15));
            BodyFixture& car = *m_cars.back();
            m_physics.AddActive(car.object.get());
            m_physics.AddObject(car.object.get(), true, 1);
            car.physics->SetupRigidBody();
            const KitBody body = car.physics->GetRigidBody();
            if (withSensors) {
                for (float x : {-0.8f, 0.8f})
                    for (float y : {-1.6f, 1.6f})
                        KitAddSensor(body, {x, y, 0}, {0, 0, -1.5f});
                KitSetController(body, &m_controller);
            }
        }
    }
    static Vector3 Start(int c) { return {-200.0f + 20.0f * static_cast<float>(c), -150.0f + 3.0f * (c % 3 - 1), 1.0f}; }
    /// Back to the start before the straight ends.
    void Restart()
    {
        for (size_t c = 0; c < m_cars.size(); ++c) {
            const KitBody body = m_cars[c]->physics->GetRigidBody();
            const Vector3 p = Start(static_cast<int>(c));
            KitSetPosition(body, {p.x, p.y, p.z});
            KitSetRotation(body, {0, 0, 0, 1});
            KitSetVelocity(body, {20, 0, 0});
            KitSetAngularVelocity(body, {0, 0, 0});
        }
    }
    void Step(int& steps)
    {
        if (steps++ % 3000 == 0)
            Restart();
        KitAdvance(m_physics.GetWorld(), kStep);
    }

    CPPhysics m_physics;
    CarController m_controller;
    std::unique_ptr<LevelFixture> m_level;
    std::vector<std::unique_ptr<BodyFixture>> m_cars;
};

void BM_StepEightCarsOnTheRoad(benchmark::State& state)
{
    RoadRace race(8, true);
    int steps = 0;
    for (auto _ : state)
        race.Step(steps);
    state.counters["per_car_us"] = benchmark::Counter(8.0 * static_cast<double>(state.iterations()) / 1e6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepEightCarsOnTheRoad)->Unit(benchmark::kMicrosecond);

void BM_Reference_StepEightBoxesWithoutSensors(benchmark::State& state)
{
    RoadRace race(8, false);
    int steps = 0;
    for (auto _ : state)
        race.Step(steps);
}
BENCHMARK(BM_Reference_StepEightBoxesWithoutSensors)->Unit(benchmark::kMicrosecond);

void BM_Reference_StepEmptyWorld(benchmark::State& state)
{
    RoadRace race(0, false);
    int steps = 0;
    for (auto _ : state)
        race.Step(steps);
}
BENCHMARK(BM_Reference_StepEmptyWorld)->Unit(benchmark::kMicrosecond);

// A held body with 0 or 32 sensors over the road: the difference per sensor is one cast.
void BM_SensorCasts(benchmark::State& state)
{
    const auto sensors = static_cast<int>(state.range(0));
    RoadRace race(0, false);
    auto car = MakeBox("car", {0, -150, 1}, {2, 4, 1}, 0);
    race.m_physics.AddObject(car->object.get(), true, 1);
    car->physics->SetupRigidBody();
    const KitBody body = car->physics->GetRigidBody();
    for (int s = 0; s < sensors; ++s)
        KitAddSensor(body, {-0.8f + 0.05f * static_cast<float>(s), 0, 0}, {0, 0, -1.5f});
    for (auto _ : state)
        KitAdvance(race.m_physics.GetWorld(), kStep);
    benchmark::DoNotOptimize(KitGetSensor(body, 0).depth);
}
BENCHMARK(BM_SensorCasts)->Arg(0)->Arg(32)->Unit(benchmark::kMicrosecond);

/// A level whose every 4 x 4 cell holds 32 small triangles inside it.
LevelBuilder CellsOf32(int cellsPerSide)
{
    LevelBuilder builder;
    for (int i = 0; i < cellsPerSide; ++i)
        for (int j = 0; j < cellsPerSide; ++j)
            for (int t = 0; t < 32; ++t) {
                const float x = 4.0f * static_cast<float>(i) + 0.2f + 0.1f * static_cast<float>(t);
                const float y = 4.0f * static_cast<float>(j) + 0.5f;
                builder.Triangle({x, y, 0}, {x + 0.05f, y, 0}, {x, y + 3, 0});
            }
    return builder;
}

void BM_TerrainQuery(benchmark::State& state)
{
    LevelCollisionMesh mesh;
    const LevelBuilder builder = CellsOf32(20); // 38,400 vertices: within 16-bit indices
    mesh.Build(builder.positions, builder.indices, MatrixIdentity());
    std::vector<int32_t> out(LevelCollisionMesh::kMaxPerCell);
    int32_t count = 0;
    for (auto _ : state) {
        count = mesh.Query({33, 33, 0}, {35, 37, 1}, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = count;
}
BENCHMARK(BM_TerrainQuery);

void BM_Reference_CopyQueriedIndices(benchmark::State& state)
{
    std::vector<int32_t> from(640, 7), out(LevelCollisionMesh::kMaxPerCell);
    for (auto _ : state) {
        std::memcpy(out.data(), from.data(), from.size() * sizeof(int32_t));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Reference_CopyQueriedIndices);

/// The plane of 158 x 158 quads: 49,928 triangles.
const LevelBuilder& BigPlane()
{
    static const LevelBuilder builder = [] {
        LevelBuilder b;
        const int quads = 158;
        const float size = 1500.0f / quads;
        std::vector<uint16_t> grid;
        for (int i = 0; i <= quads; ++i)
            for (int j = 0; j <= quads; ++j)
                b.positions.push_back({-750 + size * static_cast<float>(i), -750 + size * static_cast<float>(j),
                                       static_cast<float>((i * 7 + j * 3) % 5) * 0.1f});
        auto at = [](int i, int j) { return static_cast<uint16_t>(i * (quads + 1) + j); };
        for (int i = 0; i < quads; ++i)
            for (int j = 0; j < quads; ++j)
                b.indices.insert(b.indices.end(),
                                 {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        return b;
    }();
    return builder;
}

void BM_BuildLevelAndSimulator50k(benchmark::State& state)
{
    auto level = MakeLevel(BigPlane());
    for (auto _ : state) {
        CPPhysics physics;
        physics.BuildLevelCollisionMesh(level->mesh.get());
        physics.InitSimulator();
        benchmark::DoNotOptimize(physics.GetWorld());
    }
    state.counters["triangles"] = static_cast<double>(BigPlane().indices.size() / 3);
}
BENCHMARK(BM_BuildLevelAndSimulator50k)->Unit(benchmark::kMillisecond);

void BM_BuildLevelCollisionMesh50k(benchmark::State& state)
{
    auto level = MakeLevel(BigPlane());
    CPPhysics physics;
    for (auto _ : state)
        physics.BuildLevelCollisionMesh(level->mesh.get());
}
BENCHMARK(BM_BuildLevelCollisionMesh50k)->Unit(benchmark::kMillisecond);

// The simulator alone over a level mesh built beforehand: Bullet's tree over the level's triangles.
void BM_InitSimulator50k(benchmark::State& state)
{
    auto level = MakeLevel(BigPlane());
    for (auto _ : state) {
        state.PauseTiming();
        auto physics = std::make_unique<CPPhysics>();
        physics->BuildLevelCollisionMesh(level->mesh.get());
        state.ResumeTiming();
        physics->InitSimulator();
        benchmark::DoNotOptimize(physics->GetWorld());
        state.PauseTiming();
        physics.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitSimulator50k)->Unit(benchmark::kMillisecond);

void BM_InitSimulatorWithoutLevel(benchmark::State& state)
{
    for (auto _ : state) {
        CPPhysics physics;
        physics.InitSimulator();
        benchmark::DoNotOptimize(physics.GetWorld());
    }
}
BENCHMARK(BM_InitSimulatorWithoutLevel)->Unit(benchmark::kMillisecond);

void BM_Reference_CopyLevelBytes(benchmark::State& state)
{
    const LevelBuilder& builder = BigPlane();
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    for (auto _ : state) {
        positions = builder.positions;
        indices = builder.indices;
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_Reference_CopyLevelBytes)->Unit(benchmark::kMillisecond);

} // namespace
