// The computer drivers' step: the task spreads the driving over frames (one race car per frame, in fixed steps),
// and AI_Vehicle::Drive turns a car's position on the level's path into throttle, steering, brake and boost.
//
// Signs: positive steering turns the car to the driver's left, which in the level's left-handed view is clockwise
// about +z seen in plain (x, y) terms. B, the heading error, is positive when the path's direction lies to the car's
// left in that sense, and the lateral term is positive when the car is on the right of the line, so that both
// steer the car onto the line.

#include "Level/ComputerCars.h"

#include "Base/Log.h"
#include "Core/Timer.h"
#include "Level/Level.h"
#include "Level/Spline.h"
#include "Vehicles/Car.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kStartPhase = 5.0f;       ///< seconds of straight full-throttle start
constexpr float kSearchBand = 100.0f;     ///< half width of the nearest-node search
constexpr float kBendSpeed = 10.0f;       ///< only faster cars look for bends
constexpr int kBendFirst = 8, kBendLast = 11;
constexpr float kBendAngle = 0.7f;
constexpr float kLineGain = 0.02f;
constexpr float kAvoidGain = 0.2625f;
constexpr float kAvoidLength = 20.0f;
constexpr float kMaxError = 0.7f;
constexpr float kBrakeError = 0.59999996f; ///< the float just below 0.6
constexpr float kBrakeSpeed = 5.0f;
constexpr float kDeadZone = 0.02f;
constexpr int kBehindWalk = 100, kAheadWalk = 50;
constexpr float kFarFactor = 0.2f, kCatchUpFactor = 1.2f;
constexpr float kStuckCheck = 1.5f, kBackingTime = 2.0f;
constexpr float kOutputScale = 0.85f;

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// The signed angle from `forward` to the direction of cosine `c` and sine `s` on the ground: positive when that
/// direction lies to the driver's left (clockwise from `forward` in x, y terms).
float SignedAngle(float c, float s, const Vector3& forward)
{
    const Vector3 p{c, s, 0};
    const float turn = std::acos(std::clamp(Vec3Dot(p, forward), -1.0f, 1.0f));
    return p.x * forward.y - p.y * forward.x < 0 ? -turn : turn;
}

float SignedAngle(float angle, const Vector3& forward) { return SignedAngle(std::cos(angle), std::sin(angle), forward); }

/// SignedAngle to a node's heading in the race direction; the node keeps the heading's cosine and sine.
float SignedAngle(const CPLine* node, bool reversed, const Vector3& forward)
{
    node->heading.Of(CPSpline::Heading(node, reversed));
    return SignedAngle(node->heading.cosine, node->heading.sine, forward);
}

/// Whether a ray from the car along its heading meets `other`.
bool Blocks(RacerObject& other, const Vector3& position, const Vector3& forward)
{
    RayQuery query;
    query.origin = position;
    query.direction = forward;
    query.distance = kAvoidLength;
    return other.HitTest(query);
}

} // namespace

void AI_Task::Update()
{
    // A frame time that is no number would poison the accumulators for good.
    const float dt = std::isfinite(g_frameTime) && g_frameTime > 0 ? g_frameTime : 0.0f;
    for (float& accumulator : accumulators)
        accumulator += dt;
    const size_t current = size_t(std::clamp(slot, 0, int(kRacePool) - 1));
    float& accumulator = accumulators[current];
    AI_Vehicle* vehicle = current < m_racePool.size() ? m_racePool[current].get() : nullptr;
    int steps = 0;
    while (accumulator >= kStep && steps < kMaxSteps) {
        if (vehicle)
            vehicle->Drive(kStep);
        accumulator -= kStep;
        ++steps;
    }
    if (accumulator >= kStep)
        accumulator = std::fmod(accumulator, kStep);
    slot = int(current + 1) % int(kRacePool);
}

void AI_Vehicle::Drive(float step)
{
    if (!racer || racer->m_locked || !racer->GetCar())
        return;
    if (!IsFinite(position) || !IsFinite(forward) || !std::isfinite(speed)) {
        if (!badInputLogged)
            LogError("Computer car %s: its position, heading or speed is not a number; it is not driven",
                     racer->GetName().c_str());
        badInputLogged = true;
        return;
    }
    startTime += step;
    bool wantsNitro = true;
    CPLevel* level = GetLevel();
    if (startTime > kStartPhase && pathSpline && pathSpline->HasRing()) {
        // The path ahead: a longer look when the last step went at full throttle.
        int ahead = std::max(int(throttle * 2), 1);
        if (reversed)
            ahead = -ahead;
        float lateral = kSearchBand;
        const float angle = pathSpline->NearestPoint(position, lateral, ahead, pathNode, reversed);
        // The search measures the side against the race direction, reversed or not: positive on the driver's right.
        const float e = lateral;

        float b = SignedAngle(angle, forward);

        if (speed > kBendSpeed) {
            for (int n = kBendFirst; n <= kBendLast; ++n) {
                const CPLine* node = CPSpline::Ahead(pathNode, n, reversed);
                if (std::fabs(SignedAngle(node, reversed, forward) - b) > kBendAngle) {
                    racer->SetBrake(true);
                    wantsNitro = false;
                    break;
                }
            }
        }

        throttle = 1.0f;
        b += step * e * speed * kLineGain;

        if (const AI_Task* task = GetComputerCars()) {
            for (int i = 0; i < int(AI_Task::kRacePool); ++i) {
                const AI_Vehicle* other = task->Vehicle(i);
                // Records without a car (fewer opponents than slots) are skipped.
                if (other && other != this && other->racer && other->racer.Get() != racer.Get() &&
                    Blocks(*other->racer, position, forward))
                    b += step * e * speed * kAvoidGain;
            }
        }
        if (level && level->focusRacer && level->focusRacer != racer.Get() &&
            Blocks(*level->focusRacer, position, forward))
            b += step * e * speed * kAvoidGain;

        b = std::clamp(b, -kMaxError, kMaxError);
        if (std::fabs(b) >= kBrakeError && speed > kBrakeSpeed) {
            racer->SetBrake(true);
            wantsNitro = false;
        } else {
            racer->SetBrake(false);
        }
        steering = std::fabs(b) > kDeadZone ? std::fabs(b) * b / kMaxError : 0.0f;

        // Keep pace with the player: ease off far ahead of it, push when just behind it.
        const CPLine* player = level ? level->pathStartNode : nullptr;
        if (player && pathNode) {
            if (const int behind = CPSpline::Steps(pathNode, player, kBehindWalk, -1, reversed)) {
                if (behind > farLimit) {
                    throttle *= kFarFactor;
                    wantsNitro = false;
                } else if (behind > nearLimit) {
                    wantsNitro = false;
                }
            } else if (const int before = CPSpline::Steps(pathNode, player, kAheadWalk, 1, reversed);
                       before && before < nearLimit) {
                throttle *= kCatchUpFactor;
            }
        }

        stuckTimer += step;
        if (stuckTimer > kStuckCheck && !backingUp) {
            if (!racer->m_locked && Vec3LengthSq(position - lastPosition) < 1.0f) {
                backingUp = true;
                backingTimer = 0;
            }
            lastPosition = position;
            stuckTimer = 0;
        }
        if (backingUp) {
            backingTimer += step;
            if (throttle > 0)
                throttle = -throttle;
            steering = -steering;
            if (backingTimer > kBackingTime)
                backingUp = false;
        }
    }
    racer->SetBoost(wantsNitro ? 1.0f : 0.0f);
    racer->SetControls(throttle * kOutputScale, steering);
}
