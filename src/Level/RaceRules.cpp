// The race rules of one frame: places and losses, the time-outs, the clocks and lap progress, the player's fixed
// steps and the other cars' one step, the computer drivers' input, nitro arrows, checkpoints, the chase camera,
// the level's drawing and the lens flare. The rules talk to the scripts only through named commands.

#include "Level/Level.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/LensFlare.h"
#include "Core/MilliClock.h"
#include "Core/Random.h"
#include "Core/Sound.h"
#include "Core/Timer.h"
#include "Level/ComputerCars.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/SceneQuadtree.h"
#include "Script/ScriptManager.h"
#include "Vehicles/Car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

/// The player's car always runs in steps of this length, whatever the frame rate.
constexpr float kPlayerStep = 1.0f / 60.0f;
/// A frame runs at most a second of player steps; a time scale that asks for more drops the rest.
constexpr int32_t kMaxPlayerSteps = 60;
constexpr int32_t kPlayerId = 10;
/// The computer drivers race the first five cars; the cars after them are traffic.
constexpr size_t kRacingCars = 5;
constexpr float kRollingPeriod = 1.5f;
constexpr float kArrowSoundPause = 2.0f;
constexpr float kFullTank = 100.0f;
constexpr float kPathSearchRadius = 40.0f;
// Farther than a car drives in a pass (the physics steps at most 0.075 s of it): a longer way is a jump.
constexpr float kMostGateSweep = 10.0f;

void ShowMessage(const char* text) { SendToNamedScript("game_interface", "show_message", text); }

/// Into [0, 2π]; an angle that is no number or infinite counts as 0.
float WrapTurn(float angle)
{
    if (!std::isfinite(angle))
        return 0;
    angle = std::fmod(angle, kTwoPi);
    return angle < 0 ? angle + kTwoPi : angle;
}

/// What the rules read of the focus car's pose each frame.
struct Pose {
    Vector3 position;
    Vector3 forward{0, -1, 0};
    Vector3 up{0, 0, 1};
    float heading = 0;
    float pitch = 0;
    float tilt = 0;
};

Pose PoseOf(const RacerObject& racer)
{
    const Matrix turn = MatrixRotationQuaternion(racer.GetRotation());
    Pose pose;
    pose.position = racer.GetPosition();
    pose.forward = Vec3TransformNormal({0, -1, 0}, turn);
    pose.up = Vec3TransformNormal({0, 0, 1}, turn);
    pose.pitch = std::fabs(ClampedAcos(pose.forward.z)) - kPi / 2;
    pose.heading = pose.forward.y < 0 ? -ClampedAcos(pose.forward.x) : ClampedAcos(pose.forward.x);
    pose.tilt = pose.up.z < 0 ? -ClampedAcos(pose.up.z) : ClampedAcos(pose.up.z);
    return pose;
}

float SpeedOf(const RacerObject& racer)
{
    const CPCar* car = racer.GetCar().Get();
    return car ? car->GetSpeed() : 0.0f;
}

/// Tops a car's nitro up by a tank; false for a car-less racer, which gets nothing.
bool RefillNitro(RacerObject& racer)
{
    CPCar* car = racer.GetCar().Get();
    if (!car)
        return false;
    car->SetBoostCapacity(std::min(car->GetBoostCapacity() + kFullTank, kFullTank));
    return true;
}

bool Inside(const CountedPtr<CPGameObject>& object, const Vector3& point)
{
    return object && object->GetVisibilityBounds().Contains(point);
}

} // namespace

void CPLevel::Update()
{
    if (m_stopped)
        return;
    // A script's time scale can make the frame time anything; what is no number counts as no time.
    const float dt = std::isfinite(g_frameTime) ? g_frameTime : 0.0f;
    CPGameData* data = GetGameData();

    JudgePlaces();
    // Checkpoint time-out: the timer runs only between the first checkpoint and the outcome.
    if (data && data->levelStarted && currentCheckpoint != -1 && !gameOver && !finished && !singleMode) {
        checkpointTimer -= dt;
        if (checkpointTimer <= 0) {
            SendToNamedScript("game_interface", "checkpoint", "timeout!,1");
            ShowMessage("lost!");
            SendToNamedScript("jeep", "game_over");
            gameOver = finished = true;
            checkpointTimer = 0;
        }
    }
    if (rolling)
        DirectRollingCamera(dt);

    // Clocks. The real-time clock wraps after 49 days: the difference of two stamps stays right across it.
    timeLeft -= dt;
    const uint32_t now = timeGetTime();
    const float realDelta = float(now - lastTickMs) * 0.001f;
    lastTickMs = now;
    UpdateProgress();
    if (raceStarted && data && data->lapRecord.currentLap >= 1) {
        LapRecord& lap = data->lapRecord;
        const size_t at = size_t(lap.currentLap - 1);
        if (lap.lapTimes.size() <= at)
            lap.lapTimes.resize(at + 1, 0.0f);
        lap.lapTimes[at] -= dt;
        data->levelTimer += dt;
    }
    cameraModeTime += realDelta;
    // The time that ran out stays at nought (the HUD shows it until the race ends); the level fails once.
    if (timeLeft < 0) {
        timeLeft = 0;
        if (!timeOverSent)
            SendToScriptGroup("main", "level_failed");
        timeOverSent = true;
    }

    if (!rolling)
        StepPlayer(dt);
    StepOtherCars(dt, data);
    if (playerRacer && pathSpline) {
        float radius = kPathSearchRadius;
        pathAngle = pathSpline->NearestPoint(playerRacer->GetPosition(), radius, 1, pathStartNode, reversed);
        roadNode = pathStartNode;
        roadAngle = pathStartNode ? pathStartNode->angle : 0.0f;
    }
    PassArrows(dt);
    if (!singleMode)
        PassCheckpoints(data);
    SteerCamera();
    SubmitDrawing();
    PlaceLensFlare();
}

void CPLevel::JudgePlaces()
{
    if (finished)
        return;
    static const char* const kPlaces[3] = {"1st", "2nd", "3rd"};
    // The place shown is the player's in the race order, which the players panel shows too: a finisher stands there
    // at its place in finishOrder.
    int32_t* const decided = std::begin(finishOrder) + 3; // the first three places decide the race
    const bool placed = std::find(std::begin(finishOrder), decided, kPlayerId) != decided;
    const std::vector<int32_t> order = placed ? RaceOrder() : std::vector<int32_t>();
    const int32_t slot = int32_t(std::find(order.begin(), order.end(), kPlayerId) - order.begin());
    if (placed && slot < 3) {
        SendToNamedScript("game_interface", "place", kPlaces[slot]);
        finished = true;
        // Places up to placeToFinish behind the first count as a finish; below 0 not even the first does.
        ShowMessage(placeToFinish < slot ? "lost!" : "finish!");
        SendToNamedScript("jeep", "game_over");
        gameOver = true;
        return;
    }
    if (std::none_of(std::begin(finishOrder), decided, [](int32_t id) { return id == -1; })) {
        finished = true;
        ShowMessage("lost!");
        SendToNamedScript("jeep", "game_over");
        gameOver = true;
    }
}

void CPLevel::DirectRollingCamera(float dt)
{
    rollingTimer += dt;
    if (!(rollingTimer > kRollingPeriod))
        return;
    rollingTimer = 0;
    if (RandomInt() % 2 == 0) {
        SetCameraMode(RandomInt() % 2);
        return;
    }
    const int32_t k = RandomInt() % 3;
    if (k == cameraSubMode)
        return;
    cameraSubMode = k;
    cameraModeTime = 0;
    cameraShakeSign = RandomInt() % 2 == 0 ? 1.0f : -1.0f;
    if (chaseCamera && k == 0)
        chaseCamera->SetYaw(focusHeading);
    else if (chaseCamera && k == 2)
        chaseCamera->SetYaw(-kPi);
}

void CPLevel::StepPlayer(float dt)
{
    // Only a car steps: a racer without one is never handed to what needs it.
    const bool steps = playerRacer && playerRacer->GetCar();
    stepRemainder += dt;
    int32_t count = 0;
    while (stepRemainder >= kPlayerStep) {
        if (count == kMaxPlayerSteps) {
            if (!m_stepsDropped)
                LogError("CPLevel: a frame asked for more than %d steps of the player's car; the rest is dropped",
                         kMaxPlayerSteps);
            m_stepsDropped = true;
            stepRemainder = 0;
            break;
        }
        if (steps)
            playerRacer->RaceStep(kPlayerStep);
        stepRemainder -= kPlayerStep;
        ++count;
    }
}

void CPLevel::StepOtherCars(float dt, CPGameData* data)
{
    AI_Task* computerCars = GetComputerCars();
    for (size_t i = 0; i < raceCars.size(); ++i) {
        RacerObject* racer = raceCars[i].Get();
        if (!racer)
            continue;
        if ((carsRunning || i < kRacingCars) && racer->GetCar()) {
            const Vector3 forward = Vec3TransformNormal({0, -1, 0}, MatrixRotationQuaternion(racer->GetRotation()));
            const float speed = SpeedOf(*racer);
            if (computerCars)
                computerCars->SetVehicleInput(int32_t(i), racer, forward, racer->m_throttle < 0 ? speed : -speed,
                                              racer, racer->m_minLimit, racer->m_maxLimit);
            racer->RaceStep(dt);
        }
        if (i < kRacingCars && data) {
            static const char* const kKeys[kRacingCars] = {"0", "1", "2", "3", "4"};
            const Vector3& at = racer->GetPosition();
            data->opponentPositions[kKeys[i]] = {at.x, at.y};
        }
    }
}

void CPLevel::PassArrows(float dt)
{
    arrowSoundCooldown = std::max(arrowSoundCooldown - dt, 0.0f);
    if (!playerRacer)
        return;
    const Vector3 position = playerRacer->GetPosition();
    for (const auto& arrow : arrowObjects) {
        if (!Inside(arrow, position))
            continue;
        const CPCar* car = playerRacer->GetCar().Get();
        if (car && car->GetBoostCapacity() != kFullTank && arrowSoundCooldown == 0) {
            SoundSystem* sounds = GetSoundSystem();
            if (const CountedPtr<CNSound> fast = sounds ? sounds->GetSound("fast") : nullptr) {
                if (fast->IsPlaying()) {
                    fast->Stop();
                    fast->Rewind();
                }
                fast->Play(0, 0);
            }
            arrowSoundCooldown = kArrowSoundPause;
        }
        RefillNitro(*playerRacer);
        for (const auto& racer : raceCars)
            if (racer && racer != playerRacer && Inside(arrow, racer->GetPosition()))
                RefillNitro(*racer);
    }
}

void CPLevel::PassCheckpoints(CPGameData* data)
{
    if (gameOver || !playerRacer)
        return;
    const Vector3 position = playerRacer->GetPosition();
    // A gate's box is thin along the road: a pass long enough (a slow machine's) carries the car over it between two
    // looks. So the way the car came since the last look counts too, unless it is longer than any pass drives (the
    // car put back on the road), where only where it stands counts.
    const Vector3 from = checkpointFrom.value_or(position);
    checkpointFrom = position;
    const Vector3 way = position - from;
    const float length = Vec3Length(way);
    const bool swept = length > 0 && length < kMostGateSweep;
    const int32_t count = int32_t(checkpointObjects.size());
    for (int32_t k = 0; k < count; ++k) {
        const auto& [object, allowance] = checkpointObjects[size_t(k)];
        if (k == currentCheckpoint)
            continue;
        if (!Inside(object, position) &&
            !(swept && object && object->GetVisibilityBounds().IntersectSegment(from, way * (1 / length), length)))
            continue;
        ++checkpointsPassed;
        // A missing text is created empty, so that the scripts' table lists it.
        const std::string text = data ? data->texts["bonus_time"] : std::string();
        if (checkpointTimer > 0) {
            // The time left shown in whole tenths.
            const float left = float(int32_t(checkpointTimer * 10.0f)) * 0.1f;
            char params[256];
            std::snprintf(params, sizeof params, "time,%s,%f", text.c_str(), double(left));
            SendToNamedScript("game_interface", "bonus_points", params);
        }
        checkpointTimer = allowance;
        const int32_t lap = data ? data->lapRecord.currentLap : 0;
        if (!(lap == 3 && checkpointsPassed == count + 1))
            SendToNamedScript("game_interface", "checkpoint",
                              currentCheckpoint == -1 ? "checkpoint!,0" : "checkpoint!,1");
        currentCheckpoint = k;
        if (checkpointsPassed > count)
            checkpointsPassed = 1;
        return;
    }
}

void CPLevel::SteerCamera()
{
    if (!focusRacer || !chaseCamera)
        return;
    CPCamera& camera = *chaseCamera;
    const Pose pose = PoseOf(*focusRacer);
    playerSpeed = SpeedOf(*focusRacer);

    camera.m_carSpeed = playerSpeed;
    camera.m_elevationDivisor = cameraAngleDiv;
    camera.m_pitchTarget = pose.pitch;
    camera.SetPitch(currentCameraAngle);
    camera.m_heightReference = pose.position.z;
    if (cameraSubMode == 1) {
        camera.m_lookAt = pose.position + Vector3{0, 0, cameraHeight * 2.0f / 3.0f};
        // Without a divisor the speed adds no distance (as the camera's own divisors do).
        camera.SetDistance(cameraDistanceDiv != 0 ? playerSpeed / cameraDistanceDiv + cameraDistance
                                                  : cameraDistance);
    } else if (cameraMode == 0 || cameraMode == 1) {
        camera.m_distanceDivisor = cameraDistanceDiv;
        camera.SetDistance(cameraDistance);
        camera.m_lookAt = pose.position + Vector3{0, 0, cameraHeight};
    }
    const Vector4 velocity = focusRacer->GetVelocity();
    const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    camera.m_speed = speedSquared < 0.000001f ? 0.0f : std::sqrt(speedSquared);

    camera.m_tilt = pose.tilt;
    if (cameraMode == 0 || cameraMode == 1) {
        if (cameraSubMode == 0)
            camera.m_headingTarget = WrapTurn(pose.heading);
        else if (cameraSubMode == 1)
            camera.SetYaw(cameraShakeSign * cameraModeTime * 0.3f);
        else if (cameraSubMode == 2)
            camera.m_headingTarget = WrapTurn(pose.heading - kPi);
    } else if (cameraMode == 2) {
        const Vector3 eye = pose.position + pose.up * camera3.height + pose.forward * camera3.distance;
        camera.m_fixedView = true;
        camera.m_fixedEye = eye;
        camera.m_fixedTarget = eye + pose.forward;
        camera.m_fixedUp = pose.up;
        camera.SetYaw(pose.heading);
    }
    cameraTarget = pose.forward;
    focusHeading = pose.heading;
    camera.m_needsUpdate = true;
    camera.Update();
}

void CPLevel::SubmitDrawing()
{
    CPRender* render = GetRender();
    const CountedPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
    if (!block || !chaseCamera)
        return;
    if (Config::plane != 0 && terrainObject)
        block->AddObject(terrainObject.Get());
    for (const auto& racer : raceCars)
        if (racer)
            racer->CollectVisible(*block, *chaseCamera);
    if (playerRacer && !rolling)
        playerRacer->CollectVisible(*block, *chaseCamera);
    // The check object shown is in no level tree (the scripts move it from point to point, and the tree keeps its
    // objects where they were loaded): it is drawn on its own while shown.
    if (shownCheckObject && shownCheckObject->IsVisible())
        block->AddObjectTree(shownCheckObject.Get());
    const CountedPtr<CPPerspectiveCamera> camera = chaseCamera->GetMainCamera();
    if (Config::quadlevels != 0) {
        if (quadtree)
            quadtree->SubmitVisible(camera.Get());
    } else if (branchTree) {
        branchTree->Collect(camera.Get());
    }
}

void CPLevel::PlaceLensFlare()
{
    if (!lensFlare || Config::lensflare == 0)
        return;
    auto* flare = dynamic_cast<CPLensFlareBase*>(lensFlare.Get());
    CPRender* render = GetRender();
    if (!flare || !render)
        return;
    Vector3 screen;
    render->WorldToScreen(screen, g_sunPosition);
    const CountedPtr<CPPerspectiveCamera> camera = chaseCamera ? chaseCamera->GetMainCamera() : nullptr;
    const Vector3 view = camera ? Vec3Normalize(camera->m_target - camera->m_eye) : Vector3{};
    const bool inView =
        FlareInView(screen, g_sunPosition, view, float(Config::screenWidth), float(Config::screenHeight));
    // Off the screen the flare keeps its last position (a point there may lie beyond any pixel).
    if (screen.x >= 0 && screen.x < float(Config::screenWidth) && screen.y >= 0 &&
        screen.y < float(Config::screenHeight) && g_sunPosition.z > 0)
        flare->SetSource(int32_t(screen.x), int32_t(screen.y));
    flare->SetInView(inView);
    flare->UpdateFlare();
}

bool CPLevel::FlareInView(const Vector3& screen, const Vector3& sun, const Vector3& viewDirection, float width,
                          float height)
{
    // Written so that a point without a screen position (NaN) is hidden too.
    if (!(screen.x >= 0 && screen.x < width && screen.y >= 0 && screen.y < height && sun.z > 0))
        return false;
    return Vec3Dot(Vec3Normalize(sun), viewDirection) >= 0;
}
