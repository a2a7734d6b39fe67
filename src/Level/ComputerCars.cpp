/*
 * Keeps the computer-driven cars. One AI_Task, whose pointer GetComputerCars returns, owns a fixed
 * race pool followed by a traffic pool of AI_Vehicle records. Callers reach each vehicle through
 * one index that runs across both pools. Through that index they feed it the car's position,
 * ground heading, speed and path nodes, with the level's splines taken along.
 */
#include "Level/ComputerCars.h"

#include "Level/Level.h"
#include "Level/Spline.h"

#include <algorithm>
#include <cmath>

namespace {
AI_Task* g_computerCars = nullptr;
} // namespace

AI_Task* GetComputerCars() { return g_computerCars; }

void AI_Vehicle::SetInput(RacerObject* car, const Vector3& direction, float signedSpeed, int32_t nearBound,
                          int32_t farBound)
{
    nearLimit = nearBound;
    farLimit = farBound;
    if (car)
        position = car->GetPosition();
    // The heading drops the vertical part, so it lies flat on the ground.
    const Vector3 flat{direction.x, direction.y, 0};
    // A car pointing straight up or down has no heading on the ground; it keeps the last one.
    if (Vec3LengthSq(flat) > 0 && std::isfinite(Vec3LengthSq(flat)))
        forward = Vec3Normalize(flat);
    // Only the magnitude of the speed is kept; the direction of travel comes from the heading.
    speed = std::fabs(signedSpeed);
    racer = car;
    // This only sets the flag and never clears it, so a vehicle stays reversed after a reversed
    // level.
    if (const CPLevel* level = GetLevel(); level && level->reversed)
        reversed = true;
}

void AI_Vehicle::SetPathNode(int32_t which, CPLine* node)
{
    // 0 selects the path node, 1 the right node and 2 the left node. Any other value stores no
    // node but still refreshes the splines.
    if (which == 0)
        pathNode = node;
    else if (which == 1)
        rightNode = node;
    else if (which == 2)
        leftNode = node;
    if (const CPLevel* level = GetLevel()) {
        pathSpline = level->pathSpline.get();
        leftSpline = level->leftSpline.get();
        rightSpline = level->rightSpline.get();
    }
}

AI_Task::AI_Task() : m_registration(&g_computerCars, this, "AI_Task")
{
    PreparePools(5);
}

AI_Task::~AI_Task()
{
    ClearVehicles();
}

void AI_Task::ClearVehicles()
{
    m_racePool.clear();
    m_trafficPool.clear();
}

void AI_Task::PreparePools(int32_t traffic)
{
    // The count is clamped, so 250 becomes 100. Both pools are rebuilt, which destroys every
    // earlier vehicle record.
    trafficCount = std::clamp(traffic, 0, 100);
    ClearVehicles();
    for (size_t i = 0; i < kRacePool; ++i)
        m_racePool.push_back(std::make_unique<AI_Vehicle>());
    for (int32_t i = 0; i < trafficCount; ++i)
        m_trafficPool.push_back(std::make_unique<AI_Vehicle>());
}

AI_Vehicle* AI_Task::Vehicle(int32_t index) const
{
    // Indices below kRacePool select the race pool; higher ones select traffic slot
    // index-kRacePool. Out-of-range indices give null, and the setters then do nothing.
    if (index < 0)
        return nullptr;
    const size_t i = size_t(index);
    if (i < kRacePool)
        return i < m_racePool.size() ? m_racePool[i].get() : nullptr;
    return i - kRacePool < m_trafficPool.size() ? m_trafficPool[i - kRacePool].get() : nullptr;
}

void AI_Task::SetVehiclePath(int32_t index, int32_t which, CPLine* node)
{
    if (AI_Vehicle* vehicle = Vehicle(index))
        vehicle->SetPathNode(which, node);
}

void AI_Task::SetVehicleInput(int32_t index, RacerObject* racer, const Vector3& forward, float signedSpeed,
                              CPGameObject*, int32_t nearLimit, int32_t farLimit)
{
    if (AI_Vehicle* vehicle = Vehicle(index))
        vehicle->SetInput(racer, forward, signedSpeed, nearLimit, farLimit);
}

// Both pools are covered, so no vehicle keeps a target.
void AI_Task::ReleaseTargets()
{
    for (auto& vehicle : m_racePool)
        vehicle->ReleaseTarget();
    for (auto& vehicle : m_trafficPool)
        vehicle->ReleaseTarget();
}
