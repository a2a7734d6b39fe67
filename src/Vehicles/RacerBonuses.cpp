// The racer against the bonus list: pickups it takes (repair, speed, brake, abilities, gloom) and level objects
// that act on the cars of the sides they affect (spheres, spin fields, lights, halos).

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/Sound.h"
#include "Core/Timer.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Render/Render.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptManager.h"
#include "Vehicles/Car.h"
#include "Vehicles/RacerObject.h"
#include "Vehicles/ShotPool.h"

#include <algorithm>
#include <cmath>

namespace {

/// Boxes must overlap deeply before a pickup is touched: the half extents' sum is divided by this.
constexpr float kTouchDivisor = 3.3f;
/// A sphere's box is this wide about its centre, whatever its model.
constexpr float kSphereHalfExtent = 3.5f;
// Within a run of bounces less than 1 s apart, at most this many impulses are applied.
constexpr int32_t kMaxSphereBounces = 10;
// The upper bound on the length of a halo push impulse.
constexpr float kMaxHaloPush = 400.0f;

// Spawns the named effect at the object's position, pointing up along +Z; without an effect
// spawner nothing appears.
void Effect(const char* name, const CPGameObject& at)
{
    if (CPShotPool* pool = GetEffectSpawner())
        pool->Spawn(name, at.GetPosition(), {0, 0, 1}, -1.0f, nullptr);
}

/// Plays the sound at the object, restarted; false when the sound system does not know it.
bool Sound(const char* name, const CPGameObject& at)
{
    // The repair, speed and brake pickups take effect only when this returns true, but the pickup
    // is consumed either way.
    SoundSystem* sounds = GetSoundSystem();
    CountedPtr<CNSound> sound = sounds ? sounds->GetSound(name) : nullptr;
    if (!sound)
        return false;
    sounds->SetSoundPosition(sound, at.GetPosition(), {});
    // Distance 0 and 200: the sound is heard at full volume wherever the player is.
    sounds->SetSoundDistances(sound, 0.0f, 200.0f);
    // Restarting a sound that is already playing lets each pickup be heard from the start.
    if (sound->IsPlaying()) {
        sound->Stop();
        sound->Rewind();
    }
    sound->Play(0, 0);
    return true;
}

/// The box about the same centre with new half extents.
void Resize(BoundingBox& box, const Vector3& half)
{
    // The centre is kept; only the extents change.
    box.m_minimum = box.m_centre - half;
    box.m_maximum = box.m_centre + half;
    box.UpdateCentre();
}

// True for a box whose minimum exceeds its maximum on any axis; a NaN coordinate also counts,
// because its comparisons fail.
bool IsInverted(const BoundingBox& box)
{
    return !(box.m_minimum.x <= box.m_maximum.x && box.m_minimum.y <= box.m_maximum.y &&
             box.m_minimum.z <= box.m_maximum.z);
}

// The centres must lie within (sum of half extents)/k of each other on every axis. With half
// extents 2 and 1.3 and k 3.3 the reach is 1.0 per axis; k 1 is plain overlap, and a k below 1
// widens the reach.
bool Touches(const BoundingBox& object, const BoundingBox& racer, float k)
{
    if (IsInverted(object) || IsInverted(racer))
        return false;
    const Vector3 d = object.m_centre - racer.m_centre;
    const Vector3 reach = racer.m_halfExtents + object.m_halfExtents;
    return std::fabs(d.x) <= reach.x / k && std::fabs(d.y) <= reach.y / k && std::fabs(d.z) <= reach.z / k;
}

// Without physic data the mass is 0, so every impulse scaled by it is 0.
float MassOf(const CPGameObject& object)
{
    const CPPhysicData* physics = object.GetPhysicData().Get();
    return physics ? physics->GetMass() : 0.0f;
}

} // namespace

// Bonuses act only once the race has started. Every entry is tested against this racer in list
// order, and the ones consumed are erased in place.
void RacerObject::CheckBonuses()
{
    RaceLevel* level = GetRaceLevel();
    CPGameData* data = GetGameData();
    if (!level || !level->raceStarted || !data)
        return;
    std::list<BonusEntry>& bonuses = data->bonusList;
    for (auto entry = bonuses.begin(); entry != bonuses.end();) {
        // Hold the object: taking the entry releases the list's reference.
        CountedPtr<CPGameObject> object = entry->object;
        if (!object || !TouchesBonus(*object)) {
            ++entry;
            continue;
        }
        // Only pickups report true and are removed; spheres, spin fields, lights and halos stay
        // and can act again on later steps.
        if (ApplyBonus(*object, *level, data->maxAbilityCount))
            entry = bonuses.erase(entry);
        else
            ++entry;
    }
}

// Picks the two boxes and the divisor from the object's name and children. The sphere resize comes
// before the name checks, so a halo with a sphere child is resized twice.
bool RacerObject::TouchesBonus(const CPGameObject& object)
{
    BoundingBox bonus = object.GetVisibilityBounds();
    BoundingBox racer = GetVisibilityBounds();
    float k = kTouchDivisor;
    const std::string& name = object.GetName();
    if (name == "empty") {
        // A spin field is tested with its glow's box; without the glow there is nothing to touch.
        CountedPtr<CPGameObject> glow = object.FindChild("v_bii");
        if (!glow)
            return false;
        bonus = glow->GetVisibilityBounds();
        // With 0.8 the reach grows to 1.25 times the summed half extents; for example, 4 becomes
        // 5.
        k = 0.8f;
    }
    // A racer whose model is "badger" is tested with its collision box instead of its visibility
    // box.
    if (m_modelName == "badger")
        racer = GetCollisionBounds();
    // A sphere's box becomes 7 wide in x and y about its centre, keeping its own height.
    if (object.FindChild("sphera"))
        Resize(bonus, {kSphereHalfExtent, kSphereHalfExtent, bonus.m_halfExtents.z});
    if (name == "fake") {
        k = 1.0f;
    } else if (name == "light") {
        k = 2.0f;
    } else if (name == "halo") {
        k = 1.0f;
        const float third = 0.33333334f;
        // A halo counts only in the middle third of its width and depth; for example, half extents
        // of 9 become 3, tested as plain overlap.
        Resize(bonus, {bonus.m_halfExtents.x * third, bonus.m_halfExtents.y * third, bonus.m_halfExtents.z});
    }
    return Touches(bonus, racer, k);
}

// The first matching case wins. Traffic skips every pickup but is acted on by spheres, spin
// fields, lights and halos, as are the side flags each of those cases names. The return value
// tells CheckBonuses whether to remove the entry.
bool RacerObject::ApplyBonus(const CPGameObject& object, RaceLevel& level, int32_t maxAbilities)
{
    const std::string& name = object.GetName();
    const bool traffic = (m_sideFlags & kTraffic) != 0;
    const bool player = (m_sideFlags & kPlayerCar) != 0;
    // Messages reach the screen only for the player car.
    auto message = [player](const char* text) {
        if (player)
            SendToNamedScript("game_interface", "show_message", text);
    };
    CPCar* car = GetCar().Get();

    if (!traffic && name == "bonus_remont") {
        Effect("sparks4_remont", object);
        if (Sound("chik", object))
            m_damage = std::max(m_damage - 20.0f, 0.0f);
        message("remont!");
        SendToNamedScript("main", "update_bonus_list", "repair");
        return true;
    }
    if (!traffic && object.FindChild("glow3")) {
        Effect("sparks4", object);
        if (Sound("bonus_fast", object)) {
            // The throttle is cut and the stop timer starts at 2, so StepStopTimer restores the
            // throttle about 2 s later.
            m_throttleCut = true;
            SetControls(0.0f, m_steering);
            m_stopTimerRunning = true;
            m_stopTimer = 2.0f;
            message("uskorenie!");
        }
        SendToNamedScript("main", "update_bonus_list", "axel");
        return true;
    }
    if (!traffic && object.FindChild("glow2")) {
        Effect("sparks4red", object);
        if (Sound("bonus_slow", object)) {
            CountedPtr<CPGameObject> left = GetNamedPart("lflarerear");
            const bool leftVisible = left && left->IsVisible();
            if (car)
                car->SetBrake(true);
            if (!leftVisible)
                ShowRearFlares(false);
            message("zamedlenie!");
            // From here StepForcedBrake keeps the brake on and decides when to release it.
            m_forcedBrake = true;
            m_forcedBrakeTime = 0.0f;
        }
        SendToNamedScript("main", "update_bonus_list", "brake");
        return true;
    }
    if (!traffic && object.FindChild("glow6")) {
        Effect("sparks4red", object);
        Sound("bonus_minus", object);
        // The count never goes below 0; the glow4 case below caps it at maxAbilities.
        if (m_abilities > 0) {
            --m_abilities;
            SendToNamedScript("game_interface", "redraw_abilities");
        }
        message("sposobnost-1!");
        SendToNamedScript("main", "update_bonus_list", "minus");
        return true;
    }
    if (!traffic && object.FindChild("glow4")) {
        Effect("sparks4", object);
        Sound("bonus_plus", object);
        if (m_abilities < maxAbilities) {
            ++m_abilities;
            SendToNamedScript("game_interface", "redraw_abilities");
        }
        message("sposobnost+1!");
        SendToNamedScript("main", "update_bonus_list", "plus");
        return true;
    }
    // A sphere is never consumed, and it affects only azurine racers and traffic.
    if (object.FindChild("sphera")) {
        if (m_sideFlags & (kAzurine | kTraffic))
            BounceOffSphere(object);
        return false;
    }
    if (!traffic && object.FindChild("portal_a")) {
        EnterGloom(object, level);
        return true;
    }
    // The mass scales the spin field's impulses: at mass 1000 the lift is 1500 and the spin about
    // Z is 30000.
    const float m = MassOf(*this);
    if (object.FindChild("v_bii")) {
        if (m_sideFlags & (kFerrane | kTraffic)) {
            ApplyImpulse(GetPosition(), {0, 0, 1.5f * m});
            if (const CPPhysicData* physics = GetPhysicData().Get())
                KitSetAngularMomentum(physics->GetRigidBody(), {0, 0, 30.0f * m});
            m_timeBonus = 4.0f;
        }
        return false;
    }
    if (name == "light") {
        if (m_sideFlags & (kAzurine | kTraffic)) {
            // A light locks the racer and its car with the throttle at zero; the stop timer starts
            // at 0, so StepStopTimer unlocks them once it passes 4 s.
            m_locked = true;
            if (car) {
                car->SetThrottle(0.0f, m_steering);
                car->SetLocked(true);
                car->SetThrottle(0.0f, m_steering);
            }
            m_stopTimerRunning = true;
            m_stopTimer = 0.0f;
        }
        return false;
    }
    if (name == "halo") {
        // Pushes are spaced at least 0.2 s apart in total time.
        if ((m_sideFlags & (kFerrane | kTraffic)) && g_totalTime - m_lastHaloPush >= 0.2)
            PushFromHalo(object);
        return false;
    }
    return false;
}

// A gap of 1 s or more starts a new run. The direction is fixed at the run's first bounce and is
// not normalized, so the sideways push grows with the distance between centres, and its z is not
// used. The strength is speed × 0.24 × mass, capped at 300; speed 50 at mass 10 gives 120.
void RacerObject::BounceOffSphere(const CPGameObject& sphere)
{
    const double now = g_totalTime;
    if (now - m_lastSphereBounce >= 1.0)
        m_sphereBounces = 0;
    if (m_sphereBounces >= kMaxSphereBounces)
        return;
    const float m = MassOf(*this);
    const CPCar* car = GetCar().Get();
    float s = (car ? car->GetSpeed() : 0.0f) * 2.4f * m * 0.1f;
    if (s >= 300.0f)
        s = 300.0f;
    const Vector3 position = GetPosition();
    if (m_sphereBounces == 0)
        m_bounceDirection = {position.x - sphere.GetPosition().x, position.y - sphere.GetPosition().y, position.z};
    ApplyImpulse(position, {s * m_bounceDirection.x, s * m_bounceDirection.y, 2.0f * m});
    m_timeBonus = 4.0f;
    ++m_sphereBounces;
    m_lastSphereBounce = now;
}

// Only the level's player racer gets the blur and the timed screen effect, and it stops the race
// running until RaceStep calls ResetCars. Other racers without the player-car flag are hidden
// until StepGloom ends their gloom.
void RacerObject::EnterGloom(const CPGameObject& portal, RaceLevel& level)
{
    Effect("sparks4_gloom", portal);
    Sound("enter_sumrak", portal);
    m_inGloom = true;
    m_gloomTime = 0.0f;
    if (m_sideFlags & kPlayerCar)
        SendToNamedScript("game_interface", "show_message", "uron_x2!");
    if (level.GetPlayerRacer() == this) {
        if (CPRender* render = GetRender()) {
            render->m_motionBlur = true;
            render->m_motionBlurAmount = 0.3f;
        }
        m_screenEffect = true;
        m_screenEffectTime = 0.0f;
        level.ClearRunning();
    } else if (!(m_sideFlags & kPlayerCar)) {
        SetVisible(false);
    }
    SendToNamedScript("main", "update_bonus_list", "gloom");
}

// d becomes the unit direction from the racer to the halo, and a wall particle appears one unit
// along it. With d=(0,-1,0), a is 0 and the particle moves along (1,0,0).
void RacerObject::PushFromHalo(const CPGameObject& halo)
{
    const Vector3 position = GetPosition();
    Vector3 d = halo.GetPosition() - position;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // When the racer sits at the halo's centre, d stays zero and a is pi/2.
    if (length > 0.0f)
        d = d * (1.0f / length);
    const float a = std::acos(std::clamp(-d.y, -1.0f, 1.0f));
    const float turn = a + 1.5707964f;
    ParticleSpawn wall;
    wall.typeName = "wall";
    wall.position = position + d;
    // (0, -1, 0) turned about Z.
    wall.velocity = {std::sin(turn), -std::cos(turn), 0.0f};
    wall.size = 4.0f;
    wall.growth = 0.4f + 1.8f * RandomFraction();
    wall.life = 0.5f;
    wall.fade = true;
    if (CPParticlesManager* particles = GetParticlesManager())
        particles->AddParticle(wall);

    BoundingBox box = halo.GetVisibilityBounds();
    const float third = 0.33333334f;
    Resize(box, {box.m_halfExtents.x * third, box.m_halfExtents.y * third, box.m_halfExtents.z});
    // The push points away from the halo's centre, 100 times the offset, capped at kMaxHaloPush:
    // an offset of (3,4,0) gives (300,400,0), length 500, which is scaled to (240,320,0).
    Vector3 push = (position - box.m_centre) * 100.0f;
    const float squared = push.x * push.x + push.y * push.y + push.z * push.z;
    if (squared > kMaxHaloPush * kMaxHaloPush)
        push = push * (kMaxHaloPush / std::sqrt(squared));
    ApplyImpulse(position, push);
    SetBonusTime(4.0f);
    // Read by ApplyBonus to keep pushes 0.2 s apart.
    m_lastHaloPush = g_totalTime;
}
