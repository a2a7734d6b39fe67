// The race rules of one frame on a level built in code: the scripts "game_interface" and "jeep" and a script of
// the group "main" record what they are told; the frame time is set by hand.

#include "Level/Level.h"

#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Level/ComputerCars.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/Camera.h"
#include "Script/LuaScript.h"
#include "Script/ScriptManager.h"
#include "TestSupport/RecordingSoundSystem.h"
#include "TestSupport/TempDir.h"
#include "Vehicles/Car.h"
#include "Vehicles/RacerObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

/// The scripts the race rules talk to, each keeping what it was told as "command params" lines.
class Listeners {
public:
    // Points the global path resolver at a fresh folder holding three empty scripts and a
    // list.dat, keeping the old root to restore later. Each loaded script is added as a kernel
    // task and kept by name for Take. If LoadList fails, m_running stays empty and every Take
    // returns nothing.
    Listeners()
    {
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
        for (const char* name : {"game_interface", "jeep", "watcher"})
            m_folder.Write(std::string("Data/Scripts/") + name + ".lua", "");
        m_folder.Write("Data/Scripts/list.dat", "game_interface t_system\njeep t_system\nwatcher t_system main\n");
        m_kernel = std::make_unique<TaskKernel>();
        m_scripts = std::make_unique<ScriptManager>();
        if (m_scripts->LoadList())
            for (const char* name : {"game_interface", "jeep", "watcher"}) {
                CPLuaScript* script = m_scripts->GetScript(name).Get();
                m_kernel->AddTask(script);
                m_running[name] = script;
            }
    }
    // Destroys the manager and the kernel before deleting the scripts kept in m_running by hand,
    // then puts the old path root back for later tests.
    ~Listeners()
    {
        m_scripts.reset();
        m_kernel.reset();
        for (auto& [name, script] : m_running)
            delete script;
        GetPathResolver().SetRoot(m_oldRoot);
    }
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Drains every command queued for the named script. Each is rendered as its name, a space,
    // then its params joined by commas, so a command without params ends in a space, as in
    // "game_over ". An unknown name maps to a null script and yields nothing.
    Lines Take(const std::string& name)
    {
        Lines taken;
        CPLuaScript* script = m_running[name];
        while (script && script->NextCommand()) {
            const ScriptCommand* command = script->GetCurrentCommand();
            std::string params;
            for (const std::string& p : command->params)
                params += (params.empty() ? "" : ",") + p;
            taken.push_back(command->name + " " + params);
        }
        return taken;
    }

private:
    TempDir m_folder;
    std::filesystem::path m_oldRoot;
    std::unique_ptr<TaskKernel> m_kernel;
    std::unique_ptr<ScriptManager> m_scripts;
    std::map<std::string, CPLuaScript*> m_running;
};

class RaceRulesTest : public ::testing::Test {
protected:
    // Saves the global frame time for TearDown and sets three laps. It then builds a level that is
    // not rolling, so the level steps the player, with one racer, PLAYER, as both player and
    // focus.
    void SetUp() override
    {
        m_savedFrameTime = g_frameTime;
        m_data.lapCount = 3;
        m_level = std::make_unique<CPLevel>();
        m_level->rolling = false;
        m_player = Racer("PLAYER");
        m_level->playerRacer = m_player;
        m_level->focusRacer = m_player;
    }
    // The level goes first, then each racer drops its car before the racers and gate objects are
    // destroyed. The global frame time is restored last.
    void TearDown() override
    {
        m_level.reset();
        for (auto& racer : m_racers)
            racer->SetCar({});
        m_racers.clear();
        m_objects.clear();
        g_frameTime = m_savedFrameTime;
    }

    // The racer is owned by m_racers, so the pointer stays valid until TearDown.
    RacerObject* Racer(const std::string& name)
    {
        m_racers.push_back(std::make_unique<RacerObject>(name));
        return m_racers.back().get();
    }
    /// Gives the racer a car that was never set up: it has a nitro tank and a speed, and drives nothing.
    CPCar* GiveCar(RacerObject& racer)
    {
        // The car is built with a pointer back to its racer and is owned by m_cars.
        m_cars.push_back(std::make_unique<CPCar>(&racer));
        racer.SetCar(m_cars.back().get());
        return m_cars.back().get();
    }
    /// An object whose box spans 10 units round `centre`, or twice `half` where given.
    CountedPtr<CPGameObject> Gate(const std::string& name, Vector3 centre, Vector3 half = {5, 5, 5})
    {
        // The box is centred on the object's origin with half as its half extents, then moved to
        // centre. The transform is updated so the gate stands in place before the next frame.
        m_objects.push_back(std::make_unique<CPGameObject>(name));
        CPGameObject& gate = *m_objects.back();
        gate.SetShadow(false);
        gate.SetBoundingVolume(BoundingVolume({0, 0, 0}, half));
        gate.SetPosition(centre);
        gate.UpdateTransform();
        return &gate;
    }
    void Frame(float dt)
    {
        // Every rule here runs through CPLevel::Update, with the frame length taken from the
        // global g_frameTime.
        g_frameTime = dt;
        m_level->Update();
    }

    Listeners m_scripts;
    CPGameData m_data;
    std::unique_ptr<CPLevel> m_level;
    RacerObject* m_player = nullptr;
    std::vector<std::unique_ptr<CPCar>> m_cars; // declared before the racers: a racer lets go of its car first
    std::vector<std::unique_ptr<RacerObject>> m_racers;
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    float m_savedFrameTime = 0;
};

TEST_F(RaceRulesTest, ThePlayersPlaceDecidesTheOutcomeOnce)
{
    const struct {
        int32_t order[3];
        int32_t placeToFinish;
        Lines toInterface;
    } cases[] = {
        {{10, -1, -1}, 0, {"place 1st", "show_message finish!"}},
        {{0, 10, -1}, 0, {"place 2nd", "show_message lost!"}},
        {{0, 10, -1}, 1, {"place 2nd", "show_message finish!"}},
        {{0, 1, 10}, 2, {"place 3rd", "show_message finish!"}},
        {{0, 1, 2}, 0, {"show_message lost!"}},
        // A place to finish below 0 lets no place count, the first neither.
        {{10, -1, -1}, -1, {"place 1st", "show_message lost!"}},
        {{0, -1, -1}, 0, {}},
    };
    for (const auto& c : cases) {
        m_level->finished = m_level->gameOver = false;
        std::copy(std::begin(c.order), std::end(c.order), m_level->finishOrder);
        m_level->placeToFinish = c.placeToFinish;
        // Two frames run per case, but only one set of messages is expected, so the second frame
        // must send nothing again.
        Frame(0);
        Frame(0);
        const std::string what = std::to_string(c.order[0]) + "," + std::to_string(c.order[1]) + "," +
                                 std::to_string(c.order[2]) + " / " + std::to_string(c.placeToFinish);
        EXPECT_EQ(m_scripts.Take("game_interface"), c.toInterface) << what;
        const bool decided = !c.toInterface.empty();
        // jeep gets game_over exactly when an outcome was sent, and the finished and gameOver
        // flags follow it.
        EXPECT_EQ(m_scripts.Take("jeep"), decided ? Lines{"game_over "} : Lines{}) << what;
        EXPECT_EQ(m_level->finished, decided) << what;
        EXPECT_EQ(m_level->gameOver, decided) << what;
    }
}

TEST_F(RaceRulesTest, ThePlayersCarStepsInSixtiethsWithTheRemainderCarried)
{
    const struct {
        float dt;
        float remainder;
    } cases[] = {
        {0.04f, 0.04f - 2 * (1.0f / 60.0f)},
        {0.01f, 0.01f},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        // A time scale asking for more than a second of steps drops the rest.
        {1000.0f, 0},
    };
    for (const auto& c : cases) {
        m_level->stepRemainder = 0;
        Frame(c.dt);
        EXPECT_NEAR(m_level->stepRemainder, c.remainder, 1e-6f) << c.dt;
    }
    // In rolling mode the level never steps the player.
    m_level->rolling = true;
    m_level->stepRemainder = 0;
    Frame(0.04f);
    EXPECT_EQ(m_level->stepRemainder, 0.0f);
}

TEST_F(RaceRulesTest, CheckpointsCountOnceInTurnAndTheirTimerRunsOutIntoALoss)
{
    // A started level on lap 1 lets checkpoints count. The first gate carries 12.34 s and the
    // second 5.
    m_data.levelStarted = true;
    m_data.lapRecord.currentLap = 1;
    m_level->checkpointObjects = {{Gate("checkpoint1", {100, 0, 0}), 12.34f}, {Gate("checkpoint2", {200, 0, 0}), 5}};

    // No timer runs before the first checkpoint.
    Frame(1);
    // A full second passes with the timer still at 0, because no gate has been reached.
    EXPECT_EQ(m_level->checkpointTimer, 0.0f);
    m_player->SetPosition({100, 0, 0});
    Frame(0);
    // Entering the first gate sends the checkpoint message with 0 and starts the timer at that
    // gate's 12.34.
    EXPECT_EQ(m_scripts.Take("game_interface"), (Lines{"checkpoint checkpoint!,0"}));
    EXPECT_EQ(m_data.texts.count("bonus_time"), 1u); // made, empty, for the scripts
    EXPECT_EQ(m_level->checkpointTimer, 12.34f);
    // Standing in it again counts nothing.
    Frame(0);
    EXPECT_TRUE(m_scripts.Take("game_interface").empty());
    EXPECT_EQ(m_level->checkpointsPassed, 1);
    m_data.texts["bonus_time"] = "Time bonus";
    m_player->SetPosition({200, 0, 0});
    Frame(0);
    // The bonus uses the bonus_time text set just above, with the remaining time cut to one
    // decimal: 12.34 is shown as 12.300000.
    EXPECT_EQ(m_scripts.Take("game_interface"),
              (Lines{"bonus_points time,Time bonus,12.300000", "checkpoint checkpoint!,1"}));
    // Back to the first: it counts again; with the timer at 0 (the level not started, so it did not run out) no
    // bonus is given.
    m_data.levelStarted = false;
    m_level->checkpointTimer = 0;
    m_player->SetPosition({100, 0, 0});
    Frame(0);
    EXPECT_EQ(m_scripts.Take("game_interface"), (Lines{"checkpoint checkpoint!,1"}));
    m_data.levelStarted = true;

    // The timer running out loses the race.
    m_player->SetPosition({0, 0, 0});
    m_scripts.Take("jeep");
    // Two 0.6 s frames against 1 s: the first leaves 0.4 and sends nothing. The second runs the
    // timer out, sending timeout and lost! to the interface and game_over to jeep, and the timer
    // ends at 0.
    m_level->checkpointTimer = 1;
    Frame(0.6f);
    EXPECT_TRUE(m_scripts.Take("game_interface").empty());
    Frame(0.6f);
    EXPECT_EQ(m_scripts.Take("game_interface"), (Lines{"checkpoint timeout!,1", "show_message lost!"}));
    EXPECT_EQ(m_scripts.Take("jeep"), (Lines{"game_over "}));
    EXPECT_TRUE(m_level->gameOver && m_level->finished);
    EXPECT_EQ(m_level->checkpointTimer, 0.0f);
    // After the outcome no checkpoint passes.
    m_player->SetPosition({200, 0, 0});
    Frame(0);
    EXPECT_TRUE(m_scripts.Take("game_interface").empty());
}

// A gate as thin along the road as the sample's (0.8 units): a pass long enough carries the car over it between two
// looks, and the gate counts all the same; a car put back on the road far off counts only where it lands.
TEST_F(RaceRulesTest, AGateSteppedOverBetweenTwoPassesCounts)
{
    const struct {
        const char* name;
        float from, to; ///< the car's x in two passes; the gate stands at x 100
        bool counts;
    } cases[] = {
        {"a step of two units over it", 99, 101, true},
        {"a step of two units back over it", 101, 99, true},
        {"a step landing in it", 99.5f, 100.1f, true},
        {"a step short of it", 97, 99, false},
        {"a step beyond it", 101, 103, false},
        {"a jump over it (the car put back on the road)", 80, 120, false},
    };
    m_data.levelStarted = true;
    m_data.lapRecord.currentLap = 1;
    m_level->checkpointObjects = {{Gate("checkpoint1", {100, 0, 0}, {0.4f, 13.4f, 2.75f}), 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts fresh: no current checkpoint, no timer, and no earlier position kept in
        // checkpointFrom.
        m_level->currentCheckpoint = -1;
        m_level->checkpointTimer = 0;
        m_level->checkpointFrom.reset();
        m_player->SetPosition({c.from, 0, 0});
        // The first frame only records where the car stood.
        Frame(0);
        m_player->SetPosition({c.to, 0, 0});
        Frame(0);
        EXPECT_EQ(m_scripts.Take("game_interface"), c.counts ? Lines{"checkpoint checkpoint!,0"} : Lines{});
    }
}

TEST_F(RaceRulesTest, OnTheThirdLapTheCheckpointAfterTheLastSendsOnlyItsBonus)
{
    // On the third lap, with both gates passed and the second current, reaching the first gate
    // sends only the remaining 3 s as a bonus. The text is empty because bonus_time was never set,
    // and the passed count drops back to 1.
    m_data.lapRecord.currentLap = 3;
    m_level->checkpointObjects = {{Gate("checkpoint1", {100, 0, 0}), 10}, {Gate("checkpoint2", {200, 0, 0}), 10}};
    m_level->checkpointsPassed = 2;
    m_level->currentCheckpoint = 1;
    m_level->checkpointTimer = 3;
    m_player->SetPosition({100, 0, 0});
    Frame(0);
    EXPECT_EQ(m_scripts.Take("game_interface"), (Lines{"bonus_points time,,3.000000"}));
    EXPECT_EQ(m_level->checkpointsPassed, 1);
    // Single mode has no checkpoints.
    m_level->singleMode = true;
    m_player->SetPosition({200, 0, 0});
    Frame(0);
    EXPECT_TRUE(m_scripts.Take("game_interface").empty());
}

TEST_F(RaceRulesTest, TheLevelTimeRunsOutOnceAndStaysAtNoughtWhileTheRunningLapLosesTheFrameTime)
{
    // One second left with 0.75 s frames: the first frame leaves 0.25, the second runs it out and
    // tells the main-group script level_failed, and the third sends nothing more. Three frames
    // take 2.25 off the running lap, which goes from 100 to 97.75, and add 2.25 to levelTimer.
    m_level->timeLeft = 1;
    m_level->raceStarted = true;
    m_data.lapRecord.currentLap = 2;
    m_data.lapRecord.lapTimes = {30, 100};
    Frame(0.75f);
    EXPECT_TRUE(m_scripts.Take("watcher").empty());
    Frame(0.75f);
    EXPECT_EQ(m_scripts.Take("watcher"), (Lines{"level_failed "}));
    EXPECT_EQ(m_level->timeLeft, 0.0f);
    Frame(0.75f);
    EXPECT_TRUE(m_scripts.Take("watcher").empty());
    EXPECT_EQ(m_level->timeLeft, 0.0f) << "the time that ran out stays at nought";
    EXPECT_EQ(m_data.lapRecord.lapTimes, (std::vector<float>{30, 97.75f}));
    EXPECT_FLOAT_EQ(m_data.levelTimer, 2.25f);
    // Without the race clock neither runs.
    m_level->raceStarted = false;
    Frame(1);
    EXPECT_FLOAT_EQ(m_data.levelTimer, 2.25f);
}

TEST_F(RaceRulesTest, ArrowsFillTheTankAndPlayTheSoundAtMostEveryTwoSeconds)
{
    RecordingSoundSystem sounds;
    RecordingSound fast;
    // The fast sound is registered by name so that its plays can be counted.
    sounds.named["fast"] = &fast;
    m_level->rolling = true; // the player's car is not set up to step
    RandomSeed(1);
    CPCar* car = GiveCar(*m_player);
    RacerObject* beside = Racer("enemy1");
    CPCar* besideCar = GiveCar(*beside);
    m_level->raceCars.emplace_back(beside);
    m_level->carsRunning = false;
    RacerObject* away = Racer("enemy2");
    CPCar* awayCar = GiveCar(*away);
    m_level->raceCars.emplace_back(away);
    m_level->arrowObjects.push_back(Gate("arrow_blue1", {50, 0, 0}));
    m_player->SetPosition({50, 0, 0});
    beside->SetPosition({52, 0, 0});
    // The arrow box spans 45 to 55 along x. The player at 50 and beside at 52 are inside it and
    // get filled, while away at 80 is outside and keeps 30.
    away->SetPosition({80, 0, 0});

    // A full tank plays nothing.
    Frame(0.1f);
    EXPECT_EQ(fast.plays, 0);
    car->SetBoostCapacity(0);
    besideCar->SetBoostCapacity(30);
    awayCar->SetBoostCapacity(30);
    Frame(0.1f);
    EXPECT_EQ(fast.plays, 1);
    EXPECT_EQ(car->GetBoostCapacity(), 100.0f);
    EXPECT_EQ(besideCar->GetBoostCapacity(), 100.0f);
    EXPECT_EQ(awayCar->GetBoostCapacity(), 30.0f);
    // Emptied again and again: the sound waits two seconds.
    for (int frame = 0; frame < 30; ++frame) {
        car->SetBoostCapacity(0);
        Frame(0.1f);
    }
    EXPECT_EQ(fast.plays, 2);
    EXPECT_EQ(car->GetBoostCapacity(), 100.0f);
}

TEST_F(RaceRulesTest, TheRacingCarsAreFedAndPlacedForTheMapAndTheTrafficWaitsWhileTheRaceIsHeld)
{
    AI_Task computerCars;
    computerCars.PreparePools(2);
    // Seven racers, the third without a car. While carsRunning is false, only the first five are
    // handed to the computer vehicles, and the car-less one is skipped.
    for (int i = 0; i < 7; ++i) {
        RacerObject* racer = Racer("enemy" + std::to_string(i + 1));
        if (i != 2)
            GiveCar(*racer);
        racer->SetPosition({float(10 * i), float(i), 0});
        m_level->raceCars.emplace_back(racer);
    }
    m_level->carsRunning = false;
    Frame(0);
    for (int i = 0; i < 7; ++i) {
        const AI_Vehicle* vehicle = computerCars.Vehicle(i);
        ASSERT_NE(vehicle, nullptr);
        // A car-less racer is never handed over.
        const bool fed = i < 5 && i != 2;
        EXPECT_EQ(vehicle->racer.Get(), fed ? m_level->raceCars[size_t(i)].Get() : nullptr) << i;
    }
    // Map positions are filed for the first five racers under their index as text: racer 4 was
    // placed at x 40 and racer 2 at y 2.
    ASSERT_EQ(m_data.opponentPositions.size(), 5u);
    EXPECT_EQ(m_data.opponentPositions["4"].x, 40.0f);
    EXPECT_EQ(m_data.opponentPositions["2"].y, 2.0f);
    m_level->carsRunning = true;
    Frame(0);
    // Once carsRunning is true, the seventh racer is handed over as well.
    EXPECT_EQ(computerCars.Vehicle(6)->racer.Get(), m_level->raceCars[6].Get());
    computerCars.ReleaseTargets();
}

TEST_F(RaceRulesTest, TheRollingDirectorChangesTheViewAtMostOnceInOneAndAHalfSeconds)
{
    // 600 frames of 0.05 s make 30 s. Any change of mode, sub-mode or shake sign must come more
    // than 1.5 s after the previous change. sinceChange starts at 100 so that the first change
    // passes.
    m_level->rolling = true;
    RandomSeed(7);
    float sinceChange = 100;
    int changes = 0;
    for (int frame = 0; frame < 600; ++frame) {
        const int32_t mode = m_level->cameraMode, subMode = m_level->cameraSubMode;
        const float sign = m_level->cameraShakeSign;
        Frame(0.05f);
        sinceChange += 0.05f;
        if (m_level->cameraMode != mode || m_level->cameraSubMode != subMode || m_level->cameraShakeSign != sign) {
            EXPECT_GT(sinceChange, 1.5f) << frame;
            sinceChange = 0;
            ++changes;
        }
        EXPECT_EQ(m_level->stepRemainder, 0.0f);
    }
    EXPECT_GT(changes, 3);
}

TEST_F(RaceRulesTest, TheChaseCameraFollowsTheFocusCar)
{
    m_level->chaseCamera = std::make_unique<CPCamera>();
    m_level->camera3 = {12, 5, 0, 0, 0, 0, 50};
    m_level->cameraDistance = 8;
    m_level->cameraHeight = 3;
    // Nose along +X: heading 0.
    m_player->SetRotation(QuaternionRotationAxis({0, 0, 1}, std::numbers::pi_v<float> / 2));
    m_player->SetPosition({10, 20, 1});
    Frame(0.01f);
    const CPCamera& camera = *m_level->chaseCamera;
    EXPECT_NEAR(m_level->focusHeading, 0, 1e-3f);
    EXPECT_NEAR(m_level->cameraTarget.x, 1, 1e-5f);
    // The look-at point is the car raised by cameraHeight, z 1 + 3 = 4, and the height reference
    // is the car's own z.
    EXPECT_EQ(camera.m_lookAt, (Vector3{10, 20, 4}));
    EXPECT_EQ(camera.m_heightReference, 1.0f);
    EXPECT_EQ(camera.m_speed, 0.0f);
    EXPECT_FALSE(camera.m_fixedView);

    // Mode 2 looks from the car's own axes.
    m_level->cameraMode = 2;
    Frame(0.01f);
    EXPECT_TRUE(camera.m_fixedView);
    // In mode 2 the eye sits at x 10 + 12 = 22 and z 1 + 5 = 6, so camera3's first two values act
    // here as offsets along the nose (+X) and upward. The target lies one unit further along the
    // nose, at 23.
    EXPECT_NEAR(camera.m_fixedEye.x, 22, 1e-4f);
    EXPECT_NEAR(camera.m_fixedEye.z, 6, 1e-4f);
    EXPECT_NEAR(camera.m_fixedTarget.x, 23, 1e-4f);
    EXPECT_NEAR(camera.m_fixedUp.z, 1, 1e-5f);
}

TEST(LensFlareView, TheSunShowsOnlyOnTheScreenAboveTheGroundAndAhead)
{
    const struct {
        const char* what;
        Vector3 screen;
        Vector3 sun;
        Vector3 view;
        bool shown;
    } cases[] = {
        {"on the screen, ahead", {320, 240, 0}, {0, 100, 50}, {0, 1, 0}, true},
        {"right of a 640 x 480 screen", {700, 500, 0}, {0, 100, 50}, {0, 1, 0}, false},
        {"at the screen's width", {640, 100, 0}, {0, 100, 50}, {0, 1, 0}, false},
        {"above the screen", {100, -1, 0}, {0, 100, 50}, {0, 1, 0}, false},
        {"below the horizon", {320, 240, 0}, {0, 100, 0}, {0, 1, 0}, false},
        {"behind the camera", {320, 240, 0}, {0, 100, 50}, {0, -1, 0}, false},
        {"no screen position", {std::nanf(""), 240, 0}, {0, 100, 50}, {0, 1, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPLevel::FlareInView(c.screen, c.sun, c.view, 640, 480), c.shown) << c.what;
}

} // namespace
