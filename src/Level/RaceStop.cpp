// The race stop, and the switch that takes the traffic (the cars after the first five) out of the race and puts it
// back.

#include "Level/Level.h"

#include "Core/GameData.h"
#include "Core/Sound.h"
#include "Level/ComputerCars.h"
#include "Render/Camera.h"
#include "Render/Render.h"
#include "Scene/ParticlesManager.h"
#include "Scene/PhysicData.h"

namespace {

/// The cars before this index race; the ones after it are traffic.
constexpr size_t kRacingCars = 5;
/// Traffic put back drops from this height onto the track.
constexpr float kDropHeight = 3.0f;

} // namespace

void CPLevel::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    ClearRunning();
    if (sceneObject)
        sceneObject->Deactivate();
    // The paths go last of all: the racers, the computer cars and the camera hold nodes of them.
    pathNodes.clear();
    racerNodes.clear();
    racerProgress.clear();
    racerGrid.clear();
    for (const auto& object : levelObjects)
        if (object)
            object->Deactivate();
    levelObjects.clear();
    raceStarted = false;
    for (const auto& racer : raceCars)
        if (racer)
            racer->Deactivate();
    raceCars.clear();
    cars.clear();
    if (playerRacer)
        playerRacer->Deactivate();
    if (AI_Task* computerCars = GetComputerCars()) {
        computerCars->ReleaseTargets();
        computerCars->ClearVehicles();
    }
    // The computer cars, the physics world (with every car it made) and the level updater stop.
    StopTasks();
    if (chaseCamera)
        chaseCamera->SetLevelTree({});
    if (branchTree)
        branchTree->DeactivateDynamic();
    branchTree.reset();
    paused = true;
    gridCells.clear();
    gridCells.shrink_to_fit();
    gridCounts.clear();
    gridCounts.shrink_to_fit();
    // Scripts may still ask for the player between StopLevel and DeleteLevel: nothing answers them.
    focusRacer = nullptr;
    playerRacer = nullptr;
    lensFlare = nullptr;
    pathStartNode = nullptr;
    for (OwnedRacer& owned : m_racers)
        owned.racer->m_pathNode = nullptr;
    pathSpline.reset();
    leftSpline.reset();
    rightSpline.reset();
    if (CPParticlesManager* particles = GetParticlesManager())
        particles->ClearAll();
    if (CPGameData* data = GetGameData())
        data->levelStarted = false;
    if (SoundSystem* sounds = GetSoundSystem())
        sounds->StopEverySound();
    if (CPRender* render = GetRender())
        render->ReleaseMeshBuffers();
    m_loaded = false;
}

void CPLevel::ResetCars()
{
    carsRunning = true;
    for (size_t i = kRacingCars; i < raceCars.size(); ++i) {
        RacerObject* racer = raceCars[i].Get();
        if (!racer)
            continue;
        racer->SetCollision(true);
        racer->SetVisible(true);
        CPPhysicData* physics = racer->GetPhysicData().Get();
        const KitBody body = physics ? physics->GetRigidBody() : KitBody{};
        if (body) {
            KitSetForce(body, {0, 0, 0});
            KitSetTorque(body, {0, 0, 0});
            KitSetAngularMomentum(body, {0, 0, 0});
            KitSetVelocity(body, {0, 0, 0});
        }
        const Vector3 at = racer->GetPosition();
        // The racer's position moves its level-of-detail variants along.
        racer->SetPosition({at.x, at.y, kDropHeight});
        racer->SetTransformChanged(true);
        if (physics)
            physics->SetPosition({at.x, at.y, kDropHeight});
        racer->UpdateTransform();
        if (body)
            KitSetActive(body, true);
    }
}
