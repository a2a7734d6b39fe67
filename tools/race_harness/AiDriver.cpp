/*
 * Drives the player's car with a computer driver's record: each frame it feeds the record from the
 * player's racer, then runs as many fixed AI steps as the accumulated frame time allows, up to a
 * cap per frame.
 */
#include "AiDriver.h"

#include "Core/Timer.h"
#include "Level/Level.h"
#include "Vehicles/Car.h"

#include <cmath>

void AiDriver::Update()
{
    CPLevel* level = GetLevel();
    RacerObject* player = level ? level->playerRacer.Get() : nullptr;
    if (!player || !player->GetCar() || !level->pathSpline) {
        m_vehicle.ReleaseTarget();
        return;
    }
    // Rebinds to the first node when the level's path has changed.
    if (!m_vehicle.pathNode || m_vehicle.pathSpline != level->pathSpline.get())
        m_vehicle.SetPathNode(0, level->pathSpline->firstNode);
    // The racer's nose points along its own -y.
    const Vector3 forward = Vec3TransformNormal({0, -1, 0}, player->GetWorldMatrix());
    m_vehicle.SetInput(player, forward, player->GetCar()->GetSpeed(), kNearLimit, kFarLimit);

    if (std::isfinite(g_frameTime) && g_frameTime > 0)
        m_accumulator += g_frameTime;
    for (int steps = 0; m_accumulator >= AI_Task::kStep; ++steps) {
        // At the cap, leftover time is dropped so that a long frame does not carry over into later
        // frames.
        if (steps == AI_Task::kMaxSteps) {
            m_accumulator = 0;
            break;
        }
        m_vehicle.Drive(AI_Task::kStep);
        m_accumulator -= AI_Task::kStep;
    }
}
