// The driver's rules of one fixed race step: wreck and defeat, the player's turn arrows and drift score, track
// recovery, the bonus and gloom effects running out, engine heat, the controls reaching the car and the timers.

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/Sound.h"
#include "Core/Timer.h"
#include "Render/Render.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Script/ScriptManager.h"
#include "Vehicles/Car.h"
#include "Vehicles/Physics.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Damage at or above this counts as a wreck: StepWreck compares against it for both the locked
// wreck and the player's defeat.
constexpr float kWreckDamage = 100.0f;
/// The effects of the gloom and of the player's gloom screen last this long.
constexpr float kGloomSeconds = 15.0f;
/// The HUD's engine warning lights at this temperature.
constexpr float kHotEngine = 0.8f;
/// A turn ahead sharper than 30 degrees shows an arrow.
constexpr float kArrowAngle = 0.5235988f;
/// However high `psystems` is set, one racer throws at most this many gloom sparks a step.
constexpr int32_t kMaxSparks = 1000;

// Without a particles manager the record is dropped and nothing is shown.
void Spawn(ParticleSpawn& record)
{
    if (CPParticlesManager* particles = GetParticlesManager())
        particles->AddParticle(record);
}

// A unit vector for a heading about Z; for example, angle 0 gives (1, 0) and pi/2 gives (0, 1).
Vector2 Heading(float angle) { return {std::cos(angle), std::sin(angle)}; }

} // namespace

// The order matters: a wreck ends the step before the controls reach the car, and the bonuses are
// checked only after the car has taken this step's input.
void RacerObject::RaceStep(float step)
{
    // A NaN or infinite step would poison every timer that adds it below, so the whole step is
    // skipped.
    if (!std::isfinite(step))
        return;
    RaceLevel* level = GetRaceLevel();
    // StepWreck sets m_wrecked and nothing in this step clears it, so a wreck skips the rest of
    // every later step.
    StepWreck(step);
    if (m_wrecked)
        return;
    if (m_isPlayer)
        StepArrowsAndDrift(level);
    RecoverToTrack(false);

    // These timers count down past zero and are only compared with 0, so a small negative
    // remainder just means the effect has expired.
    if (m_timeBonus > 0)
        m_timeBonus -= step;
    if (m_recoveryCooldown > 0)
        m_recoveryCooldown -= step;

    // The player's gloom screen runs for kGloomSeconds of race steps, then the blur is removed.
    if (m_screenEffect) {
        m_screenEffectTime += step;
        if (m_screenEffectTime >= kGloomSeconds) {
            m_screenEffect = false;
            m_screenEffectTime = 0;
            if (CPRender* render = GetRender()) {
                render->m_motionBlur = false;
                render->m_motionBlurAmount = 0;
            }
            // ResetCars sets the running flag again, which undoes the ClearRunning from
            // EnterGloom, and returns the traffic to the race.
            if (level)
                level->ResetCars();
        }
    }
    if (m_inGloom)
        StepGloom(step, level);
    if (m_forcedBrake)
        StepForcedBrake(step);
    StepEngineTemperature(step);
    StepMines();

    // With a physics system the input goes through it, keyed by this racer; without one the car
    // takes it directly.
    if (CPCar* car = GetCar().Get()) {
        if (CPPhysics* physics = GetPhysics())
            physics->SetCarInput(CountedPtr<CPGameObject>(this), m_throttle, m_steering);
        else
            car->SetThrottle(m_throttle, m_steering);
    }
    CheckBonuses();
    if (m_stopTimerRunning)
        StepStopTimer(step);

    // The timer advances for every racer, but only the player's timer triggers the rewind and the
    // reset.
    m_slamTimer += step;
    if (m_isPlayer && m_slamTimer > 0.5f) {
        // The collision callback starts the slam; rewinding it twice a second lets the next crash sound afresh.
        if (SoundSystem* sounds = GetSoundSystem())
            if (CountedPtr<CNSound> slam = sounds->GetSound("slam")) {
                slam->Stop();
                slam->Rewind();
            }
        m_slamTimer = 0;
    }
}

// A locked wreck holds its brake, hides its brake flares, stays visible and, unless it is traffic,
// smokes; the player car's defeat is handled separately below.
void RacerObject::StepWreck(float step)
{
    if (m_damage >= kWreckDamage && m_locked) {
        if (CPCar* car = GetCar().Get())
            car->SetBrake(true);
        ShowRearFlares(false);
        SetVisible(true);
        if (!(m_sideFlags & kTraffic)) {
            m_smokeTimer += step;
            // Smoke comes in puffs rather than every step; at a step of 0.02 s that is one puff
            // every 25 steps.
            if (m_smokeTimer >= 0.5f) {
                const float r1 = RandomFraction();
                const float r2 = RandomFraction();
                const float r3 = RandomFraction();
                ParticleSpawn smoke;
                smoke.typeName = "smoke3car";
                smoke.position = GetPosition();
                smoke.velocity = {1.7f * r3, 1.7f * r2, 3.0f + 0.4f * r1};
                smoke.acceleration = {0, 0, -1};
                smoke.size = 1000.0f;
                smoke.growth = 1.0f;
                smoke.life = 2.5f;
                smoke.fade = true;
                Spawn(smoke);
                m_smokeTimer = 0;
            }
        }
        m_wrecked = true;
    }
    // The defeat needs no lock: a player wrecked while still driving has lost too.
    if (m_damage >= kWreckDamage && (m_sideFlags & kPlayerCar)) {
        // The announcement and the game-over message are sent once per racer, guarded by
        // m_defeatAnnounced.
        if (!m_defeatAnnounced) {
            SendToNamedScript("game_interface", "show_message", "proigrish!");
            SendToNamedScript("jeep", "game_over");
            m_defeatAnnounced = true;
        }
        m_defeatTimer += step;
        // The defeat is sent once the wreck is at least 3 s old; after it is sent, the timer keeps
        // growing from 666, so it never re-enters the window.
        if (m_defeatTimer >= 3.0f && m_defeatTimer <= 20.0f) {
            SendToNamedScript("main", "defeat");
            m_defeatTimer = 666.0f; // beyond the window: sent once
        }
    }
}

// The arrow compares the heading at the player's current node with the heading 4 nodes ahead in
// the race direction. For example, roadAngle 0 and 1 rad ahead give a=(1,0) and b=(0.54,0.84):
// acos(0.54) is about 1.0, which is more than 0.52, and the cross product 0.84 > 0 gives turn 1.
void RacerObject::StepArrowsAndDrift(RaceLevel* level)
{
    int turn = 0;
    if (level && level->roadNode) {
        const Vector2 a = Heading(level->roadAngle);
        const Vector2 b = Heading(level->NodeAngle(level->Ahead(level->roadNode, 4, level->reversed)));
        // The clamp keeps rounding that pushes the dot product slightly past ±1 from making acos
        // return NaN.
        if (std::acos(std::clamp(Vec2Dot(a, b), -1.0f, 1.0f)) > kArrowAngle)
            turn = a.x * b.y - b.x * a.y > 0 ? 1 : -1;
    }

    const CPCar* car = GetCar().Get();
    // A drift lasts while the car slides and the player steers; the first step without either ends
    // it.
    if (car && car->GetSlide() > 0 && car->GetSteeringInput() != 0) {
        m_driftTime += g_frameTime; // drifts are scored in real frame time, whatever the step
    } else {
        // Drifts of 0.5 s or less are dropped without a score, but the time is still reset.
        if (m_driftTime > 0.5f) {
            std::string text;
            if (CPGameData* data = GetGameData())
                if (auto found = data->texts.find("drift_time"); found != data->texts.end())
                    text = found->second;
            // Truncated to tenths: for example, 2.37 s becomes 23, which is sent as 2.300000
            // through %f.
            const double tenths = std::floor(static_cast<double>(m_driftTime) * 10.0);
            char params[256];
            std::snprintf(params, sizeof params, "time,%s,%f", text.c_str(), tenths * 0.1);
            SendToNamedScript("game_interface", "bonus_points2", params);
        }
        m_driftTime = 0;
    }

    // The arrow is sent every step, with 0 when there is no path node or the turn is 30 degrees or
    // less.
    char text[16];
    std::snprintf(text, sizeof text, "%d", turn);
    SendToNamedScript("game_interface", "update_arrows", text);
}

// Runs only while this racer is in the gloom. While the player is in it too, this racer is shown
// and throws sparks; otherwise a level hides it. The 15 s gloom timer advances either way.
void RacerObject::StepGloom(float step, RaceLevel* level)
{
    RacerObject* player = level ? level->GetPlayerRacer() : nullptr;
    if (player && player->m_inGloom) {
        SetVisible(true);
        // The player seen from a camera mode other than 0 throws no sparks of its own.
        const bool playerInsideView = m_isPlayer && level->cameraMode != 0;
        const int32_t systems = Config::psystems;
        // The count is 2.4 sparks per psystems unit (psystems 10 gives 24). It is worked out in
        // double and held at kMaxSparks+1 so the cast cannot overflow and an excess can still be
        // detected: psystems 500 asks for 1200, is held at 1001, is logged, and 1000 are thrown.
        const int32_t count =
            systems > 0 ? static_cast<int32_t>(std::min(60.0 / (25.0 / systems), double(kMaxSparks) + 1)) : 0;
        // Function-static, so the excess is logged once for all racers together.
        static bool s_capReported = false;
        if (count > kMaxSparks && !s_capReported) {
            s_capReported = true;
            LogError("psystems %d asks for more than %d gloom sparks a step; %d are thrown", systems, kMaxSparks,
                     kMaxSparks);
        }
        if (!playerInsideView) {
            // A random point in the half of the racer's box on its local +Y side.
            const std::span<const Vector3, 8> c = GetBoundingVolume().Corners();
            const Vector3& ppp = c[6];
            const Vector3& ppm = c[2];
            const Vector3& mpp = c[7];
            const Vector3& mpm = c[3];
            const Vector3& mmm = c[0];
            for (int32_t i = 0; i < std::min(count, kMaxSparks); ++i) {
                const float r1 = RandomFraction();
                const float r2 = RandomFraction();
                const float r3 = RandomFraction();
                const float r4 = RandomFraction();
                // p1 lies on the edge from c[6] to c[2] and p2 on the edge from c[7] to c[3]; p3
                // lies between them, and r3 then shifts it by up to half the vector from c[3] to
                // c[0].
                const Vector3 p1 = ppp + r1 * (ppm - ppp);
                const Vector3 p2 = mpp + r2 * (mpm - mpp);
                const Vector3 p3 = p1 + r4 * (p2 - p1);
                ParticleSpawn spark;
                spark.typeName = "iskra3blue";
                spark.position = p3 + 0.5f * r3 * (mmm - mpm);
                spark.size = 0.2f;
                spark.growth = 0.5f;
                // Each spark lives 0.1 s plus up to 0.5 s more, scaled by a random fraction.
                spark.life = 0.1f + 0.5f * RandomFraction();
                spark.fade = true;
                Spawn(spark);
            }
        }
    }
    else if (level)
        SetVisible(false); // only a player inside the gloom sees what is in it
    // The timer runs even without a level, so the gloom still ends after kGloomSeconds.
    m_gloomTime += step;
    if (m_gloomTime >= kGloomSeconds) {
        m_inGloom = false;
        m_gloomTime = 0;
        // Only racers without the player-car flag are re-shown; the player car's visibility is
        // left as it is.
        if (!(m_sideFlags & kPlayerCar))
            SetVisible(true);
    }
}

// Holds the brake until 4 s have passed or the speed falls below 10. For example, a car braking
// from 25 that drops under 10 after 1.5 s is released then.
void RacerObject::StepForcedBrake(float step)
{
    CPCar* car = GetCar().Get();
    CountedPtr<CPGameObject> left = GetNamedPart("lflarerear");
    // The left flare shows whether the driver is braking too; without flares the driver counts as not braking.
    const bool driverBrakes = left && left->IsVisible();
    if (car)
        car->SetBrake(true);
    if (!driverBrakes)
        ShowRearFlares(false);

    m_forcedBrakeTime += step;
    const Vector4 v = GetVelocity();
    const float speedSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Squared speeds under 1e-6 are treated as a stop rather than passed to sqrt.
    const float speed = speedSq < 0.000001f ? 0.0f : std::sqrt(speedSq);
    if (m_forcedBrakeTime < 4.0f && speed >= 10.0f)
        return;
    m_forcedBrake = false;
    m_forcedBrakeTime = 0;
    // The brake is released only when the flare shows the driver is not braking, so a brake the
    // driver is still holding is kept.
    if (!driverBrakes && car)
        car->SetBrake(false);
}

// The temperature rises at heatRate while any throttle is applied and falls at coolRate otherwise,
// staying within 0 to 1. The script hears only crossings of 0.8: 0.79 plus 0.02 gives "1" once,
// and dropping back below gives "0".
void RacerObject::StepEngineTemperature(float step)
{
    const float before = m_engineTemperature;
    if (m_throttle != 0)
        m_engineTemperature = std::min(1.0f, m_engineTemperature + step * m_engineRecord.heatRate);
    else
        m_engineTemperature = std::max(0.0f, m_engineTemperature - step * m_engineRecord.coolRate);
    if (before < kHotEngine && m_engineTemperature >= kHotEngine)
        SendToNamedScript("gamemenu", "engine_temp", "1");
    else if (before >= kHotEngine && m_engineTemperature < kHotEngine)
        SendToNamedScript("gamemenu", "engine_temp", "0");
}

// Ends the stop after it has run past 4 s in total. The speed pickup starts it at 2, so that stop
// lasts about 2 s; a light starts it at 0, so that one lasts about 4 s.
void RacerObject::StepStopTimer(float step)
{
    m_stopTimer += step;
    if (m_stopTimer <= 4.0f)
        return;
    // Unlocking and clearing the throttle cut lets SetControls store the driver's input again from
    // the next call.
    SetLocked(false);
    m_throttleCut = false;
    m_stopTimer = 0;
    m_stopTimerRunning = false;
    if (CPCar* car = GetCar().Get()) {
        car->SetBrake(true);
        car->SetBrake(false);
    }
}
