// Scripts act on one racer or one game object they hold a handle of: damage and removal, weapon choice and the
// fire and mine requests, brake and recovery, impulses, visibility, child lookup and animations; and the twins of
// the focus racer's functions that take their racer as an argument.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Core/Sound.h"
#include "Core/TextNumbers.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptNumbers.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptArgs.h"
#include "Vehicles/Car.h"
#include "Vehicles/Physics.h"
#include "Vehicles/RacerObject.h"

#include <limits>
#include <string>

namespace {

/// The rigid body of an object's physics part; none without one.
KitBody RigidBody(const CPGameObject& object)
{
    const CPPhysicData* physics = object.GetPhysicData().Get();
    const KitBody body = physics ? physics->GetRigidBody() : KitBody{};
    return KitBodyExists(body) ? body : KitBody{};
}

/// Plays a named sound from its start, whether or not it is playing; an unknown name plays nothing.
void PlayFromStart(const char* name)
{
    SoundSystem* sounds = GetSoundSystem();
    const CountedPtr<CNSound> sound = sounds ? sounds->GetSound(name) : CountedPtr<CNSound>();
    if (!sound)
        return;
    sound->Stop();
    sound->Rewind();
    sound->Play(0, 0);
}

/// Moves the racer's weapon slot to the next fitted weapon place in `step` direction, wrapping over the three
/// places, with a sound that tells whether the choice changed; then puts that weapon in hand.
void StepWeapon(RacerObject& racer, int32_t step)
{
    const CPGameData* data = GetGameData();
    if (!data)
        return;
    const std::string* places = data->activeSetup.weapons;
    const int32_t before = racer.m_weaponSlot;
    if (places[0].empty() && places[1].empty() && places[2].empty()) {
        racer.m_weaponSlot = -1;
    } else {
        // A slot outside the places (none chosen yet) starts the walk as if it stood just beyond them.
        int32_t slot = before;
        if (slot < 0 || slot > 2)
            slot = step > 0 ? -1 : 3;
        do
            slot = (slot + step + 3) % 3;
        while (places[slot].empty());
        racer.m_weaponSlot = slot;
    }
    PlayFromStart(racer.m_weaponSlot == before ? "undo_weapon" : "change_weapon");
    racer.SelectWeapon();
}

} // namespace

namespace GameScripts {
namespace {

int DamagePlayer(lua_State* L)
{
    const double amount = ArgNumber(L, 2);
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    bool alive = true;
    if (racer) {
        // A number no float holds takes nothing; the racer still answers whether it lives.
        const bool usable = FiniteArgs("DamagePlayer", {amount});
        alive = racer->Damage(usable ? static_cast<float>(amount) : std::numeric_limits<float>::quiet_NaN());
    }
    PushFlag(L, alive);
    return 1;
}

int KillPlayer(lua_State* L)
{
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    if (!racer)
        return 0;
    racer->SetVisible(false);
    racer->SetCollision(false);
    CPPhysicData* physics = racer->GetPhysicData().Get();
    if (!physics || !RigidBody(*racer))
        return 0;
    physics->RemoveFromWorld();
    if (CPPhysics* world = GetPhysics())
        RunGuarded(L, "KillPlayer", [&] { world->RemoveObject(CountedPtr<CPGameObject>(racer)); });
    return 0;
}

int SetCurrentWeapon(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 2);
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    if (racer)
        RunGuarded(L, "SetCurrentWeapon", [&] { racer->m_weaponModel = racer->FindChild(std::string(name)); });
    return 0;
}

int SetPrevWeapon(lua_State* L)
{
    if (RacerObject* racer = ArgObject<RacerObject>(L, 1))
        RunGuarded(L, "SetPrevWeapon", [&] { StepWeapon(*racer, -1); });
    return 0;
}

int SetNextWeapon(lua_State* L)
{
    if (RacerObject* racer = ArgObject<RacerObject>(L, 1))
        RunGuarded(L, "SetNextWeapon", [&] { StepWeapon(*racer, +1); });
    return 0;
}

int SetShot(lua_State* L)
{
    const bool firing = ArgFlag(L, 2);
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    if (!racer)
        return 0;
    racer->m_fireTrigger = firing && racer->m_weaponSlot >= 0 && !racer->m_outOfAmmo;
    // The flamethrower's fire timer is also its burn tick.
    if (racer->m_fireTrigger && racer->m_fireKind == FireKind::Flamethrower)
        racer->m_fireTimer = 0.0f;
    return 0;
}

int SetMineShot(lua_State* L)
{
    const bool dropping = ArgFlag(L, 2);
    if (RacerObject* racer = ArgObject<RacerObject>(L, 1))
        racer->m_mineTrigger = dropping && racer->m_minesAvailable && !racer->m_minesSpent;
    return 0;
}

int PlayerShot(lua_State*) { return 0; }

int SetBrake(lua_State* L)
{
    const bool on = ArgFlag(L, 2);
    if (RacerObject* racer = ArgObject<RacerObject>(L, 1))
        racer->SetBrake(on);
    return 0;
}

int Spawn(lua_State* L)
{
    if (RacerObject* racer = ArgObject<RacerObject>(L, 1))
        RunGuarded(L, "Spawn", [&] { racer->RecoverToTrack(true); });
    return 0;
}

int Jump(lua_State* L)
{
    const double ix = ArgNumber(L, 2), iy = ArgNumber(L, 3), iz = ArgNumber(L, 4);
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    if (!object || !FiniteArgs("Jump", {ix, iy, iz}))
        return 0;
    if (const KitBody body = RigidBody(*object)) {
        const Vector3& at = object->GetPosition();
        KitApplyImpulse(body, {static_cast<float>(ix), static_cast<float>(iy), static_cast<float>(iz)},
                        {at.x, at.y, at.z});
    }
    return 0;
}

int IsRigid(lua_State* L)
{
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    PushFlag(L, object && RigidBody(*object));
    return 1;
}

int FindObject(lua_State* L)
{
    const std::string_view name = ArgRequiredText(L, 2);
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const CPGameObject* child = nullptr;
    if (object)
        RunGuarded(L, "FindObject", [&] { child = object->FindChild(std::string(name)).Get(); });
    PushObject(L, child);
    return 1;
}

int SetObjectVisible(lua_State* L)
{
    const bool visible = ArgFlag(L, 2);
    if (CPGameObject* object = ArgObject<CPGameObject>(L, 1))
        object->SetVisible(visible);
    return 0;
}

// A name that is not text leaves the object as it is rather than asking for an animation without a name.
int StartAnimation(lua_State* L)
{
    const bool named = ArgIsText(L, 2);
    const std::string_view name = ArgText(L, 2);
    const int32_t loops = FloatToIntSaturated(ArgNumber(L, 3));
    IPRunnable* listener = ArgObject<IPRunnable>(L, 4);
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    if (!object || !named)
        return 0;
    RunGuarded(L, "StartAnimation", [&] {
        AnimationRequest request;
        request.name = name;
        request.speed = 1.0f;
        request.loopCount = loops;
        request.listener = listener;
        request.reportFrame = -1;
        request.startOffset = 0.0f;
        object->SetAnimation(request, false);
    });
    return 0;
}

// The twins below act on the racer given; without one they read zeros and change nothing.

int ActivateAbilitiesAI(lua_State* L)
{
    const RacerObject* racer = ArgObject<RacerObject>(L, 1);
    PushNumber(L, racer ? racer->m_abilities : 0);
    return 1;
}

int SetAbilitiesCountAI(lua_State* L)
{
    const int32_t count = FloatToIntSaturated(ArgNumber(L, 2));
    if (RacerObject* racer = ArgObject<RacerObject>(L, 1))
        racer->m_abilities = count;
    return 0;
}

int GetPlayerSpeedAI(lua_State* L)
{
    const RacerObject* racer = ArgObject<RacerObject>(L, 1);
    const CPCar* car = racer ? racer->GetCar().Get() : nullptr;
    PushNumber(L, car ? car->GetSpeed() : 0.0f);
    return 1;
}

// A third argument, whatever it holds, makes this a throttle stop instead of a boost.
int PlayerNitroAI(lua_State* L)
{
    const bool stop = ArgCount(L) >= 3;
    const double amount = ArgNumber(L, 2);
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    if (!racer)
        return 0;
    if (stop)
        racer->StopThrottle(0.0f, 0.0f);
    else if (FiniteArgs("PlayerNitroAI", {amount}))
        racer->SetBoost(static_cast<float>(amount));
    return 0;
}

int GetPlayerDirectionAI(lua_State* L)
{
    const RacerObject* racer = ArgObject<RacerObject>(L, 1);
    const Vector3 forward =
        racer ? Vec3Normalize(Vec3TransformNormal({0, -1, 0}, MatrixRotationQuaternion(racer->GetRotation())))
              : Vector3{};
    return PushNumbers(L, {forward.x, forward.y, forward.z});
}

} // namespace

ScriptFunctionTable RacerScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetBrake", SetBrake, {2, 2}},
        {"PlayerShot", PlayerShot, {2, 8}},
        {"Jump", Jump, {2, 9}},
        {"KillPlayer", KillPlayer, {2, 21}},
        {"DamagePlayer", DamagePlayer, {2, 22}},
        {"SetShot", SetShot, {2, 23}},
        {"SetMineShot", SetMineShot, {2, 24}},
        {"IsRigid", IsRigid, {2, 25}},
        {"StartAnimation", StartAnimation, {2, 26}},
        {"FindObject", FindObject, {2, 27}},
        {"SetCurrentWeapon", SetCurrentWeapon, {2, 28}},
        {"SetPrevWeapon", SetPrevWeapon, {2, 29}},
        {"SetNextWeapon", SetNextWeapon, {2, 30}},
        {"SetObjectVisible", SetObjectVisible, {2, 40}},
        {"ActivateAbilitiesAI", ActivateAbilitiesAI, {2, 41}},
        {"GetPlayerSpeedAI", GetPlayerSpeedAI, {2, 42}},
        {"PlayerNitroAI", PlayerNitroAI, {2, 43}},
        {"SetAbilitiesCountAI", SetAbilitiesCountAI, {2, 44}},
        {"GetPlayerDirectionAI", GetPlayerDirectionAI, {2, 45}},
        {"Spawn", Spawn, {2, 48}},
    };
    return functions;
}

} // namespace GameScripts
