// The car's driving step: the kit calls PhysicsStep at every simulation step with the racer's rigid body.

#include "Vehicles/Car.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Geometry.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Render/Render.h"
#include "Scene/KitVectors.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Scene/Sprite.h"

#include <algorithm>
#include <cmath>

namespace {

// While the handbrake is held, m_slide grows by 3 a second up to the slideLimit parameter;
// otherwise it falls by 1 a second to 0. For example, a 0.02 s step adds 0.06.
constexpr float kSlideGrowth = 3.0f;
// With no slide, steering shrinks with speed: at speed 40 the factor is 1 - 0.5 = 0.5, and from
// speed 72 on it stays at 0.1. With any slide, the full input is used.
constexpr float kSteerReduction = 0.0125f;
constexpr float kSteerReductionMax = 0.9f;
// A squared speed under this (a speed under 0.001) is read as a speed of exactly 0.
constexpr float kZeroSq = 0.000001f;
// The rear climb is 5 times the angle, in radians, between the rear push and its projection on the
// ground.
constexpr float kClimbFactor = 5.0f;
// The thrust per unit of forwardDrive and boostAmount, scaled by timeStep where it is used.
constexpr float kBoostThrust = 136.0f;
// Boost capacity burnt per second of frame time while boostAmount is above 0.
constexpr float kBoostFuelRate = 25.0f;
// Dust needs a squared speed above 80, that is, a speed above about 8.94.
constexpr float kDustSpeedSq = 80.0f;
constexpr float kDustHeight = 0.25f;
// Dust stops being spawned once the shared g_sparkBudget reaches 40.
constexpr int32_t kSparkBudget = 40;
// The target pitch is 0.5 + 0.05 × speed, kept within [0.5, 3]. Speed 20 gives 1.5, and from speed
// 50 on it stays at 3.
constexpr float kEnginePitchPerSpeed = 0.05f, kEnginePitchRest = 0.5f, kEnginePitchMax = 3.0f;
constexpr float kEnginePitchRate = 5.0f;
/// The lowest scale handed to the engine sound while the pitch rises from 0 after a load: any file of 5,000
/// samples a second or more still plays at a frequency the device takes (0 itself would mean the file's own rate).
constexpr float kEnginePitchLowest = 0.02f;
// The flag given to LogOnce for the missing "glass" message.
constexpr uint32_t kNoGlass = 1u << 8;

// Frame reads rows 0 to 3 of the transform as the x, y and z axes and the position.
Vector3 Row(const Matrix& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

} // namespace

// The order matters: the body's state is read, the steering is set, the wheel forces are summed,
// and then force plus boost and torque go to the controller. The per-frame work runs last.
void CPCar::PhysicsStep(KitController& controller, float timeStep)
{
    // Kept so that DriveWheel and later calls read their sensors from this body.
    m_body = controller.body;
    if (m_handbrake)
        m_slide = std::min(m_slide + kSlideGrowth * timeStep, m_params.slideLimit);
    else
        m_slide = std::max(m_slide - timeStep, 0.0f);

    // Read before Frame is built, since Frame and SetThrottle read the transform's rows.
    KitGetTransform(m_body, m_transform.m);

    // Cleared every step. DriveWheel marks only wheels whose sensor hits, so a wheel in the air
    // reads false in ApplyWheelForces.
    for (int32_t i = 0; i < kMaxWheels; ++i)
        m_touching[static_cast<size_t>(i)] = false;
    const Vector3 v = FromKit(KitGetVelocity(m_body));
    // Only x, y and z come from the body; w keeps its earlier value.
    m_velocity = {v.x, v.y, v.z, m_velocity.w};
    m_angularVelocity = FromKit(KitGetAngularVelocity(m_body));
    const float speedSq = Vec3LengthSq(v);
    m_speed = speedSq < kZeroSq ? 0.0f : std::sqrt(speedSq);

    WheelFrame frame = Frame();
    m_steeringFactor = m_slide != 0 ? 1.0f : 1.0f - std::min(m_speed * kSteerReduction, kSteerReductionMax);
    const float angle = m_steeringFactor * m_steeringInput;
    m_steerAngle.Of(angle);
    // At angle 0 this is -axisY, the forward push the boost also uses. Its z is zeroed so it lies
    // on the ground, and it is not renormalised afterwards.
    m_steerDir = -m_steerAngle.sine * frame.axisX - m_steerAngle.cosine * frame.axisY;
    m_steerDir.z = 0;
    frame.steerDir = m_steerDir;
    // The front wheels push along the steer direction, which lies on the ground: only the rear ones can climb.
    m_driveHalf[0] = m_steerDir * 0.5f;
    m_driveClimb[0] = 0;
    // Half of -axisY with its z kept, so a pitched car's rear push can rise.
    const Vector3 rear = -frame.axisY * 0.5f;
    m_driveHalf[1] = rear;
    m_driveClimb[1] = 0;
    // A push that does not rise has no climb, and its unit vector would not rise either.
    if (rear.z > 0) {
        // If the rear push makes 30° with the ground, the dot is 0.866, the acos is 0.524 and the
        // climb is 2.62, so DriveWheel multiplies the rear drive by 3.62.
        const Vector3 unit = Vec3Normalize(rear);
        const Vector3 flat = Vec3Normalize({rear.x, rear.y, 0});
        if (unit.z > 0)
            m_driveClimb[1] = kClimbFactor * std::fabs(ClampedAcos(Vec3Dot(unit, flat)));
    }

    // Summed in locals: the wheels' stores into the car cannot then touch the sums between two wheels.
    Vector3 force{}, torque{};
    // Wheels 0 and 1 are treated as front wheels, and every other wheel as a rear wheel.
    const int32_t count = m_params.wheelCount;
    for (int32_t i = 0; i < count; ++i)
        DriveWheel(i, frame, force, torque);
    // The locals now hold every touching wheel's spring, damping, grip and drive.
    m_forceSum = force;
    m_torqueSum = torque;
    // Run only after every wheel is driven, so each one reads this step's m_touching, m_spinSpeed
    // and m_contactPoint.
    for (int32_t i = 0; i < count; ++i)
        ApplyWheelForces(i, timeStep, m_velocity);
    // Tells PlaceWheels there is a new pose to set; PlaceWheels clears it again.
    m_wheelsMoved = true;

    // This is zero whenever boostAmount is 0.
    const Vector3 boost =
        Vec3Normalize(-frame.axisY) * (kBoostThrust * m_params.forwardDrive * m_boostAmount * timeStep);
    // The boost sound is restarted from its start only when it is not already playing.
    if (m_boostAmount > 0 && m_hasSounds && m_boostSound && !m_boostSound->IsPlaying()) {
        m_boostSound->Rewind();
        m_boostSound->Play(0, 0);
    }
    controller.force = ToKit(m_forceSum + boost);
    controller.torque = ToKit(m_torqueSum);

    // PhysicsStep can run more than once within one g_frameNumber, but the per-frame work runs
    // only on the first of them. Before the level starts, m_lastFrame is not updated, so every
    // step checks again.
    if (m_lastFrame == g_frameNumber)
        return;
    const CPGameData* gameData = GetGameData();
    if (!gameData || !gameData->levelStarted)
        return;
    OncePerFrame();
}

void CPCar::OncePerFrame()
{
    // With 50 capacity and a 0.1 s frame, the capacity drops to 47.5. Reaching 0 clears
    // boostAmount, which ends the boost.
    if (m_boostAmount > 0) {
        m_boostCapacity = std::max(m_boostCapacity - g_frameTime * kBoostFuelRate, 0.0f);
        if (m_boostCapacity <= 0)
            m_boostAmount = 0;
    }

    if (CPGameObject* glass = OwnerPart("glass")) {
        float glow;
        // There are three glow cases: boosting with fuel (flickering, larger with more fuel), fuel
        // with no boost (steady), and no fuel (flickering at 0.364 to 0.728).
        if (m_boostCapacity > 0 && m_boostAmount > 0)
            glow = (1 + RandomFraction() * m_boostCapacity * 0.01f) * 0.455f;
        else if (m_boostCapacity > 0 && m_boostAmount == 0)
            glow = m_boostCapacity * 0.01f * 0.728f;
        else
            glow = RandomFraction() * 0.364f + 0.364f;
        // Without boost the cone is -0.09 whatever the glow; with glow 0.455 and boost 1 it is
        // -0.545.
        const float cone = -(glow * m_boostAmount) - 0.09f;
        for (const auto& child : glass->GetChildren()) {
            if (auto* sprite = child ? dynamic_cast<CPSprite*>(child->GetRenderPart().Get()) : nullptr) {
                sprite->m_direction = {};
                sprite->m_cone = cone;
            }
        }
    } else {
        LogOnce(kNoGlass, "has no part \"glass\"; the boost glow is skipped");
    }

    // The loop is started once and keeps playing; only its frequency scale changes each frame.
    if (m_hasSounds && m_engineSound) {
        if (!m_engineSound->IsPlaying())
            m_engineSound->Play(0, CNSound::kLooping);
        // fmax and fmin take a speed that is no number as the rest pitch.
        const float target =
            std::fmin(std::fmax(m_speed * kEnginePitchPerSpeed + kEnginePitchRest, kEnginePitchRest), kEnginePitchMax);
        // A frame longer than 1/rate would carry the pitch past its target, and the swings would grow frame by
        // frame: the pitch closes at most the whole gap.
        const float follow = g_frameTime * kEnginePitchRate;
        // With a 0.1 s frame the follow is 0.5, so a pitch of 0.5 heading for 1.5 becomes 1.0. A
        // 0.3 s frame clamps the follow to 1 and lands the pitch on 1.5, and a NaN follow fails
        // both tests and gives 0.
        m_enginePitch += (target - m_enginePitch) * (follow > 1 ? 1.0f : follow > 0 ? follow : 0.0f);
        m_engineSound->SetFrequencyScale(std::max(m_enginePitch, kEnginePitchLowest));
    }
    // Set only here, and OncePerFrame is called only from that guarded point, so the frame counts
    // as handled.
    m_lastFrame = g_frameNumber;
}

// steerDir here is the previous one; PhysicsStep overwrites it after computing the new direction.
CPCar::WheelFrame CPCar::Frame() const
{
    return {Row(m_transform, 0), Row(m_transform, 1), Row(m_transform, 2), Row(m_transform, 3),
            {m_velocity.x, m_velocity.y, m_velocity.z}, m_angularVelocity, m_steerDir};
}

// Builds a fresh frame and adds into the caller's sums, but it also stores the wheel's contact,
// offset and spin into the car, as PhysicsStep does.
float CPCar::ReadWheels(int32_t i, Vector3& force, Vector3& torque) { return DriveWheel(i, Frame(), force, torque); }

// Returns 1 when the wheel touches and the drive was added, and 0 when it is in the air, has no
// sensor or is locked.
float CPCar::DriveWheel(int32_t i, const WheelFrame& frame, Vector3& force, Vector3& torque)
{
    const size_t w = static_cast<size_t>(i);
    // A negative sensor id means the wheel has no sensor; it adds nothing and keeps its earlier
    // contact state.
    if (m_sensor[w] < 0)
        return 0;
    const bool front = i < 2;
    const Params& p = m_params;
    const float spring = front ? p.frontSpring : p.rearSpring;
    const KitSensorHit hit = KitGetSensor(m_body, m_sensor[w]);
    // Written as a negation, so a NaN depth also counts as no contact.
    if (!(hit.depth > 0))
        return 0;

    const Vector3 contact = FromKit(hit.point);
    const Vector3 normal = FromKit(hit.normal);
    const Vector3& axisY = frame.axisY;
    const Vector3& position = frame.position;
    const Vector3& o = m_sensorOrigin[w];
    // The sensor origin turned into world orientation, taken relative to the body's position.
    const Vector3 r = o.x * frame.axisX + o.y * axisY + o.z * frame.axisZ;
    if (p.debugLines)
        if (CPRender* render = GetRender())
            render->AddDebugLine(0xFFFF00FF, r + position, contact);

    // With wheelRadius 0.4, sensorLength 1 and depth 0.3, the offset is 0.4 - 0.7 = -0.3, capped
    // at the limit.
    const float limit = front ? p.frontOffsetLimit : p.rearOffsetLimit;
    float offset;
    if (p.fixedExtended)
        offset = p.wheelRadius - p.sensorLength;
    else if (p.fixedAtLimit)
        offset = limit;
    else
        offset = std::min(p.wheelRadius - (p.sensorLength - hit.depth), limit);

    // The spring pushes along the ground normal in proportion to how deep the sensor sinks.
    const Vector3 springForce = normal * (spring * hit.depth);
    force += springForce;
    torque += Vec3Cross(r, springForce);

    // The body's velocity at a point, as the kit gives it, from the velocities read once a step.
    const Vector3& linear = frame.linear;
    const Vector3 u = linear + Vec3Cross(frame.angular, r);
    // Damping opposes the mount point's speed along the normal.
    const Vector3 dampForce = normal * (-p.damping * Vec3Dot(u, normal));
    force += dampForce;
    torque += Vec3Cross(r, dampForce);

    // Grip, drive and wheel spin use the contact point itself, not the sensor mount.
    const Vector3 rc = contact - position;
    const Vector3 wv = linear + Vec3Cross(frame.angular, rc);
    // The contact's speed along the car's y axis; the brake scales with it and the spin speed is
    // its negative.
    const float a0 = Vec3Dot(wv, axisY);

    const Vector3 tangent = wv - normal * Vec3Dot(wv, normal);
    const Vector3 rolling = front ? frame.steerDir : axisY;
    // Vec3Normalize's arithmetic without its z, which the grip, lying on the ground, does not read.
    const Vector3 slip = tangent - rolling * Vec3Dot(tangent, rolling);
    const float slipSq = Vec3LengthSq(slip);
    float sideX = 0, sideY = 0;
    // A slip too short to normalise gives no side grip at all.
    if (slipSq >= kMinNormalisableLengthSq) {
        const float length = std::sqrt(slipSq);
        sideX = slip.x / length;
        sideY = slip.y / length;
    }
    const float slide = m_slide;
    // With slide 0.5, front grip becomes 0.75 × frontGrip and is halved again below to 0.375,
    // while rear grip becomes 0.5 × rearGrip. The minus sign opposes the slip.
    const float grip = front ? -(1 - slide * 0.5f) * p.frontGrip : -(1 - slide) * p.rearGrip;
    const Vector3 gripFlat = {sideX * grip, sideY * grip, 0};
    force += front ? gripFlat * (1 - slide) : gripFlat;
    const Vector3 tau = Vec3Cross(rc, gripFlat);
    // yawFactor scales only the x and y parts of the grip torque, while z, the turn about the
    // vertical, keeps its full size.
    torque += Vector3{p.yawFactor * tau.x, p.yawFactor * tau.y, tau.z};

    float drove = 0;
    // While locked, the front wheels brake along the steer direction, rear wheels add nothing, and
    // the return value stays 0.
    if (m_locked) {
        if (front) {
            const Vector3 brake = frame.steerDir * (a0 * p.brakeForce);
            force += brake;
            torque += Vec3Cross(rc, brake) * p.pitchFactor;
        }
    } else {
        const Vector3& half = m_driveHalf[front ? 0 : 1];
        const float climb = m_driveClimb[front ? 0 : 1];
        // The drive is flattened to the ground and scaled by (1 + climb) × throttle; the front
        // climb is always 0.
        const Vector3 drive = Vector3{half.x, half.y, 0} * ((1 + climb) * m_throttleDrive);
        force += drive;
        torque += Vec3Cross(rc, drive) * p.pitchFactor;
        drove = 1.0f;
    }
    // Stored last, so that nothing above is read again after a store into the car.
    m_touching[w] = true;
    m_contactPoint[w] = contact;
    m_suspensionOffset[w] = offset;
    m_spinSpeed[w] = -a0;
    return drove;
}

// Turns the wheel's spin angle and, when sliding fast on the ground, spawns dust and plays the
// skid sound. It adds no force.
void CPCar::ApplyWheelForces(int32_t i, float timeStep, const Vector4& velocity)
{
    const size_t w = static_cast<size_t>(i);
    const bool front = i < 2;
    const float half = m_params.wheelRadius * 0.5f;
    // Rear wheels stop turning while the handbrake is held.
    if (front || !m_handbrake) {
        // On the ground, spin speed 10 with wheelRadius 0.4 over 0.02 s adds 10 × 0.02 / 0.2 = 1
        // radian. In the air the wheel turns with the throttle instead.
        if (m_touching[w])
            m_spinAngle[w] += half != 0 ? timeStep * m_spinSpeed[w] / half : 0.0f;
        else
            m_spinAngle[w] += -timeStep * m_throttleDrive;
        // Kept within one turn so that the angle keeps its precision over a long race.
        if (m_spinAngle[w] > kPi)
            m_spinAngle[w] -= 2 * kPi;
        else if (m_spinAngle[w] < -kPi)
            m_spinAngle[w] += 2 * kPi;
    }

    const float speedSq = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    // Dust needs ground contact, speed, the dust setting and a nonzero slide.
    if (m_touching[w] && speedSq > kDustSpeedSq && Config::dust != 0 && m_slide > 0) {
        ParticleSpawn dust;
        dust.position = m_contactPoint[w] + Vector3{0, 0, kDustHeight};
        dust.velocity = {0, 0, 0.5f};
        dust.size = 0.4f + 0.2f * RandomFraction();
        dust.growth = 0.5f;
        dust.life = 1.0f;
        dust.fade = true;
        if (g_sparkBudget < kSparkBudget) {
            // Dust is spaced wider when the car has no sounds.
            const float spacing = m_hasSounds ? 1.0f : 5.0f;
            // Size 0.5 with spacing 1 needs a squared distance between 0.125 and 0.25 from the
            // wheel's last puff.
            const float threshold = (1 + RandomFraction()) * 0.5f * spacing * dust.size * dust.size;
            if (threshold <= Vec3LengthSq(dust.position - m_lastDust[w])) {
                if (CPParticlesManager* particles = GetParticlesManager()) {
                    dust.typeName = "pil_";
                    particles->AddParticle(dust);
                }
                // Recorded and counted even when there is no particle manager.
                m_lastDust[w] = dust.position;
                ++g_sparkBudget;
            }
        }
        // The skid sound is started only when it is not already playing.
        if (m_hasSounds && m_skidSound && !m_skidSound->IsPlaying())
            m_skidSound->Play(0, 0);
    }

}

// Sets each wheel object's rotation and position from the last step, at most once per step, since
// m_wheelsMoved is cleared here.
void CPCar::PlaceWheels()
{
    if (!m_wheelsMoved)
        return;
    m_wheelsMoved = false;
    const int32_t count = m_params.wheelCount;
    for (int32_t i = 0; i < count; ++i) {
        const size_t w = static_cast<size_t>(i);
        CPGameObject* wheel = m_wheelObject[w];
        if (!wheel)
            continue;
        const bool front = i < 2;
        // RotX(spin) then RotZ(steer), multiplied out: the steer quaternion times the spin quaternion.
        const float sx = std::sin(m_spinAngle[w] * 0.5f), cx = std::cos(m_spinAngle[w] * 0.5f);
        // m_halfSteer is refreshed only for front wheels; rear wheels get no steer, with sz 0 and
        // cz 1.
        if (front)
            m_halfSteer.Of(-m_steeringInput * 0.5f);
        const float sz = front ? m_halfSteer.sine : 0.0f, cz = front ? m_halfSteer.cosine : 1.0f;
        wheel->SetRotation({cz * sx, sz * sx, cx * sz, cz * cx});
        // The wheel sits at the sensor origin's x and y, and its height is the suspension offset.
        wheel->SetPosition({m_sensorOrigin[w].x, m_sensorOrigin[w].y, m_suspensionOffset[w]});
    }
}

void CPCar::SetThrottle(float throttle, float steering)
{
    // Non-finite input is ignored, and the previous throttle and steering stay.
    if (!std::isfinite(throttle) || !std::isfinite(steering))
        return;
    const Vector3 v{m_velocity.x, m_velocity.y, m_velocity.z};
    // Positive when moving along +axisY, which is opposite to the forward push of -axisY.
    const float backwards = Vec3Dot(v, Row(m_transform, 1));
    if (throttle < 0) {
        m_throttleDrive = throttle * m_params.reverseDrive;
        // Reverse lights come on only when actually moving backwards, and a negative throttle
        // never turns them off.
        if (backwards > 0)
            ShowPair(m_reverseLights, m_reverseLightsLit, true);
    } else {
        m_throttleDrive = throttle * m_params.forwardDrive;
        ShowPair(m_reverseLights, m_reverseLightsLit, false);
    }
    // Steering is capped at 0.5 from above only.
    m_steeringInput = std::min(steering, 0.5f);
}

void CPCar::SetBrake(bool on)
{
    // The lights change only when the brake state flips.
    if (on && !m_handbrake)
        ShowPair(m_brakeLights, m_brakeLightsLit, true);
    else if (!on && m_handbrake)
        ShowPair(m_brakeLights, m_brakeLightsLit, false);
    m_handbrake = on;
}
