/*
 * Tests the AI_Task that keeps the computer cars' records in two pools, race first and then
 * traffic, reached through one index. Each test builds its own task. While the task lives,
 * GetComputerCars returns it, and its destructor clears that pointer. The tests cover pool sizes
 * after PreparePools, the three path-node slots, and how SetVehicleInput flattens a heading into
 * the record and holds the racer until ReleaseTargets.
 */
#include "Level/ComputerCars.h"
#include "Level/Level.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ComputerCars, PoolsAreMadeAnewAndIndexedRaceFirst)
{
    AI_Task task;
    EXPECT_EQ(GetComputerCars(), &task);
    EXPECT_EQ(task.TypeName(), "AI_Task");
    EXPECT_EQ(task.Priority(), 5000);
    EXPECT_EQ(task.RaceCount(), 5u);
    EXPECT_EQ(task.TrafficCount(), 5u);
    // With five race records, PreparePools(2) puts traffic at indices 5 and 6. Index 4 is the last
    // race record, 6 the last traffic one, and 7 lies past both.
    task.PreparePools(2);
    EXPECT_EQ(task.TrafficCount(), 2u);
    EXPECT_EQ(task.trafficCount, 2);
    EXPECT_NE(task.Vehicle(4), nullptr);
    EXPECT_NE(task.Vehicle(6), nullptr);
    // An index outside both pools names nothing, and calls with it change nothing.
    for (int index : {-1, 7, 1000})
        EXPECT_EQ(task.Vehicle(index), nullptr) << index;
    CPLine node;
    task.SetVehiclePath(7, 0, &node);
    task.SetVehiclePath(-1, 0, &node);
    task.SetVehicleInput(7, nullptr, {1, 0, 0}, 3, nullptr, 1, 2);
    // The count is clamped: -5 leaves the traffic pool empty and 500 is cut to 100.
    task.PreparePools(-5);
    EXPECT_EQ(task.TrafficCount(), 0u);
    task.PreparePools(500);
    EXPECT_EQ(task.TrafficCount(), 100u);
}

TEST(ComputerCars, PathNodesBySlot)
{
    AI_Task task;
    CPLine path, right, left;
    const struct {
        int which;
        CPLine* node;
    } cases[] = {{0, &path}, {1, &right}, {2, &left}, {3, &path}};
    for (const auto& c : cases)
        task.SetVehiclePath(6, c.which, c.node);
    const AI_Vehicle& vehicle = *task.Vehicle(6);
    EXPECT_EQ(vehicle.pathNode, &path);
    EXPECT_EQ(vehicle.rightNode, &right);
    EXPECT_EQ(vehicle.leftNode, &left);
    EXPECT_EQ(vehicle.pathSpline, nullptr) << "no level, no splines";
}

TEST(ComputerCars, InputIsFlattenedAndTheTargetReleased)
{
    AI_Task task;
    RacerObject car("car");
    car.SetPosition({1, 2, 3});
    // Only the horizontal part of (3, 4, 12) is kept and normalised: (3, 4) / 5 gives (0.6, 0.8,
    // 0). The speed -7.5 is stored as its size, 7.5.
    task.SetVehicleInput(2, &car, {3, 4, 12}, -7.5f, nullptr, 12, 40);
    AI_Vehicle& vehicle = *task.Vehicle(2);
    EXPECT_EQ(vehicle.position, (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(vehicle.forward.x, 0.6f);
    EXPECT_FLOAT_EQ(vehicle.forward.y, 0.8f);
    EXPECT_EQ(vehicle.forward.z, 0.0f);
    EXPECT_EQ(vehicle.speed, 7.5f);
    EXPECT_EQ(vehicle.nearLimit, 12);
    EXPECT_EQ(vehicle.farLimit, 40);
    EXPECT_EQ(vehicle.racer.Get(), &car);
    EXPECT_FALSE(vehicle.reversed);
    // Straight up has no heading: the last one stays.
    task.SetVehicleInput(2, &car, {0, 0, 1}, 1, nullptr, 12, 40);
    EXPECT_FLOAT_EQ(vehicle.forward.x, 0.6f);
    task.ReleaseTargets();
    EXPECT_FALSE(vehicle.racer);

    // A reversed level marks the record, and nothing clears it again.
    {
        // The reversed flag reaches the record only while this level exists; once the block ends,
        // the record keeps it.
        CPLevel level;
        level.reversed = true;
        task.SetVehicleInput(2, &car, {1, 0, 0}, 1, nullptr, 0, 0);
    }
    EXPECT_TRUE(vehicle.reversed);
    task.SetVehicleInput(2, &car, {1, 0, 0}, 1, nullptr, 0, 0);
    EXPECT_TRUE(vehicle.reversed);
    task.ReleaseTargets();
}

TEST(ComputerCars, ClearVehiclesEmptiesBothPools)
{
    AI_Task task;
    // After ClearVehicles both pools are empty, so even index 0 gives nullptr.
    task.ClearVehicles();
    EXPECT_EQ(task.RaceCount(), 0u);
    EXPECT_EQ(task.TrafficCount(), 0u);
    EXPECT_EQ(task.Vehicle(0), nullptr);
}

TEST(ComputerCars, SingletonClearsWithTheTask)
{
    { AI_Task task; }
    EXPECT_EQ(GetComputerCars(), nullptr);
}
