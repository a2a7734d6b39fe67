#include "Level/EnemyController.h"

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/Sound.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptManager.h"
#include "Vehicles/RaceLevel.h"
#include "Vehicles/RacerObject.h"
#include "Vehicles/ShotPool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

/// Height of a blow's test segment above the ground.
constexpr float kBlowHeight = 1.5f;
/// The aim of a shot lies this far above the player's position.
constexpr float kAimRaise = 0.3f;
constexpr int kShotgunPellets = 8;
constexpr int kSpecialRocketEvery = 3;

float ClampedAcos(float cosine)
{
    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

/// "%.2f" whatever the process's locale is: scripts split these texts at commas and read points.
void AppendFixed(std::string& text, float value)
{
    char digits[64];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::fixed, 2);
    text.append(digits, error == std::errc() ? end : digits);
}

/// Effects, shots and gibs all fly at their kind's own speed and belong to nobody.
void Spawn(const std::string& name, const Vector3& position, const Vector3& direction)
{
    if (CPShotPool* pool = GetEffectSpawner())
        pool->Spawn(name, position, direction, -1.0f, nullptr);
}

/// The turn about the world's z axis that carries the model's reference facing onto the frame's horizontal
/// facing. The signed angle is taken at every angle (a facing at right angles to the reference gets its quarter
/// turn); with no horizontal facing or no reference there is nothing to turn onto.
Matrix FacingTurn(const EnemyController& enemy)
{
    const Vector3 facing = Vec3Normalize({enemy.frame->thirdAxis.x, enemy.frame->thirdAxis.y, 0});
    const Vector3& reference = enemy.referenceFacing;
    if (facing == Vector3{} || Vec3LengthSq(reference) == 0)
        return MatrixIdentity();
    float angle = ClampedAcos(Vec3Dot(facing, reference));
    if (Vec3Cross(reference, facing).z < 0)
        angle = -angle;
    return MatrixRotationZ(angle);
}

/// A direction within `maxAngle` of the unit aim, at a random azimuth: +y is tilted away by a random part of the
/// angle, spun about +y by a random part of a turn, then turned onto the aim. Draws the tilt first.
Vector3 Deviate(const Vector3& aim, float maxAngle)
{
    const Vector3 axis{aim.z, 0, -aim.x};
    Matrix toAim;
    if (Vec3LengthSq(axis) < 0.000001f) // along the y axis, where the axis vanishes
        toAim = aim.y < 0 ? MatrixRotationZ(kTwoPi / 2) : MatrixIdentity();
    else
        toAim = MatrixRotationAxis(axis, ClampedAcos(aim.y));
    const float tilt = RandomFraction() * maxAngle;
    const float spin = RandomFraction() * kTwoPi;
    return Vec3TransformNormal({0, 1, 0}, MatrixRotationZ(tilt) * MatrixRotationY(spin) * toAim);
}

void SetState(EnemyController& enemy, int32_t key)
{
    enemy.stateCounter = 0;
    enemy.state = enemy.stateTable[key];
}

void PlaySound(EnemyController& enemy, const char* event)
{
    const std::string& name = enemy.sounds[event];
    SoundSystem* system = GetSoundSystem();
    if (name.empty() || !system)
        return;
    CountedPtr<CNSound> sound = system->GetSound(name);
    if (!sound)
        return;
    // A blow that lands while the last one still sounds starts it over.
    if (sound->IsPlaying()) {
        sound->Stop();
        sound->Rewind();
    }
    sound->Play(0, 0);
}

void SendDeathMessage(EnemyController& enemy)
{
    if (enemy.deathReported || enemy.silent)
        return;
    const Vector3 at = enemy.object ? enemy.object->GetPosition() : Vector3{};
    std::string params = enemy.deathText;
    for (float coordinate : {at.x, at.y, at.z}) {
        params += ',';
        AppendFixed(params, coordinate);
    }
    SendToScriptGroup("level", "enemy_death", params);
    enemy.deathReported = true;
}

/// "melee1" or "melee2": the blow lands when the level's test of its reach meets the player's racer first.
void Strike(EnemyController& enemy, int index, const Matrix& turn, const Vector3& at, const Vector3& toPlayer,
            CPGameObject& player, RaceLevel& level)
{
    const EnemyAction& action = enemy.actions[static_cast<size_t>(index)];
    RayQuery query;
    query.ignoreObject = enemy.object.Get();
    query.origin = {at.x, at.y, kBlowHeight};
    query.direction = Vec3Normalize({toPlayer.x, toPlayer.y, 0});
    query.distance = Vec3Length(action.offset);
    level.CrossInterfaceRay(query);
    const bool landed = query.hitOwner.Get() == &player;

    const Vector3 hitPoint = at + Vec3TransformCoord(action.offset, turn);
    const Vector3 push = Vec3TransformNormal(action.pushDirection, turn);

    if (index == EnemyController::kMelee1 && enemy.weaponKind == "explosion") {
        Spawn("rocket_exp2", hitPoint, toPlayer);
        SetState(enemy, 4);
        SendDeathMessage(enemy);
        return;
    }
    if (!landed)
        return;
    PlaySound(enemy, index == EnemyController::kMelee1 ? "hit1" : "hit2");
    if (const PartPtr<CPPhysicData>& physics = player.GetPhysicData()) {
        if (const KitBody body = physics->GetRigidBody()) {
            const Vector3 impulse = push * action.pushStrength;
            KitApplyImpulse(body, {impulse.x, impulse.y, impulse.z}, {hitPoint.x, hitPoint.y, hitPoint.z});
        }
    }
    player.Damage(hitPoint, hitPoint, action.damage, 0, false);
}

void Fire(EnemyController& enemy, const Matrix& turn, const Vector3& at, const Vector3& player)
{
    const Vector3 muzzle = at + Vec3TransformCoord(enemy.actions[EnemyController::kFire].offset, turn);
    const Vector3 aim = Vec3Normalize(player + Vector3{0, 0, kAimRaise} - muzzle);
    const std::string& kind = enemy.weaponKind;
    if (kind == "hmgun") {
        Spawn("trasser22", muzzle, Deviate(aim, 0.1f));
    } else if (kind == "rocket") {
        if (++enemy.rocketCounter == kSpecialRocketEvery) {
            Spawn(RandomInt() % 2 == 0 ? "srocket2" : "plazma_shot2", muzzle, aim);
            enemy.rocketCounter = 0;
        } else {
            Spawn("plazma_shot2", muzzle, aim);
        }
    } else if (kind == "plasma") {
        Spawn("plazma_shot2", muzzle, aim);
    } else if (kind == "mgun" || kind == "lgun") {
        Spawn("trasser21", muzzle, aim);
    } else if (kind == "shotgun") {
        for (int i = 0; i < kShotgunPellets; ++i)
            Spawn("trasser23", muzzle, Deviate(aim, 0.4f));
    }
}

/// A gory death: the body is hidden and 5 to 9 gibs fly from it, each turned further from the one before.
void BurstIntoGibs(EnemyController& enemy)
{
    enemy.object->SetVisible(false);
    const Vector3 origin = enemy.object->GetPosition() + Vector3{0, 0, enemy.gibHeight};
    const int count = 5 + RandomInt() % 5;
    Vector3 direction{0, 0, 1};
    for (int i = 0; i < count; ++i) {
        const char* kind = RandomInt() % 2 == 1 ? "gib1" : "gib2";
        const float roll = RandomFraction() * kTwoPi;
        const float pitch = RandomFraction() * kTwoPi;
        const float yaw = RandomFraction() * kTwoPi;
        direction = Vec3TransformNormal(direction, MatrixRotationYawPitchRoll(yaw, pitch, roll));
        Spawn(kind, origin, direction);
    }
}

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void EnemyPlayAnimation(EnemyController& enemy, const std::string& name, bool playOnce, bool force,
                        int32_t reportFrame)
{
    if (enemy.request.name == name && !force)
        return;
    enemy.request = AnimationRequest{};
    enemy.request.name = name;
    enemy.request.loopCount = playOnce ? 1 : 0;
    enemy.request.reportFrame = playOnce ? reportFrame : -1;
    if (enemy.object)
        enemy.object->SetAnimation(enemy.request, false);
}

void EnemyAttackStep(EnemyController& enemy)
{
    RaceLevel* level = GetRaceLevel();
    CPGameObject* player = level ? level->GetPlayerRacer() : nullptr;
    // Between races there is nobody to attack; an enemy without a frame has no place to attack from.
    if (!player || !enemy.frame)
        return;
    const Matrix turn = FacingTurn(enemy);
    const Vector3 at = enemy.frame->position;
    const Vector3 target = player->GetPosition();
    const Vector3 toPlayer = Vec3Normalize(target - at);

    const std::string& name = enemy.request.name;
    if (name == "melee1")
        Strike(enemy, EnemyController::kMelee1, turn, at, toPlayer, *player, *level);
    else if (name == "melee2")
        Strike(enemy, EnemyController::kMelee2, turn, at, toPlayer, *player, *level);
    else if (name == "fire")
        Fire(enemy, turn, at, target);
}

void EnemyAnimationEnd(EnemyController& enemy)
{
    const std::string name = enemy.request.name;
    if (name == "melee1" || name == "melee2") {
        // The count comes from whoever filled the controller; outside 1 to 3 it would divide by zero or name
        // melee animations without action records.
        const int count = std::clamp(enemy.meleeCount, 1, 3);
        const int index = RandomInt() % count;
        enemy.lastMelee = "melee" + std::to_string(index + 1);
        EnemyPlayAnimation(enemy, enemy.lastMelee, true, true, enemy.actions[static_cast<size_t>(index)].reportFrame);
    } else if (name == "fire") {
        if (enemy.fireStage == 1)
            EnemyPlayAnimation(enemy, "fire", true, true, enemy.actions[EnemyController::kFire].reportFrame);
    } else if (name == "fire_in") {
        EnemyPlayAnimation(enemy, "fire", true, true, enemy.actions[EnemyController::kFire].reportFrame);
        enemy.fireStage = 1;
    } else if (name == "fire_out") {
        SetState(enemy, 1);
        enemy.fireStage = 0;
    } else if (name == "death1" || name == "death2") {
        if (enemy.object)
            enemy.object->SetCollision(false);
        enemy.deathMarker = 0;
    }
    enemy.busy = false;
}

void EnemyTakeDamage(EnemyController& enemy, const Vector3& point, const Vector3& direction, float amount,
                     bool noEffect, bool oilOnly)
{
    if (enemy.invulnerable)
        return;
    if (!std::isfinite(amount) || !IsFinite(point) || !IsFinite(direction)) {
        LogError("Enemy %s: a hit of %g that is not a finite number is ignored",
                 enemy.object ? enemy.object->GetName().c_str() : "without object", static_cast<double>(amount));
        return;
    }
    if (enemy.object) {
        if (const PartPtr<CPPhysicData>& physics = enemy.object->GetPhysicData())
            physics->SetHeld(false);
    }
    enemy.wasHit = true;

    if (!oilOnly || enemy.hitEffect == "oil1") {
        enemy.health -= amount;
        if (!noEffect)
            Spawn(enemy.hitEffect, point, -direction * amount);
    }
    // A health that is no number (filled in badly) can never fall to zero: it counts as dead at once.
    if (enemy.health > 0 && std::isfinite(enemy.health))
        return;

    if (!enemy.dead) {
        if (CPGameData* data = GetGameData()) {
            data->money += static_cast<float>(enemy.reward);
            std::string total;
            AppendFixed(total, data->money);
            SendToNamedScript("gamemenu", "change_money", total);
            ++data->kills;
        }
        if (enemy.gory && enemy.hitEffect == "blood1" && enemy.object)
            BurstIntoGibs(enemy);
        SendDeathMessage(enemy);
    }
    enemy.dead = true;
    SetState(enemy, 4);
}
