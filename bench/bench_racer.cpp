// The racer's race step, run for every car every frame. Target: RaceStep of a car without gloom or bonuses
// <= 1.5 us, the player's (turn arrows and drift check on the path) and an opponent's. The car stands on a plane
// of the physics world, so the controls go through the world as in a race; no script manager or sound system
// exists, so commands and sounds cost their look-ups only.
// Reference in the same run: copying 1 KB (about the racer's own state).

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
#include <memory>
#include <string>
#include <vector>

using namespace vehicletest;

namespace {

/// A racer with its car on a plane, at rest on its wheels over the oval's bottom straight.
class StandingRacer {
public:
    explicit StandingRacer(bool player)
    {
        Config::weight_div = 100;
        m_plane = MakeLevel(LevelBuilder().Plane(200, 20));
        m_physics.BuildLevelCollisionMesh(m_plane->mesh.get());
        m_physics.InitSimulator();
        m_physicData = std::make_unique<CPPhysicData>(&m_racer);
        m_physicData->SetBoxMass(2, 4, 1, 1500);
        m_physicData->AddBox({0, 0, 0}, {0, 0, 0, 1}, 2, 1, 4, 1500);
        m_racer.SetPhysicData(m_physicData.get());
        m_racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
        const Vector3 wheels[4] = {{0.8f, -1.3f, 0}, {-0.8f, -1.3f, 0}, {0.8f, 1.3f, 0}, {-0.8f, 1.3f, 0}};
        for (int i = 0; i < 4; ++i) {
            m_parts.push_back(std::make_unique<CPGameObject>("w" + std::to_string(i)));
            m_parts.back()->SetPosition(wheels[i]);
            m_racer.AddChild(m_parts.back().get());
        }
        for (const char* flare : {"lflarerear", "rflarerear"}) {
            m_parts.push_back(std::make_unique<CPGameObject>(flare));
            m_racer.AddChild(m_parts.back().get());
        }
        m_racer.SetPosition({3, -m_level.radius, 1.3f});
        m_racer.UpdateTransform();
        m_physics.AddActive(&m_racer);
        m_physics.AddObject(&m_racer, true, 1);
        m_physics.CreateCar(&m_racer, false);
        for (int i = 0; i < 150; ++i) { // settle on the springs
            g_frameTime = 1.0f / 60;
            m_physics.Update();
        }
        m_racer.m_isPlayer = player;
        m_racer.m_sideFlags = player ? RacerObject::kPlayerCar : RacerObject::kFerrane;
        m_level.player = player ? &m_racer : nullptr;
        m_level.roadNode = m_level.nodes[10].get();
        m_level.roadAngle = m_level.NodeAngle(m_level.roadNode);
        m_racer.SetControls(0.5f, 0.1f);
    }
    ~StandingRacer()
    {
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

void RaceStep(benchmark::State& state, bool player)
{
    StandingRacer race(player);
    RacerObject& racer = race.Racer();
    g_frameTime = 1.0f / 60;
    for (auto _ : state) {
        racer.RaceStep(1.0f / 60);
        benchmark::DoNotOptimize(racer.m_engineTemperature);
    }
    if (racer.m_recoveryCooldown > 0)
        state.SkipWithError("the standing car was recovered: the step measured is not the plain one");
}
BENCHMARK_CAPTURE(RaceStep, Opponent, false);
BENCHMARK_CAPTURE(RaceStep, Player, true);

void Reference_Copy1KB(benchmark::State& state)
{
    std::vector<char> from(1024, 1), to(1024);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Reference_Copy1KB);

} // namespace
