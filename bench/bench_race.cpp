// A whole race against real time. The sample stadium written with seven enemy starts and two transport cars gives
// eight cars: the player under the harness's computer driver, firing its machine gun all the time, five driven
// opponents and two traffic cars (fed, never driven). Race rules run at 60 frames a race second and the physics at
// 1/150 s steps (1.5 times the frame time a pass); one iteration is 120 race seconds. Target: at least 150 race
// seconds a wall second ("race_x"), the time split into physics, computer cars, level update and shots per frame.
// Reference in the same run: the same number of physics steps of eight bare boxes on the stadium road. The
// physics figure holds the hand-back of the poses to the eight car trees, timed alone as well.
// The driving alone: one AI_Vehicle::Drive step (target 1 us) and AI_Task::Update with five cars, one of them
// driven (target 5 us), beside a walk of 150 path nodes.

#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/MilliClock.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "DynamicSky/SkyScape.h"
#include "Level/ComputerCars.h"
#include "Level/Level.h"
#include "Level/Spline.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderInstaller.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneServices.h"
#include "Vehicles/Car.h"
#include "Vehicles/Physics.h"
#include "Vehicles/ShotFile.h"
#include "Vehicles/ShotPool.h"
#include "Vehicles/VehiclesInstall.h"
#include "levelwriter/LevelWriter.h"
#include "race_harness/AiDriver.h"
#include "VehicleFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFramesPerSecond = 60;
constexpr int kRaceSeconds = 120;
constexpr int kFrames = kFramesPerSecond * kRaceSeconds;
constexpr int kPhysicsStepsPerSecond = 225;

int64_t g_nanoseconds = 0;
uint32_t Milliseconds() { return uint32_t(g_nanoseconds / 1'000'000); }

using Clock = std::chrono::steady_clock;

/// A task that runs a callback at its place in the pass: the race's stopwatch between the tasks it times.
class Probe : public IPRunnable {
public:
    Probe(int32_t priority, std::function<void()> call) : m_call(std::move(call)) { SetPriority(priority); }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Probe"; }
    int32_t TaskKind() const override { return 1; }
    void Update() override { m_call(); }

private:
    std::function<void()> m_call;
};

enum Part { kComputerCars, kPhysics, kShots, kLevel, kParts };

/// The engine as the harness makes it, in a copy of the sample game folder with the eight-car level, the level
/// loaded and started, the harness's driver on the player and stopwatches round the timed tasks.
class Race {
public:
    Race()
    {
        m_home = fs::current_path();
        m_dir = fs::temp_directory_path() / ("vx_bench_race_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::copy(VX_GAME_FOLDER, m_dir, fs::copy_options::recursive);
        fs::current_path(m_dir);
        // The traffic cars are hawks too, so that all eight cars have a body and wheels.
        for (const char* name : {"hawk6_enemy.rdf", "hawk7_enemy.rdf"})
            fs::copy_file("Data/Meshes/hawk5_enemy.rdf", fs::path("Data/Meshes") / name,
                          fs::copy_options::overwrite_existing);
        std::string error;
        levelwriter::SampleOptions options;
        options.enemies = 7;
        ok = levelwriter::WriteSampleLevel(".", error, "level1", options);

        m_settings.ReadFile("config.cfg");
        InstallRenderServices();
        InstallSceneServices();
        InstallVehicles();
        InstallDynamicSky();
        SetMilliClockSource(&Milliseconds);
        m_timer = std::make_unique<CPGlobalTimer>([] { return g_nanoseconds; });
        m_timer->SetPriority(10);
        m_kernel.AddTask(m_timer.get());
        m_materials = std::make_unique<MaterialManager>();
        m_render = std::make_unique<CPRender>([]() -> GfxDevice* { return NullDevice::Create(); });
        ok = ok && m_render->Start();
        m_descriptions = std::make_unique<DescriptionManager>();
        InstallAnimationReaders(*m_descriptions);
        m_animations = std::make_unique<AnimationCache>();
        m_data = std::make_unique<CPGameData>();
        m_cars = std::make_unique<AI_Task>();
        m_physics = std::make_unique<CPPhysics>();
        m_shots = std::make_unique<CPShotPool>();
        ok = ok && LoadShotFile(*m_shots) > 0;
        m_shots->SetPriority(550);
        m_kernel.AddTask(m_shots.get());

        m_data->levelTransportCount = 2;
        m_data->playerCarName = "hawk";
        m_data->lapCount = 100;
        m_data->roundTime = 100;
        m_level = std::make_unique<CPLevel>();
        ok = ok && m_level->Load("level1", false, false) && m_level->raceCars.size() == 7;
        if (!ok)
            return;
        ArmPlayer();
        m_level->Start();
        m_data->levelStarted = true;
        m_level->raceStarted = true;
        m_driver = std::make_unique<AiDriver>();
        m_kernel.AddTask(m_driver.get());

        auto mark = [this](int part, bool end) {
            return [this, part, end] {
                const Clock::time_point now = Clock::now();
                if (end)
                    split[part] += std::chrono::duration<double>(now - m_started[part]).count();
                else
                    m_started[part] = now;
            };
        };
        AddProbe(99, mark(kComputerCars, false));
        AddProbe(101, mark(kComputerCars, true));
        AddProbe(399, mark(kPhysics, false));
        AddProbe(401, mark(kPhysics, true));
        AddProbe(549, [this, start = mark(kShots, false)] {
            start();
            // The trigger stays down and the belt full: a shot whenever the gun is ready.
            RacerObject& player = *m_level->playerRacer;
            player.m_fireTrigger = true;
            player.m_ammunition[0] = 1.0f;
            player.m_outOfAmmo = false;
            const Vector3 ahead = Vec3TransformCoord({0, -30, 0}, player.GetWorldMatrix());
            player.FireWeapon(ahead, nullptr);
        });
        AddProbe(551, mark(kShots, true));
        AddProbe(499, mark(kLevel, false));
        AddProbe(501, mark(kLevel, true));
    }

    ~Race()
    {
        for (IPRunnable* task : m_kernel.RunningTasks())
            m_kernel.RemoveTask(task);
        for (IPRunnable* task : m_kernel.SuspendedTasks())
            m_kernel.RemoveTask(task);
        m_driver.reset();
        if (m_level) {
            if (m_level->IsLoaded())
                m_level->Stop();
            m_level.reset();
        }
        m_probes.clear();
        m_shots.reset();
        m_physics.reset();
        m_cars.reset();
        m_data.reset();
        m_descriptions.reset();
        m_animations.reset();
        if (m_render && m_render->IsRunning())
            m_render->Stop();
        m_render.reset();
        m_materials.reset();
        m_timer.reset();
        SetMilliClockSource(nullptr);
        fs::current_path(m_home);
        fs::remove_all(m_dir);
    }

    void Frame()
    {
        g_nanoseconds += 1'000'000'000 / kFramesPerSecond;
        m_kernel.Pass();
        if (CPRender* render = GetRender())
            if (const CountedPtr<CPRenderBlock> block = render->GetRenderBlock())
                block->Clear();
    }

    /// Laps begun by the player and by the slowest opponent: the cars really race.
    int PlayerLap() const { return m_data->lapRecord.currentLap; }
    int SlowestOpponentLap() const
    {
        int slowest = 1 << 30;
        for (const auto& [key, record] : m_data->raceParticipants)
            slowest = std::min(slowest, record.currentLap);
        return slowest;
    }

    CPPhysics& Physics() { return *m_physics; }

    bool ok = false;
    double split[kParts] = {};

private:
    /// The machine gun of the sample car in the first slot, with a belt that the probe keeps full.
    void ArmPlayer()
    {
        WeaponRecord mgun;
        mgun.name = "mgun";
        mgun.roundsPerShot = 1;
        mgun.shotSpeed = 60;
        mgun.roundsPerLoad = 4;
        mgun.shotsPerSecond = 10;
        m_data->weapons["mgun"] = mgun;
        m_data->activeSetup.weapons[0] = "mgun";
        m_level->playerRacer->m_weaponSlot = 0;
        m_level->playerRacer->SelectWeapon();
    }
    void AddProbe(int32_t priority, std::function<void()> call)
    {
        m_probes.push_back(std::make_unique<Probe>(priority, std::move(call)));
        m_kernel.AddTask(m_probes.back().get());
    }

    fs::path m_home, m_dir;
    ConfigRegistry m_settings;
    TaskKernel m_kernel;
    std::unique_ptr<CPGlobalTimer> m_timer;
    std::unique_ptr<MaterialManager> m_materials;
    std::unique_ptr<CPRender> m_render;
    std::unique_ptr<DescriptionManager> m_descriptions;
    std::unique_ptr<AnimationCache> m_animations;
    std::unique_ptr<CPGameData> m_data;
    std::unique_ptr<AI_Task> m_cars;
    std::unique_ptr<CPPhysics> m_physics;
    std::unique_ptr<CPShotPool> m_shots;
    std::unique_ptr<CPLevel> m_level;
    std::unique_ptr<AiDriver> m_driver;
    std::vector<std::unique_ptr<Probe>> m_probes;
    Clock::time_point m_started[kParts];
};

void BM_EightCarRace120Seconds(benchmark::State& state)
{
    Race race;
    if (!race.ok) {
        state.SkipWithError("the eight-car race did not load");
        return;
    }
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
            race.Frame();
    const double frames = double(state.iterations()) * kFrames;
    const double raceSeconds = double(state.iterations()) * kRaceSeconds;
    state.counters["race_x"] = benchmark::Counter(raceSeconds, benchmark::Counter::kIsRate);
    const char* names[kParts] = {"computer_cars_us", "physics_us", "shots_us", "level_us"};
    for (int p = 0; p < kParts; ++p)
        state.counters[names[p]] = race.split[p] / frames * 1e6;
    state.counters["player_lap"] = race.PlayerLap();
    state.counters["slowest_opponent_lap"] = race.SlowestOpponentLap();
    state.counters["physics_per_car_step_us"] = race.split[kPhysics] / (raceSeconds * kPhysicsStepsPerSecond * 8) * 1e6;
}
BENCHMARK(BM_EightCarRace120Seconds)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the physics figure that is not the simulator: each pass hands the eight bodies' poses to their
// cars, whose whole trees of parts and boxes are placed again. Compare with physics_us above.
void BM_EightCarRacePosesHandedBack(benchmark::State& state)
{
    Race race;
    if (!race.ok) {
        state.SkipWithError("the eight-car race did not load");
        return;
    }
    for (int frame = 0; frame < kFramesPerSecond; ++frame)
        race.Frame();
    for (auto _ : state)
        race.Physics().SyncObjects();
}
BENCHMARK(BM_EightCarRacePosesHandedBack)->Unit(benchmark::kMicrosecond);

void BM_Reference_EightBareBoxesFor120RaceSeconds(benchmark::State& state)
{
    using namespace vehicletest;
    Config::weight_div = 100;
    CPPhysics physics;
    const auto level = MakeLevel(LevelBuilder().StadiumRoad());
    physics.BuildLevelCollisionMesh(level->mesh.get());
    physics.InitSimulator();
    std::vector<std::unique_ptr<BodyFixture>> boxes;
    for (int c = 0; c < 8; ++c) {
        boxes.push_back(MakeBox("car", {-200.0f + 20.0f * float(c), -150.0f + 3.0f * float(c % 3 - 1), 1.25f},
                                {2, 4, 1}, 1500));
        physics.AddActive(boxes.back()->object.get());
        physics.AddObject(boxes.back()->object.get(), true, 1);
        boxes.back()->physics->SetupRigidBody();
    }
    auto restart = [&] {
        for (int c = 0; c < 8; ++c) {
            const KitBody body = boxes[size_t(c)]->physics->GetRigidBody();
            KitSetPosition(body, {-200.0f + 20.0f * float(c), -150.0f + 3.0f * float(c % 3 - 1), 1.25f});
            KitSetRotation(body, {0, 0, 0, 1});
            KitSetVelocity(body, {15, 0, 0});
            KitSetAngularVelocity(body, {0, 0, 0});
        }
    };
    for (auto _ : state) {
        for (int s = 0; s < kRaceSeconds * kPhysicsStepsPerSecond; ++s) {
            if (s % 2000 == 0)
                restart();
            KitAdvance(physics.GetWorld(), CPPhysics::kStep);
        }
    }
    boxes.clear();
}
BENCHMARK(BM_Reference_EightBareBoxesFor120RaceSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The sample's stadium path, five opponents with car parts (no physics) running round it.
class Drivers {
public:
    Drivers()
    {
        const auto stadium = levelwriter::Stadium("c_path", 500, 150);
        SplineRecord record{stadium.name, stadium.closed, {}};
        for (const auto& g : stadium.segments)
            record.segments.push_back({g.p0, g.c1, g.c2, g.p3});
        m_level.pathSpline = std::make_unique<CPSpline>();
        m_level.pathSpline->Build(record);
        for (const auto& n : m_level.pathSpline->nodes)
            ring.push_back(n.get());
        m_level.pathStartNode = ring[0];
        for (int i = 0; i < 5; ++i) {
            m_racers.push_back(std::make_unique<RacerObject>("car" + std::to_string(i)));
            m_parts.push_back(std::make_unique<CPCar>(m_racers.back().get()));
            m_racers.back()->SetCar(m_parts.back().get());
            AI_Vehicle& vehicle = *task.Vehicle(i);
            vehicle.SetPathNode(0, ring[0]);
            vehicle.startTime = 10;
        }
    }
    ~Drivers()
    {
        task.ReleaseTargets();
        for (auto& racer : m_racers)
            racer->SetCar(nullptr);
    }
    /// Car i placed at the ring position `at`, a little beside the line, at speed 20.
    void Feed(int i, size_t at)
    {
        CPLine* node = ring[at % ring.size()];
        const float h = CPSpline::Heading(node, false);
        m_racers[size_t(i)]->SetPosition(node->centre + Vector3{0.5f, 0.5f, 0});
        task.SetVehicleInput(i, m_racers[size_t(i)].get(), {std::cos(h), std::sin(h), 0}, 20, nullptr, 4, 40);
    }

    std::vector<CPLine*> ring;
    CPLevel m_level;
    std::vector<std::unique_ptr<RacerObject>> m_racers;
    std::vector<std::unique_ptr<CPCar>> m_parts;
    AI_Task task;
};

void BM_DriveOneStep(benchmark::State& state)
{
    Drivers drivers;
    size_t at = 0;
    AI_Vehicle& vehicle = *drivers.task.Vehicle(0);
    for (auto _ : state) {
        drivers.Feed(0, ++at);
        vehicle.Drive(AI_Task::kStep);
    }
    benchmark::DoNotOptimize(vehicle.steering);
}
BENCHMARK(BM_DriveOneStep);

void BM_TaskUpdateFiveCars(benchmark::State& state)
{
    Drivers drivers;
    g_frameTime = 1.0f / 60;
    size_t at = 0;
    for (auto _ : state) {
        ++at;
        for (int i = 0; i < 5; ++i)
            drivers.Feed(i, at + size_t(i) * 7);
        drivers.task.Update();
    }
    g_frameTime = 0;
}
BENCHMARK(BM_TaskUpdateFiveCars);

void BM_Reference_Walk150Nodes(benchmark::State& state)
{
    Drivers drivers;
    CPLine* node = drivers.ring[0];
    for (auto _ : state) {
        for (int i = 0; i < 150; ++i)
            node = CPSpline::Ahead(node, 1, false);
        benchmark::DoNotOptimize(node);
    }
}
BENCHMARK(BM_Reference_Walk150Nodes);

} // namespace
