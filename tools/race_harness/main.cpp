// race_harness: runs a race level headless in a game folder (the current folder). The renderer runs on the null
// device and draws nothing; the global timer and the millisecond clock advance by --dt a pass, so a run is the
// same on every machine. It does what the race scripts do around a race (transport count, InitLevel, laps, lap
// time, StartLevel, level started, race clock on), runs the passes, stops and deletes the level and runs ten
// passes more, and prints what it loaded and where the race ended. With --scripts the folder's listed scripts
// run beside the race; --driver names what drives the player: "scripted" along the path, "ai" a computer driver
// of the opponents' kind (AiDriver.h).

#include "AiDriver.h"
#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/MilliClock.h"
#include "Core/TaskKernel.h"
#include "Core/TextNumbers.h"
#include "DynamicSky/SkyScape.h"
#include "Core/Timer.h"
#include "Level/ComputerCars.h"
#include "Level/Level.h"
#include "Level/LevelFile.h"
#include "Script/LuaScript.h"
#include "Script/ScriptManager.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderInstaller.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneServices.h"
#include "Vehicles/Physics.h"
#include "Vehicles/VehiclesInstall.h"
#include "ScriptedDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string level = "level1";
    bool single = false;
    bool reversed = false;
    int laps = 3;
    int transport = 0;
    std::string playerModel = "hawk";
    int frames = 600;
    double dt = 1.0 / 60.0;
    bool stop = true;
    bool scripts = false;
    std::string driver; ///< empty: nothing drives the player
    float speed = 0;    ///< the scripted driver's, units a second
};

/// The drivers --driver may name.
bool KnownDriver(const std::string& name) { return name == "scripted" || name == "ai"; }

int Usage()
{
    std::fprintf(stderr, "usage: race_harness [--level NAME] [--single] [--reversed] [--laps N] [--transport N] "
                         "[--player-model NAME] [--frames N] [--dt S] [--scripts] [--no-stop] "
                         "[--driver scripted --speed V | --driver ai]\n");
    return 2;
}

std::optional<int> Whole(const char* text, int low, int high)
{
    const std::optional<float> value = WholeTextToFloat(text);
    if (!value || *value != std::floor(*value) || *value < float(low) || *value > float(high))
        return std::nullopt;
    return int(*value);
}

bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--single") {
            options.single = true;
        } else if (arg == "--reversed") {
            options.reversed = true;
        } else if (arg == "--no-stop") {
            options.stop = false;
        } else if (arg == "--scripts") {
            options.scripts = true;
        } else if (!value) {
            return false;
        } else if (arg == "--level") {
            options.level = argv[++i];
        } else if (arg == "--driver") {
            if (!KnownDriver(value))
                return false;
            options.driver = argv[++i];
        } else if (arg == "--speed") {
            const std::optional<float> speed = WholeTextToFloat(value);
            if (!speed || !std::isfinite(*speed) || std::fabs(*speed) > 10000)
                return false;
            options.speed = *speed;
            ++i;
        } else if (arg == "--player-model") {
            options.playerModel = argv[++i];
        } else if (arg == "--laps" || arg == "--transport" || arg == "--frames") {
            const std::optional<int> n = Whole(value, 0, arg == "--frames" ? 10'000'000 : 1000);
            if (!n)
                return false;
            (arg == "--laps" ? options.laps : arg == "--transport" ? options.transport : options.frames) = *n;
            ++i;
        } else if (arg == "--dt") {
            const std::optional<float> dt = WholeTextToFloat(value);
            if (!dt || !std::isfinite(*dt) || *dt <= 0 || *dt > 1)
                return false;
            options.dt = *dt;
            ++i;
        } else {
            return false;
        }
    }
    // A speed is the scripted driver's alone.
    return options.driver == "scripted" || options.speed == 0;
}

// The clocks every pass reads: nanoseconds for the global timer, milliseconds for timeGetTime.
int64_t g_nanoseconds = 0;
uint32_t Milliseconds() { return uint32_t(g_nanoseconds / 1'000'000); }

void Passes(TaskKernel& kernel, int count, double dt)
{
    for (int i = 0; i < count; ++i) {
        g_nanoseconds += int64_t(std::llround(dt * 1e9));
        kernel.Pass();
        // No frame is drawn: what the pass submitted is let go as a drawn frame would.
        if (CPRender* render = GetRender())
            if (const CountedPtr<CPRenderBlock> block = render->GetRenderBlock())
                block->Clear();
    }
}

void PrintLoad(const CPLevel& level)
{
    std::printf("load ok sky %d road %s objects %zu checkpoints %zu arrows %zu checks %zu sources %zu nodes %zu\n",
                level.skyNumber, RoadPhysicsName(level.skyNumber).c_str(), level.levelObjects.size(),
                level.checkpointObjects.size(), level.arrowObjects.size(), level.checkObjectEntries.size(),
                level.sourcePoints.size(), level.pathSpline ? level.pathSpline->RingSize() : size_t(0));
    for (size_t i = 0; i < level.raceCars.size(); ++i) {
        const RacerObject& racer = *level.raceCars[i];
        if (&racer == level.playerRacer.Get())
            continue;
        std::printf("opponent %zu %s %s\n", i, racer.GetCarName().c_str(), level.CarDescription(&racer).c_str());
    }
    const Vector3 p = level.playerRacer->GetPosition();
    std::printf("player %s %.2f %.2f %.2f\n", level.CarDescription(level.playerRacer.Get()).c_str(), double(p.x), double(p.y),
                double(p.z));
}

void PrintEnd(const CPLevel& level, const CPGameData& data, int frames)
{
    std::printf("end frames %d lap %d finish %d %d %d\n", frames, data.lapRecord.currentLap, level.finishOrder[0],
                level.finishOrder[1], level.finishOrder[2]);
    const std::map<std::string, LapRecord> participants(data.raceParticipants.begin(), data.raceParticipants.end());
    for (const auto& [key, record] : participants)
        std::printf("participant %s lap %d progress %d\n", key.c_str(), record.currentLap, record.pathProgress);
    for (int lap = 1; lap < data.lapRecord.currentLap && size_t(lap) <= data.lapRecord.lapTimes.size(); ++lap)
        std::printf("laptime %d %.3f\n", lap, double(data.lapRecord.lapTimes[size_t(lap - 1)]));
    // The opponents in order, then the player (already last in rolling mode).
    std::vector<const RacerObject*> cars(level.raceCars.size());
    std::transform(level.raceCars.begin(), level.raceCars.end(), cars.begin(), [](const auto& car) { return car.Get(); });
    if (std::find(cars.begin(), cars.end(), level.playerRacer.Get()) == cars.end())
        cars.push_back(level.playerRacer.Get());
    for (size_t i = 0; i < cars.size(); ++i) {
        const Vector3 p = cars[i]->GetPosition();
        std::printf("car %zu %.2f %.2f %.2f\n", i, double(p.x), double(p.y), double(p.z));
    }
}

/// The engine a level needs, made and torn down in the application's order.
struct Engine {
    ConfigRegistry settings;
    TaskKernel kernel;
    std::unique_ptr<CPGlobalTimer> timer;
    std::unique_ptr<MaterialManager> materials;
    std::unique_ptr<CPRender> render;
    std::unique_ptr<DescriptionManager> descriptions;
    std::unique_ptr<AnimationCache> animations;
    std::unique_ptr<CPGameData> data;
    std::unique_ptr<AI_Task> computerCars;
    std::unique_ptr<CPPhysics> physics;
    std::unique_ptr<ScriptManager> scripts;
    std::vector<CPLuaScript*> listed; ///< the running scripts, deleted with the engine

    bool Start()
    {
        settings.ReadFile("config.cfg");
        InstallRenderServices();
        InstallSceneServices();
        InstallVehicles();
        InstallDynamicSky();
        SetMilliClockSource(&Milliseconds);
        timer = std::make_unique<CPGlobalTimer>([] { return g_nanoseconds; });
        timer->SetPriority(10);
        kernel.AddTask(timer.get());
        materials = std::make_unique<MaterialManager>();
        render = std::make_unique<CPRender>([]() -> GfxDevice* { return NullDevice::Create(); });
        if (!render->Start()) {
            std::fprintf(stderr, "race_harness: the renderer did not start on the null device\n");
            return false;
        }
        descriptions = std::make_unique<DescriptionManager>();
        InstallAnimationReaders(*descriptions);
        animations = std::make_unique<AnimationCache>();
        data = std::make_unique<CPGameData>();
        computerCars = std::make_unique<AI_Task>();
        physics = std::make_unique<CPPhysics>();
        return true;
    }

    /// Every script of Data/Scripts/list.dat runs from the next pass on, in the list's order.
    void StartScripts()
    {
        scripts = std::make_unique<ScriptManager>();
        if (!scripts->LoadList())
            return;
        std::ifstream list("Data/Scripts/list.dat");
        for (std::string line; std::getline(list, line);) {
            std::string name = line.substr(0, line.find_first_of(" \t\r"));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            CPLuaScript* script = name.empty() ? nullptr : scripts->GetScript(name).Get();
            if (!script || std::find(listed.begin(), listed.end(), script) != listed.end())
                continue;
            script->SetPriority(20 + int32_t(listed.size()));
            kernel.AddTask(script);
            listed.push_back(script);
        }
    }

    ~Engine()
    {
        // Every task leaves the kernel before what it is goes.
        for (IPRunnable* task : kernel.RunningTasks())
            kernel.RemoveTask(task);
        for (IPRunnable* task : kernel.SuspendedTasks())
            kernel.RemoveTask(task);
        scripts.reset();
        for (CPLuaScript* script : listed)
            delete script;
        physics.reset();
        computerCars.reset();
        data.reset();
        descriptions.reset();
        animations.reset();
        if (render && render->IsRunning())
            render->Stop();
        render.reset();
        materials.reset();
        timer.reset();
        SetMilliClockSource(nullptr);
    }
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options))
        return Usage();
    Engine engine;
    if (!engine.Start())
        return 1;
    CPGameData& data = *engine.data;

    if (options.scripts)
        engine.StartScripts();
    data.levelTransportCount = options.transport;
    data.playerCarName = options.playerModel;
    auto level = std::make_unique<CPLevel>();
    if (!level->Load(options.level, options.single, options.reversed)) {
        std::printf("load failed\n");
        return 1;
    }
    PrintLoad(*level);
    data.lapCount = options.laps;
    data.roundTime = data.raceClock = 100;
    level->Start();
    data.levelStarted = true;
    level->raceStarted = true;
    std::unique_ptr<IPRunnable> driver;
    if (options.driver == "scripted") {
        driver = std::make_unique<ScriptedDriver>(*level, options.speed);
        driver->SetPriority(ScriptedDriver::kPriority);
        engine.kernel.AddTask(driver.get());
    } else if (options.driver == "ai") {
        driver = std::make_unique<AiDriver>();
        engine.kernel.AddTask(driver.get());
    }

    Passes(engine.kernel, options.frames, options.dt);
    PrintEnd(*level, data, options.frames);
    // The driver goes before the level, whose player it holds.
    if (driver) {
        engine.kernel.RemoveTask(driver.get());
        driver.reset();
    }
    // Without the stop, deleting the level stops it.
    if (options.stop)
        level->Stop();
    level.reset();
    Passes(engine.kernel, 10, options.dt);
    std::fflush(stdout);
    return 0;
}
