// The weapon in hand: selecting it from the active setup, turning it toward the aim point, firing it by kind at
// its rate while the ammunition lasts, shell cases, and the flamethrower's burn set.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Scene/Particle.h"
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

/// A shotgun's pellets per shot are capped: a catalogue's huge number would stall the frame.
constexpr int32_t kMaxPellets = 256;
/// The flamethrower damages what it touched this often.
constexpr float kFlameTick = 0.2f;
// Radians per second the heavy gun's barrel turns while the trigger is held: m_barrelAngle grows
// by frameTime × 10.5, so a 0.1 s frame adds 1.05 radians.
constexpr float kBarrelSpin = 10.5f;
/// Beyond this age a particle dies at its next update.
constexpr float kParticleDead = 1000.0f;

// Maps a weapon name to how it fires by exact, case-sensitive comparison; any other name gives
// None, which TakeWeapon logs and which fires nothing.
FireKind FireKindOf(const std::string& name)
{
    static const std::pair<const char*, FireKind> kKinds[] = {
        {"lgun", FireKind::Gun},           {"mgun", FireKind::Gun},         {"mgun2x", FireKind::Gun},
        {"lgun2x", FireKind::TwinGun},     {"hmgun", FireKind::HeavyGun},   {"ssrlauncher", FireKind::SmallRocket},
        {"rlauncher", FireKind::Rocket},   {"plasma", FireKind::Plasma},    {"shotgun", FireKind::Shotgun},
        {"autoshotgun", FireKind::Shotgun}, {"gauss", FireKind::Gauss},     {"firethrower", FireKind::Flamethrower},
    };
    for (const auto& [weapon, kind] : kKinds)
        if (name == weapon)
            return kind;
    return FireKind::None;
}

// The world position is the translation row of the object's world matrix.
Vector3 WorldPosition(const CPGameObject& object)
{
    const Matrix& m = object.GetWorldMatrix();
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// False for a null object, an object without physic data, or physic data without a rigid body.
bool HasRigidBody(const CPGameObject* object)
{
    const CPPhysicData* physics = object ? object->GetPhysicData().Get() : nullptr;
    return physics && physics->GetRigidBody();
}

/// (0, 1, 0) turned within `cone` radians of itself: by cone × r1 about Z, then by a whole turn × r2 about Y.
Vector3 Spread(float cone)
{
    // Example: with cone 0.1 and r1 = 0.5 the direction leans 0.05 radians off +Y, and r2 then
    // swings that lean around the Y axis.
    const float r1 = RandomFraction();
    const float r2 = RandomFraction();
    const Matrix turn = MatrixRotationZ(cone * r1) * MatrixRotationY(2.0f * kPi * r2);
    return Vec3TransformNormal({0, 1, 0}, turn);
}

/// Carries a direction about +Y onto the one about `aim`: the turn about `axis` by acos(aim.y). Aimed straight
/// back along -Y the axis is zero and the turn would leave the shots flying backwards: a half turn about Z then.
Vector3 Align(const Vector3& direction, const Vector3& axis, float aimY)
{
    // The axis is cross((0,1,0), aim), which is zero only when the aim lies along Y; aimed along
    // -Y (aimY = -1) the half turn about Z stands in for the undefined axis.
    if (Vec3LengthSq(axis) == 0.0f && aimY < 0.0f)
        return Vec3TransformNormal(direction, MatrixRotationZ(kPi));
    return Vec3TransformNormal(direction, MatrixRotationAxis(axis, std::acos(std::clamp(aimY, -1.0f, 1.0f))));
}

// Without an effect spawner the shot is silently skipped.
void Spawn(const char* name, const Vector3& at, const Vector3& direction, float speed, CPGameObject* owner)
{
    if (CPShotPool* pool = GetEffectSpawner())
        pool->Spawn(name, at, direction, speed, owner);
}

void AddParticle(const ParticleSpawn& record)
{
    if (CPParticlesManager* particles = GetParticlesManager())
        particles->AddParticle(record);
}

} // namespace

// The old weapon is hidden and the name, model and flares are cleared before the new one is taken,
// so a failed take leaves no weapon in hand. Slot -1 gives no weapon without a log. The closing
// FireWeapon call turns the new model toward the stored aim at once, and with the trigger held and
// the timer run down it may fire.
void RacerObject::SelectWeapon()
{
    if (m_wrecked)
        return;
    if (m_weaponModel)
        m_weaponModel->SetVisible(false);
    m_weaponModel = nullptr;
    for (CountedPtr<CPGameObject>& flare : m_muzzleFlares)
        flare = nullptr;
    m_weaponName.clear();
    const CPGameData* data = GetGameData();
    if (m_weaponSlot >= 0 && m_weaponSlot < 3 && data)
        TakeWeapon(data->activeSetup.weapons[m_weaponSlot], *data);
    else if (m_weaponSlot >= 3)
        LogError("RacerObject %s: weapon slot %d is not one of 0 to 2; no weapon in hand", GetName().c_str(),
                 m_weaponSlot);
    FireWeapon(m_aimPoint, nullptr);
}

void RacerObject::TakeWeapon(const std::string& name, const CPGameData& data)
{
    if (name.empty())
        return;
    CountedPtr<CPGameObject> model = FindChild(name);
    const auto record = data.weapons.find(name);
    const std::string flare = "flare_" + name;
    CountedPtr<CPGameObject> flares[4] = {FindChild(flare), FindChild(flare + "_01"), FindChild(flare + "_02"),
                                          FindChild(flare + "_03")};
    // Checked in order (model, then catalogue record, then all four flares); only the first thing
    // missing is named.
    const char* missing = !model ? "its model"
                          : record == data.weapons.end() ? "its catalogue record"
                          : std::any_of(std::begin(flares), std::end(flares), [](const auto& f) { return !f; })
                              ? "its four muzzle flares"
                              : nullptr;
    if (missing) {
        LogError("RacerObject %s: the weapon \"%s\" lacks %s and is not taken", GetName().c_str(),
                 Excerpt(name).c_str(), missing);
        return;
    }
    m_weaponName = name;
    m_weaponModel = model;
    model->SetVisible(true);
    m_weaponRecord = record->second;
    for (int i = 0; i < 4; ++i) {
        m_muzzleFlares[i] = flares[i];
        flares[i]->SetVisible(false);
    }
    // Starting at 3 makes the first shot advance to flare 0.
    m_currentFlare = 3;
    m_fireKind = FireKindOf(name);
    const WeaponRecord& w = m_weaponRecord;
    if (m_fireKind == FireKind::None) {
        LogError("RacerObject %s: the weapon \"%s\" has no fire kind (names are matched in lower case); it fires "
                 "nothing",
                 GetName().c_str(), name.c_str());
    } else if (!(w.roundsPerLoad > 0) || !(w.shotsPerSecond > 0.0f) || !std::isfinite(w.shotsPerSecond)) {
        // A zero would make the cost or the fire interval infinite, and a NaN load never runs out.
        LogError("RacerObject %s: the weapon \"%s\" has a cost divisor %d or a rate %g that is not above 0; it "
                 "fires nothing",
                 GetName().c_str(), name.c_str(), w.roundsPerLoad, w.shotsPerSecond);
        m_fireKind = FireKind::None;
    }
    // Applied after the kind check, so only a real shotgun is capped.
    if (m_fireKind == FireKind::Shotgun && w.roundsPerShot > kMaxPellets) {
        LogError("RacerObject %s: the weapon \"%s\" asks for %d pellets a shot; %d are fired", GetName().c_str(),
                 name.c_str(), w.roundsPerShot, kMaxPellets);
        m_weaponRecord.roundsPerShot = kMaxPellets;
    }
    // A slot whose ammunition is already below zero starts out of ammunition.
    if (m_ammunition[m_weaponSlot] < 0.0f)
        m_outOfAmmo = true;
}

void RacerObject::FireWeapon(const Vector3& aimPoint, CPGameObject* target)
{
    if (m_wrecked)
        return;
    // A non-finite aim keeps the previous aim point; a target that is no longer live is treated as
    // none.
    if (IsFinite(aimPoint))
        m_aimPoint = aimPoint;
    if (target && !IsLiveObject(target))
        target = nullptr;
    CPGameObject* model = m_weaponModel.Get();
    if (!model)
        return;
    // A non-finite frame time counts as 0, so timers and the barrel do not advance that frame.
    const float frameTime = std::isfinite(g_frameTime) ? g_frameTime : 0.0f;

    if (m_fireKind == FireKind::Flamethrower)
        BurnTouched(frameTime);

    if (m_fireKind == FireKind::HeavyGun && m_fireTrigger) {
        m_barrelAngle += frameTime * kBarrelSpin;
        if (CountedPtr<CPGameObject> barrel = GetNamedPart(*model, "stvol"))
            barrel->SetRotation(QuaternionRotationAxis({0, 1, 0}, m_barrelAngle));
    }

    // Aim: the turn about Z from the car's forward direction to the aim point, both flattened.
    const Matrix& world = GetWorldMatrix();
    // The mount is the model's local position carried into the world; the car's nose is local -Y.
    const Vector3 mount = Vec3TransformCoord(model->GetPosition(), world);
    const Vector3 forward = Vec3TransformNormal({0, -1, 0}, world);
    const bool targetBody = HasRigidBody(target);
    Vector3 aim = m_aimPoint - mount;
    // Against a target with a rigid body the aim height is the target's collision centre rather
    // than the aim point.
    if (targetBody)
        aim.z = target->GetCollisionBounds().m_centre.z - mount.z;
    const Vector2 a = Vec2Normalize({aim.x, aim.y});
    const Vector2 f = Vec2Normalize({forward.x, forward.y});
    // The angle comes from the dot product and its sign from the 2D cross product. Example:
    // forward (0,-1) and aim (1,0) give dot 0, so theta = π/2, and the cross 1·(-1) − 0 = -1
    // leaves it positive.
    float theta = std::acos(std::clamp(Vec2Dot(a, f), -1.0f, 1.0f));
    if (a.x * f.y - a.y * f.x > 0.0f)
        theta = -theta;
    Quaternion rotation = QuaternionRotationAxis({0, 0, 1}, theta);
    if (m_fireKind == FireKind::Rocket) {
        // The launch angle that carries a rocket of speed 17 under gravity 9.8 over the flat distance.
        const float v = std::min(9.8f * Vec2Length({aim.x, aim.y}) * 0.0034602077f, 1.0f);
        const float elevation = 1.5707964f - 0.5f * std::asin(std::clamp(v, -1.0f, 1.0f));
        rotation = QuaternionMultiply(QuaternionRotationAxis({1, 0, 0}, -elevation), rotation);
    }
    model->SetRotation(rotation);
    model->UpdateTransform();

    // The timer runs down on every call, trigger held or not, so after a pause the first shot
    // fires immediately.
    m_fireTimer -= frameTime;
    if (m_outOfAmmo || !m_fireTrigger || !(m_fireTimer < 0.0f))
        return;
    const WeaponRecord& w = m_weaponRecord;
    // A weapon with no valid load or rate costs nothing; its kind was set to None in TakeWeapon.
    const bool unpriced = !(w.roundsPerLoad > 0) || !(w.shotsPerSecond > 0.0f) || !std::isfinite(w.shotsPerSecond);
    const float cost = unpriced ? 0.0f : static_cast<float>(w.roundsPerShot) / w.roundsPerLoad;
    const float left = m_ammunition[m_weaponSlot] - cost;
    // A shot lights the next flare in the cycle 0, 1, 2, 3, 0 and hides the last one.
    if (m_ammunition[m_weaponSlot] >= cost) {
        if (m_muzzleFlares[m_currentFlare])
            m_muzzleFlares[m_currentFlare]->SetVisible(false);
        m_currentFlare = (m_currentFlare + 1) % 4;
        CPGameObject* flare = m_muzzleFlares[m_currentFlare].Get();
        flare->SetVisible(true);
        const Vector3 muzzle = WorldPosition(*flare);
        Vector3 flat = aim;
        if (!targetBody)
            flat.z = 0.0f;
        FireShot(*model, *flare, muzzle, Vec3Normalize(flat));
        // Kind None shows the flare but fires nothing and spends neither time nor ammunition.
        if (m_fireKind != FireKind::None) {
            // Example: a rate of 10 gives 0.1 s between shots; 1 round of a 50-round load costs
            // 0.02, taking 1.0 to 0.98.
            m_fireTimer = 1.0f / w.shotsPerSecond;
            m_ammunition[m_weaponSlot] = left;
        }
    }
    // `left` is the before-shot amount minus one cost. With 0.03 left and cost 0.02 the shot
    // fires, left is 0.01 < 0.02, and the weapon is out. With cost 0 this never trips unless the
    // ammunition was negative.
    if (left < cost)
        m_outOfAmmo = true;
    // Sent on every call that passes the trigger, timer and ammunition gate, even when no shot is
    // fired.
    SendToNamedScript("gamemenu", "update_game_interface");
}

void RacerObject::FireShot(CPGameObject& model, CPGameObject& flare, const Vector3& muzzle, const Vector3& aim)
{
    const float speed = m_weaponRecord.shotSpeed;
    switch (m_fireKind) {
    case FireKind::Gun:
    case FireKind::TwinGun:
        Spawn("trasser11", muzzle, aim, speed, &model);
        EjectShellCase(model);
        break;
    case FireKind::HeavyGun:
        // Heavy gun tracers scatter within 0.1 radians of the aim; the shotgun below uses 0.4.
        Spawn("trasser12", muzzle, Align(Spread(0.1f), {aim.z, 0, -aim.x}, aim.y), speed, &model);
        EjectShellCase(model);
        break;
    case FireKind::SmallRocket:
        Spawn("srocket1", muzzle, aim, speed, &model);
        break;
    case FireKind::Rocket:
        // The launcher is raised for a lob, but the rocket flies straight: it leaves along the aim, as a rocket
        // leaving at the lob's angle would pass over what it aims at.
        Spawn("rocket1", muzzle, aim, speed, &model);
        break;
    case FireKind::Plasma:
        // Unlike the other kinds, plasma is spawned at the origin heading -Y, with the flare
        // rather than the model as owner.
        Spawn("plazma", {0, 0, 0}, {0, -1, 0}, speed, &flare);
        break;
    case FireKind::Shotgun:
        for (int32_t i = 0; i < m_weaponRecord.roundsPerShot; ++i) {
            // Each pellet gets its own spread and its own shell case.
            Spawn("trasser13", muzzle, Align(Spread(0.4f), {-0.2f, 0, -aim.x}, aim.y), speed, &model);
            EjectShellCase(model);
        }
        break;
    case FireKind::Gauss:
        Spawn("gauss1", muzzle, aim, speed, &model);
        break;
    case FireKind::Flamethrower: {
        ParticleSpawn flame;
        flame.typeName = "firethrower";
        flame.position = muzzle;
        // Each flame lives 0.8 + 0.3·r seconds. Its direction is jittered by up to ±0.1 radians on
        // each axis, and it flies at 14 units per second.
        flame.life = 0.8f + 0.3f * RandomFraction();
        const float roll = 0.2f * RandomFraction() - 0.1f;
        const float pitch = 0.2f * RandomFraction() - 0.1f;
        const float yaw = 0.2f * RandomFraction() - 0.1f;
        flame.velocity = Vec3TransformNormal(aim, MatrixRotationYawPitchRoll(yaw, pitch, roll)) * 14.0f;
        flame.callback = &RacerObject::FlameTouch;
        flame.context = this;
        AddParticle(flame);
        // The flames are particles, which make no sound: a shot of the pool roars at the muzzle, as a gun's
        // launch sounds.
        Spawn("flame1", muzzle, aim, -1.0f, &model);
        break;
    }
    case FireKind::None:
        break;
    }
}

void RacerObject::EjectShellCase(CPGameObject& weapon)
{
    ParticleSpawn shell;
    shell.typeName = "gilze";
    shell.position = WorldPosition(weapon);
    shell.life = 1.0f + RandomFraction();
    // Cases leave along the weapon's local (-1,0,2) at 4 + r units per second and fall under -24.8
    // on Z.
    shell.velocity = Vec3TransformNormal({-1, 0, 2}, weapon.GetWorldMatrix()) * (4.0f + RandomFraction());
    shell.acceleration = {0, 0, -24.8f};
    shell.size = 0.2f;
    AddParticle(shell);
}

// The loop catches up on missed ticks. Example: a timer of 0.1 and a 0.5 s frame leave -0.4, then
// tick at -0.4, -0.2 and 0.0, ending at 0.2 after three ticks. The set is emptied on every call,
// ticked or not, so a tick only hits what was touched since the previous call.
void RacerObject::BurnTouched(float frameTime)
{
    m_flameTickTimer -= frameTime;
    while (m_flameTickTimer <= 0.0f) {
        for (auto& [object, held] : m_burnSet) {
            const Vector3 at = object->GetPosition();
            // The push direction runs from the racer to the object, and the weapon record's
            // shotSpeed is passed as the third argument.
            object->Damage(at, at - GetPosition(), m_weaponRecord.shotSpeed, 0, false);
            object->Flame();
        }
        m_flameTickTimer += kFlameTick;
    }
    m_burnSet.clear();
}

void RacerObject::FlameTouch(IPObject* context, Particle& particle)
{
    // The particle's reference does not keep the racer: a racer gone ends its flames.
    RacerObject* racer = LookupObject<RacerObject>(context);
    RaceLevel* level = GetRaceLevel();
    // A racer that can no longer be found ends its flame at once; with no level the flame simply
    // lives on.
    if (!racer) {
        particle.age = kParticleDead;
        return;
    }
    if (!level)
        return;
    std::vector<CountedPtr<CPGameObject>> near;
    level->CollectObjectsNear(particle.position, particle.size, near);

    // The ray follows the particle's step since its last update and is skipped when the particle
    // did not move.
    const Vector3 path = particle.position - particle.previousPosition;
    const float length = Vec3Length(path);
    if (length > 0.0f) {
        RayQuery ray;
        ray.ignoreObject = racer;
        ray.origin = particle.previousPosition;
        ray.direction = path / length;
        ray.distance = length;
        // try_emplace keeps the first reference for an object, so repeat touches add nothing; a
        // hit ends the flame.
        if (level->CrossInterfaceRay(ray) && ray.hitObject && ray.hitObject.Get() != racer) {
            racer->m_burnSet.try_emplace(ray.hitObject.Get(), ray.hitObject);
            particle.age = kParticleDead;
        }
    }
    bool touched = false;
    // Every object near the flame other than the racer joins the set, and any one of them ends the
    // flame.
    for (const CountedPtr<CPGameObject>& object : near) {
        if (!object || object.Get() == racer)
            continue;
        racer->m_burnSet.try_emplace(object.Get(), object);
        touched = true;
    }
    if (touched)
        particle.age = kParticleDead;
}
