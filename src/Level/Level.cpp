/*
 * Sets up and tears down the race level that GetLevel() names, applies camera presets, schedules
 * the race's tasks and removes them again. The constructor hands this level to the renderer, the
 * vehicles and the source-point lookup. The destructor takes each of these back only while it
 * still names this level. Start needs a loaded, unstopped level: it resets the race state, adds
 * physics, the level's updater and the computer cars to the task kernel, then sets up lap
 * progress. StopTasks undoes that scheduling; it runs only from teardown paths and clears the
 * flags that guard it.
 */
#include "Level/Level.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Geometry.h"
#include "Core/MilliClock.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Level/ComputerCars.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/Render.h"
#include "Render/SceneQuadtree.h"
#include "Scene/DescriptionManager.h"
#include "Script/ScriptManager.h"
#include "Vehicles/Physics.h"

#include <algorithm>
#include <cstdio>

namespace {

CPLevel* g_level = nullptr;

/// The light's direction as D3DX's shadow projection takes it: a direction has w = 0.
Matrix LayerShadowMatrix()
{
    const D3DVECTOR& d = g_levelLight.Direction;
    return MatrixShadow({d.x, d.y, d.z, 0}, {0, 0, -1, 0});
}

} // namespace

CPLevel* GetLevel() { return g_level; }

// The lookup lambda captures this, so the destructor must clear it before the level goes.
CPLevel::CPLevel() : lastTickMs(timeGetTime()), m_registration(&g_level, this, "CPLevel")
{
    SetRaceLevel(this);
    SetLevelView(this);
    SetSourcePointLookup([this](const std::string& name, Vector3& position) {
        const auto found = sourcePoints.find(name);
        if (found == sourcePoints.end())
            return false;
        position = found->second;
        return true;
    });
}

CPLevel::~CPLevel()
{
    // Stop is run only for a level that loaded and was never stopped.
    if (m_loaded && !m_stopped)
        Stop();
    Unbuild();
    if (GetRaceLevel() == this)
        SetRaceLevel(nullptr);
    if (GetLevelView() == this)
        SetLevelView(nullptr);
    // The shared lookup and shadow matrix are reset only when this level is still the one
    // registered.
    if (g_level == this) {
        SetSourcePointLookup(nullptr);
        // Shadows are cast only while a level is loaded.
        g_shadowMatrix = Matrix{};
    }
}

// The forward vector's x gives an angle in 0..pi, and y chooses its sign; for example, with no
// rotation, forward is (0, -1, 0), so acos(0) = pi/2 and y < 0 gives -pi/2.
float CPLevel::HeadingOf(const Quaternion& rotation)
{
    const Vector3 forward = Vec3TransformNormal({0, -1, 0}, MatrixRotationQuaternion(rotation));
    const float angle = ClampedAcos(forward.x);
    return forward.y < 0 ? -angle : angle;
}

Vector3 CPLevel::CarDirection() const
{
    // With no racer followed, the default matches a racer's forward axis before rotation.
    if (!focusRacer)
        return {0, -1, 0};
    return Vec3TransformNormal({0, -1, 0}, focusRacer->GetWorldMatrix());
}

void CPLevel::AddLightRecord() { AddLevelLightRecord(); }

void CPLevel::SetCameraMode(int32_t mode)
{
    cameraMode = mode;
    // Out-of-range modes return here, which also keeps kVolume[mode] below within its three
    // entries.
    if (mode < 0 || mode > 2)
        return;
    focusRacer = playerRacer.Get();
    const CameraBlock& block = mode == 1 ? camera2 : camera1;
    cameraDistance = block.distance;
    cameraHeight = block.height;
    cameraAngleDiv = block.angleDiv;
    cameraDistanceDiv = block.distanceDiv;
    // The descriptions give the angle in degrees, which the load turns into the camera's pitch; the per-frame
    // camera takes the angle in use as its pitch in radians, so it is held converted.
    currentCameraAngle = (mode == 1 ? cameraAngle2 : cameraAngle) * 0.017453292f;
    if (chaseCamera)
        chaseCamera->m_fixedView = mode == 2;
    if (Config::blur != 0)
        if (CPRender* render = GetRender())
            render->SetBlurCenter(mode == 0 ? camera1.blur : mode == 1 ? camera2.blur : camera3.blur);
    // Mode 2 is a fixed view, so it keeps its yaw; the other modes face the car's heading.
    if (mode != 2 && focusRacer && chaseCamera)
        chaseCamera->SetYaw(HeadingOf(focusRacer->GetRotation()));
    static constexpr float kVolume[3] = {0.3f, 0.35f, 0.4f};
    // For example, a soundVolume of 1.0 in mode 1 gives 0.35.
    carSoundVolume = Config::soundVolume * kVolume[mode];
    if (playerRacer)
        playerRacer->SetCarSoundVolume(carSoundVolume);
}

void CPLevel::Start()
{
    if (m_stopped) {
        LogError("CPLevel: Start on a stopped level is refused; a race needs a new level");
        return;
    }
    if (!m_loaded) {
        LogError("CPLevel: Start on a level that did not load is refused");
        return;
    }
    placeToFinish = 0;
    finished = false;
    // A -1 marks a place that no finisher holds yet.
    std::fill(std::begin(finishOrder), std::end(finishOrder), -1);
    stepRemainder = 0;
    g_frameTime = 0;

    TaskKernel* kernel = GetTaskKernel();
    AI_Task* computerCars = GetComputerCars();
    if (computerCars)
        computerCars->SetPriority(100);
    if (CPPhysics* physics = GetPhysics()) {
        physics->SetPriority(400);
        // A physics task that is already running is not added a second time.
        if (kernel && !physics->IsRunning())
            kernel->AddTask(physics);
    }
    if (chaseCamera) {
        chaseCamera->ActivateMainCamera(16);
        chaseCamera->ActivateFarCamera(120);
    }
    if (CPRender* render = GetRender()) {
        render->SetLayerWorldMatrix(MatrixIdentity(), 17);
        render->SetLayerWorldMatrix(LayerShadowMatrix(), 16);
    }
    // A second start would leave the first updater running the rules twice a frame.
    StopUpdater();
    updater = std::make_unique<CPObjUpdater>(1, this, &CPLevel::Update);
    updater->SetPriority(500);
    if (kernel) {
        kernel->AddTask(updater.get());
        if (computerCars && !computerCars->IsRunning())
            kernel->AddTask(computerCars);
    }
    m_started = true;

    paused = false;
    if (playerRacer)
        playerRacer->Activate(200);
    if (sceneObject)
        sceneObject->Activate(200);
    nextCheckObject = checkObjectEntries.begin();
    timeLeft = 600.0f;

    CPGameData* data = GetGameData();
    char money[64];
    // The money is sent with two decimals, and as 0.00 when there is no game data.
    std::snprintf(money, sizeof money, "%.2f", data ? double(data->money) : 0.0);
    SendToNamedScript("gamemenu", "set_money", money);
    SendToNamedScript("gamemenu", "init_game_interface");
    if (data) {
        LapRecord& lap = data->lapRecord;
        // Laps 0 and 1 both write index 0, and lap 3 writes index 2; the vector is grown with
        // zeros as needed.
        const size_t at = size_t(std::max(lap.currentLap - 1, 0));
        if (lap.lapTimes.size() <= at)
            lap.lapTimes.resize(at + 1, 0.0f);
        lap.lapTimes[at] = data->roundTime;
        for (auto& [key, record] : data->raceParticipants) {
            // Each participant gets at least five slots, and all five start at the round time.
            if (record.lapTimes.size() < 5)
                record.lapTimes.resize(5, 0.0f);
            for (size_t i = 0; i < 5; ++i)
                record.lapTimes[i] = data->roundTime;
        }
    }
    // This runs last, so lap progress reads the state just reset.
    InitProgress();
}

void CPLevel::StopUpdater()
{
    if (!updater)
        return;
    if (TaskKernel* kernel = GetTaskKernel())
        kernel->RemoveTask(updater.get());
    if (updater->IsRunning())
        updater->Stop();
    updater.reset();
}

void CPLevel::StopTasks()
{
    StopUpdater();
    TaskKernel* kernel = GetTaskKernel();
    if (AI_Task* computerCars = GetComputerCars()) {
        // The computer cars are removed from the kernel only if Start scheduled them, but their
        // targets are released in every case.
        if (m_started) {
            if (kernel)
                kernel->RemoveTask(computerCars);
            if (computerCars->IsRunning())
                computerCars->Stop();
        }
        computerCars->ReleaseTargets();
    }
    if (CPPhysics* physics = GetPhysics()) {
        if (m_started && kernel)
            kernel->RemoveTask(physics);
        // The simulator's bodies point at this level's objects; its cars go with it (the world owns them and
        // takes each back from its racer).
        if (m_simulatorBuilt) {
            // A running simulator is stopped; one that is not running is cleaned up instead.
            if (physics->IsRunning())
                physics->Stop();
            else
                physics->Cleanup();
        }
    }
    // Clearing both flags means a later call leaves the kernel and the simulator untouched.
    m_started = false;
    m_simulatorBuilt = false;
}
