/*
 * Drives a pair of perspective cameras that share every view setting and differ only in their far
 * plane. The constructor builds both and makes the main one current; the setters record targets
 * and raise m_needsUpdate. Update then either copies the fixed eye, target and up, or eases field
 * of view, distance, pitch and heading towards their targets, adds a speed-driven shake and places
 * the eye on a sphere around m_lookAt. Each update that does not return early rebuilds both
 * cameras' matrices.
 */
#include "Render/Camera.h"

#include "Core/ConfigRegistry.h"
#include "Core/Geometry.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Render/LevelView.h"
#include "Render/Render.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// Longer frames are stepped as this long, so that a hitch does not fling the camera.
constexpr float kMaxStep = 0.1f;

// A shake coordinate: -1 to 1.
float RandomSigned() { return 2.0f * float(RandomInt()) / float(kRandomMax) - 1.0f; }

} // namespace

CPCamera::CPCamera()
{
    m_mainCamera = new CPPerspectiveCamera;
    m_farCamera = new CPPerspectiveCamera;
    g_currentCamera = m_mainCamera;
    for (CPPerspectiveCamera* camera : {m_mainCamera.Get(), m_farCamera.Get()}) {
        // m_currentFov is still 0 here, so both cameras start with a zero field of view until the
        // first SetFov snaps them.
        camera->m_fov = m_currentFov * kRadiansPerDegree;
        camera->m_near = 1;
        camera->m_up = {0, 0, 1};
        camera->m_projectionDirty = true;
        camera->m_viewDirty = true;
    }
    m_mainCamera->m_far = float(Config::distance);
    m_farCamera->m_far = 2000;
}

CPCamera::~CPCamera()
{
    // The two cameras are this object's own; their destructors clear the current camera and tell the layers.
    CPPerspectiveCamera* main = m_mainCamera.Get();
    CPPerspectiveCamera* far = m_farCamera.Get();
    m_mainCamera = nullptr;
    m_farCamera = nullptr;
    delete main;
    delete far;
}

void CPCamera::ActivateMainCamera(int32_t layer)
{
    if (CPRender* render = GetRender())
        render->SetLayerCamera(layer, m_mainCamera);
}

void CPCamera::ActivateFarCamera(int32_t layer)
{
    if (CPRender* render = GetRender())
        render->SetLayerCamera(layer, m_farCamera);
}

void CPCamera::SetDistance(float distance)
{
    m_targetDistance = distance;
    // Only the first distance is taken at once; later ones are eased towards by Update at 2t of
    // the gap per frame.
    if (m_currentDistance == 0)
        m_currentDistance = distance;
    m_needsUpdate = true;
}

void CPCamera::SetFov(float degrees)
{
    m_targetFov = degrees;
    m_needsUpdate = true;
    if (m_currentFov != 0)
        return;
    m_currentFov = degrees;
    for (CPPerspectiveCamera* camera : {m_mainCamera.Get(), m_farCamera.Get()}) {
        camera->m_fov = degrees * kRadiansPerDegree;
        camera->m_projectionDirty = true;
    }
}

void CPCamera::SetYaw(float yaw)
{
    m_smoothedHeading = yaw;
    m_needsUpdate = true;
}

void CPCamera::SetPitch(float pitch)
{
    m_elevationAngle = pitch;
    m_needsUpdate = true;
}

void CPCamera::Update()
{
    CPPerspectiveCamera* cameras[2] = {m_mainCamera.Get(), m_farCamera.Get()};
    // A zero, negative or NaN frame time becomes 0, which leaves every eased value where it is.
    float t = std::min(g_frameTime, kMaxStep);
    if (!(t > 0))
        t = 0;

    if (m_fixedView) {
        // Update itself never clears m_needsUpdate, so once it is set every later update rewrites
        // the fixed view.
        if (!m_needsUpdate)
            return;
        for (CPPerspectiveCamera* camera : cameras) {
            camera->m_eye = m_fixedEye;
            camera->m_up = m_fixedUp;
            camera->m_target = m_fixedTarget;
            camera->m_viewDirty = true;
        }
    } else {
        // Skips only when nothing is marked and the heading target still equals
        // m_referenceHeading.
        if (!m_needsUpdate && m_headingTarget == m_referenceHeading)
            return;

        // Eases by 2t of the remaining gap: at t = 0.1 a field of view of 60 heading for 90
        // becomes 66.
        m_currentFov += 2 * t * (m_targetFov - m_currentFov);
        m_currentDistance += 2 * t * (m_targetDistance - m_currentDistance);
        for (CPPerspectiveCamera* camera : cameras) {
            camera->m_fov = m_currentFov * kRadiansPerDegree;
            camera->m_projectionDirty = true;
        }

        // At t = 0.1 the pitch closes half its gap in one step.
        m_pitch += 5 * t * (m_pitchTarget - m_pitch);

        // Heading eases at 8t, or 4t along a path; the cap at 1 below keeps a step from passing
        // the target.
        float rate = 8 * t;
        if (const LevelView* level = GetLevelView()) {
            if (level->FollowsPath()) {
                // Along a path the camera sits a quarter turn off the path's heading.
                m_headingTarget = level->PathHeading() + kPi / 2;
                rate = 4 * t;
            } else {
                Vector3 direction = level->CarDirection();
                direction.z = 0;
                direction = Vec3Normalize(direction);
                // acos of the flat direction's x gives 0..π, and a negative y mirrors it; after
                // the steering offset, a negative heading is wrapped up by a full turn.
                float heading = ClampedAcos(direction.x);
                if (direction.y < 0)
                    heading = -heading;
                heading += level->PlayerSteering();
                if (heading < 0)
                    heading += kTwoPi;
                m_headingTarget = heading;
            }
        }

        // Turn the short way round: bring the smoothed heading within half a turn of the target first.
        float turn = m_headingTarget - m_smoothedHeading;
        // Target 0.1 and smoothed 6.2 give turn -6.1, so smoothed becomes 6.2 - 2π ≈ -0.08 and the
        // easing crosses zero instead of sweeping back round.
        if (turn > kPi)
            m_smoothedHeading += kTwoPi;
        else if (turn < -kPi)
            m_smoothedHeading -= kTwoPi;
        m_smoothedHeading += std::min(rate, 1.0f) * (m_headingTarget - m_smoothedHeading);

        // Sudden speed changes (over 3 units/s per second) shake the camera; steady driving lets it settle.
        float speed = m_speed;
        // While the speed exceeds the amplitude, a change of more than 3t since last frame pulls
        // the amplitude towards the speed and a steady speed decays it by t of itself; at or below
        // it the shake stops at once.
        if (speed > m_shakeAmplitude) {
            if (std::fabs(speed - m_previousSpeed) > 3 * t)
                m_shakeAmplitude += t * (speed - m_shakeAmplitude);
            else
                m_shakeAmplitude -= t * m_shakeAmplitude;
        } else {
            m_shakeAmplitude = 0;
        }
        // The smoothed amplitude lags the raw one and feeds the elevation and the distance below.
        m_smoothedAmplitude += t * (m_shakeAmplitude - m_smoothedAmplitude);
        m_previousSpeed = speed;

        // The offset walks towards a random target at amplitude × t a step; on reaching it, a new
        // target is drawn in a cube of half-side amplitude / 1000.
        Vector3 toTarget = m_shakeTarget - m_shakeOffset;
        float gap = Vec3Length(toTarget);
        float step = t * m_shakeAmplitude;
        Vector3 direction = Vec3Normalize(toTarget);
        if (step > gap) {
            step = gap;
            float scale = m_shakeAmplitude * 0.001f;
            float x = RandomSigned();
            float y = RandomSigned();
            float z = RandomSigned();
            m_shakeTarget = Vector3{x, y, z} * scale;
        }
        m_shakeOffset += direction * step;

        // Elevation 0 puts the eye straight above m_lookAt and π/2 level with it along the
        // heading; up lies in the same vertical plane, square to the offset.
        float elevation = (m_elevationAngle - kPi / 2) + m_pitch;
        if (m_elevationDivisor != 0)
            elevation += m_smoothedAmplitude / m_elevationDivisor;
        float heading = m_smoothedHeading;
        float sinE = std::sin(elevation), cosE = std::cos(elevation);
        float sinH = std::sin(heading), cosH = std::cos(heading);
        Vector3 offsetDirection{sinE * cosH, sinE * sinH, cosE};
        Vector3 up{cosE * cosH, cosE * sinH, -sinE};

        float raw = m_currentDistance;
        if (m_distanceDivisor != 0)
            raw = raw - speed / m_distanceDivisor + m_smoothedAmplitude / m_distanceDivisor;
        // The distance never drops below half the eased one: distance 10, speed 30 and divisor 2
        // give raw -5 and used 5, and the eye drops by 10.
        float used = std::max(m_currentDistance / 2, raw);
        Vector3 offset = offsetDirection * used;
        // Held at half the distance, the camera drops by what it could not back away.
        if (used != raw)
            offset.z += raw - used;

        Vector3 eye = m_lookAt + offset;
        // The target keeps the eye's height offset, so before the pitch the view looks level over
        // m_lookAt plus the shake.
        Vector3 target = m_lookAt + Vector3{0, 0, offset.z} + m_shakeOffset;
        Vector3 forward = Vec3Normalize(target - eye);
        Vector3 upUnit = Vec3Normalize(up);
        // The pitch turns forward and up together about the camera's right axis.
        Matrix roll = MatrixRotationAxis(Vec3Cross(forward, upUnit), -m_pitch);
        forward = Vec3TransformNormal(forward, roll);
        upUnit = Vec3TransformNormal(upUnit, roll);
        for (CPPerspectiveCamera* camera : cameras) {
            camera->m_eye = eye;
            camera->m_target = eye + forward;
            camera->m_up = upUnit;
            camera->m_viewDirty = true;
        }
    }

    m_mainCamera->UpdateMatrices();
    m_farCamera->UpdateMatrices();
}
