// The race stop on the sample stadium loaded whole, and the switch that takes the traffic out of the race and
// puts it back.

#include "LevelFixture.h"

#include "Render/Camera.h"
#include "Scene/KitVectors.h"
#include "Scene/PhysicData.h"
#include "TestSupport/RecordingSoundSystem.h"

#include <algorithm>

using namespace leveltest;

namespace {

// Builds the sample level with `enemies` cars in all; StartSample asks for five plus the traffic
// count, so with one traffic car the level holds six race cars.
lw::Level Sample(int enemies = 5)
{
    lw::SampleOptions options;
    options.enemies = enemies;
    return lw::SampleLevel(options);
}

class RaceStopTest : public LevelFixture {
protected:
    /// The sample level loaded and started, with `traffic` cars behind the five racing ones.
    void StartSample(int traffic = 0)
    {
        // Set before the level is written and loaded, so the traffic count is in place when the
        // level is built from the sample.
        m_data->levelTransportCount = traffic;
        WriteLevel("level1", Sample(5 + traffic));
        ASSERT_TRUE(Load("level1"));
        m_level->Start();
        m_data->levelStarted = true;
        m_level->raceStarted = true;
        // One kernel pass after the start, so the tasks the start adds show up in RunningTasks
        // before a test looks for them.
        m_kernel->Pass();
    }
    // Looks for the task pointer in a fresh copy of the kernel's running list.
    bool Runs(const IPRunnable* task) const
    {
        const std::vector<IPRunnable*> running = m_kernel->RunningTasks();
        return std::find(running.begin(), running.end(), task) != running.end();
    }
    // The updater is matched by type name rather than by pointer, because after a stop the level's
    // `updater` is empty and there is no pointer left to compare with.
    bool UpdaterRuns() const
    {
        const std::vector<IPRunnable*> running = m_kernel->RunningTasks();
        return std::any_of(running.begin(), running.end(),
                           [](IPRunnable* task) { return task->TypeName() == "CPObjUpdater"; });
    }
};

TEST_F(RaceStopTest, StopEndsTheRaceAndLeavesNothingForTheScriptsToReach)
{
    // Counts the stops of every sound from here on; each level's life must end with exactly one.
    RecordingSoundSystem sounds;
    StartSample();
    CPLevel& level = *m_level;
    // Kept as a raw pointer because the stop empties `raceCars`, and the racer is needed
    // afterwards to check that its car was taken back.
    RacerObject* opponent = level.raceCars[0].Get();
    ASSERT_TRUE(opponent->GetCar());
    ASSERT_TRUE(Runs(m_physics.get()) && Runs(m_cars.get()) && UpdaterRuns());

    level.Stop();
    // The pass lets the tasks the stop removed leave the running list before the checks below.
    m_kernel->Pass();
    EXPECT_FALSE(Runs(m_physics.get()));
    EXPECT_FALSE(Runs(m_cars.get()));
    EXPECT_FALSE(UpdaterRuns());
    EXPECT_FALSE(level.updater);
    EXPECT_FALSE(m_physics->GetWorld());
    EXPECT_FALSE(m_data->levelStarted);
    EXPECT_TRUE(level.paused);
    EXPECT_FALSE(level.raceStarted);
    EXPECT_FALSE(level.carsRunning);
    EXPECT_EQ(sounds.everySoundStops, 1);
    EXPECT_EQ(m_cars->RaceCount() + m_cars->TrafficCount(), 0u);
    // What the scripts and the vehicles may still ask finds nothing.
    EXPECT_EQ(level.focusRacer, nullptr);
    EXPECT_FALSE(level.playerRacer);
    EXPECT_EQ(level.GetPlayerRacer(), nullptr);
    EXPECT_EQ(level.FirstNode(), nullptr);
    EXPECT_TRUE(level.raceCars.empty() && level.cars.empty() && level.levelObjects.empty());
    EXPECT_TRUE(level.pathNodes.empty() && level.racerNodes.empty() && level.racerProgress.empty());
    EXPECT_TRUE(level.gridCells.empty() && level.gridCounts.empty());
    EXPECT_FALSE(level.branchTree);
    EXPECT_FALSE(level.pathSpline || level.leftSpline || level.rightSpline);
    EXPECT_FALSE(level.IsLoaded());
    // The physics world took each car back from its racer.
    EXPECT_FALSE(opponent->GetCar());

    // A second stop changes nothing; a stopped level does not start again.
    level.Stop();
    EXPECT_EQ(sounds.everySoundStops, 1);
    // The data flag is forced back on, so the check shows that Start on a stopped level starts
    // nothing even when the level data claims a started level.
    m_data->levelStarted = true;
    level.Start();
    m_kernel->Pass();
    EXPECT_FALSE(UpdaterRuns());
    EXPECT_FALSE(Runs(m_physics.get()));
    EXPECT_TRUE(level.paused);
    // The level goes without stopping twice.
    m_level.reset();
    EXPECT_EQ(sounds.everySoundStops, 1);
}

TEST_F(RaceStopTest, ALevelDeletedWhileRunningIsStoppedFirst)
{
    RecordingSoundSystem sounds;
    StartSample();
    // Destroying a running level stops it at once: the sound stop, the cleared flag and the gone
    // physics world are all seen before any kernel pass.
    m_level.reset();
    EXPECT_EQ(sounds.everySoundStops, 1);
    EXPECT_FALSE(m_data->levelStarted);
    EXPECT_FALSE(m_physics->GetWorld());
    // Only the pass takes the updater task off the running list; with the level gone it is found
    // by type name.
    m_kernel->Pass();
    EXPECT_TRUE(std::none_of(m_kernel->RunningTasks().begin(), m_kernel->RunningTasks().end(),
                             [](IPRunnable* task) { return task->TypeName() == "CPObjUpdater"; }));
}

TEST_F(RaceStopTest, APhysicsWorldResetTakesTheCarsBackAndTheLevelStillGoesCleanly)
{
    StartSample();
    RacerObject* player = m_level->playerRacer.Get();
    ASSERT_TRUE(player->GetCar());
    // Cleanup takes every car back from its racer; the stop and destruction that follow must still
    // run with the cars already gone.
    m_physics->Cleanup();
    EXPECT_FALSE(player->GetCar());
    for (const auto& racer : m_level->raceCars)
        EXPECT_FALSE(racer->GetCar());
    m_level->Stop();
    m_level.reset();
}

TEST_F(RaceStopTest, ResettingPutsOnlyTheTrafficBackOnTheTrackAtRest)
{
    StartSample(1);
    CPLevel& level = *m_level;
    ASSERT_EQ(level.raceCars.size(), 6u);
    RacerObject* traffic = level.raceCars[5].Get();
    RacerObject* racing = level.raceCars[4].Get();
    // Read before the car is moved, so the checks after the reset look at the same rigid body.
    const KitBody body = traffic->GetPhysicData()->GetRigidBody();
    ASSERT_TRUE(body);
    // Puts the traffic car out of place, moving, spinning, asleep, hidden and without collision;
    // the racing car is moved as well, to show the reset leaves it alone.
    traffic->SetPosition({40, -150, 40});
    KitSetVelocity(body, {5, 0, -3});
    KitSetAngularVelocity(body, {0, 0, 2});
    KitSetActive(body, false);
    traffic->SetVisible(false);
    traffic->SetCollision(false);
    racing->SetPosition({60, -150, 40});
    // Clears `carsRunning` so that ResetCars setting it again can be observed.
    level.ClearRunning();
    EXPECT_FALSE(level.carsRunning);

    level.ResetCars();
    EXPECT_TRUE(level.carsRunning);
    // x and y stay and only the height changes: (40, -150, 40) comes back as (40, -150, 3), and
    // the rigid body follows with no velocity or spin and is awake.
    EXPECT_EQ(traffic->GetPosition(), (Vector3{40, -150, 3}));
    EXPECT_EQ(FromKit(KitGetPosition(body)), (Vector3{40, -150, 3}));
    EXPECT_EQ(FromKit(KitGetVelocity(body)), (Vector3{0, 0, 0}));
    EXPECT_EQ(FromKit(KitGetAngularVelocity(body)), (Vector3{0, 0, 0}));
    EXPECT_TRUE(KitIsActive(body));
    EXPECT_TRUE(traffic->IsVisible());
    EXPECT_TRUE(traffic->IsCollision());
    EXPECT_EQ(racing->GetPosition(), (Vector3{60, -150, 40}));
}

TEST_F(RaceStopTest, ResettingFiveCarsOnlySetsTheRunningFlag)
{
    // With no traffic cars the reset moves no car; only the running flag changes.
    StartSample();
    std::vector<Vector3> before;
    for (const auto& racer : m_level->raceCars)
        before.push_back(racer->GetPosition());
    m_level->ClearRunning();
    m_level->ResetCars();
    EXPECT_TRUE(m_level->carsRunning);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(m_level->raceCars[i]->GetPosition(), before[i]);
}

} // namespace
