// Scripts read and push the cars: the player's speed, direction, boost and damage, the nearest car of a side,
// whether a side still races, and they throw, stop, lock and push cars with impulses. The "player" functions act
// on the racer the chase camera follows; the opponents are the level's race cars.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Level/Level.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Render/Camera.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptArgs.h"
#include "Vehicles/Car.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace GameScripts {
namespace {

namespace {

// Damage at or above this counts a racer as defeated. SideLeft, GetNearestFerranePlayer and
// IsPlayerDead all compare against it.
constexpr float kDefeatDamage = 100.0f;
// Squared speeds below this count as standing still, so GetObjectSpeed reports 0 and
// CheckIntersection never normalizes a near-zero velocity.
constexpr float kMinSpeedSq = 1e-6f;

// Drops the fourth component of the racer's velocity.
Vector3 Velocity(const RacerObject& racer)
{
    const Vector4 v = racer.GetVelocity();
    return {v.x, v.y, v.z};
}

/// The race cars the side checks look at: the first `limit` entries of the list, fewer when it is shorter.
template <class Visit>
void ForFirstRaceCars(const CPLevel& level, size_t limit, Visit&& visit)
{
    // min keeps the index inside the list. Null entries are skipped, so fewer than count racers
    // may be visited.
    const size_t count = std::min(limit, level.raceCars.size());
    for (size_t i = 0; i < count; ++i)
        if (RacerObject* racer = level.raceCars[i].Get())
            visit(*racer);
}

// Reads three consecutive script arguments, starting at first, as x, y and z.
Vector3 ArgVector(lua_State* L, int first)
{
    return {static_cast<float>(ArgNumber(L, first)), static_cast<float>(ArgNumber(L, first + 1)),
            static_cast<float>(ArgNumber(L, first + 2))};
}

// Checks all three components through FiniteArgs under the calling function's name.
bool FiniteVector(const char* function, const Vector3& v) { return FiniteArgs(function, {v.x, v.y, v.z}); }

// The nearest racer of a side to a point: the counted race cars first (a later one at the same distance wins),
// then the focus racer when it has the side's flag and is strictly nearer.
template <class Counts>
int PushNearest(lua_State* L, const char* function, size_t limit, uint32_t sideFlag, Counts&& counts)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2), z = ArgNumber(L, 3);
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    if (!level || !FiniteArgs(function, {x, y, z}))
        return 0;
    const Vector3 point{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    // Only racers no further than 10000 away can be chosen. A race car at exactly 10000 still
    // qualifies through <=, but the focus racer must be strictly nearer.
    float best = 10000.0f;
    RacerObject* chosen = nullptr;
    ForFirstRaceCars(*level, limit, [&](RacerObject& racer) {
        if (!counts(racer))
            return;
        const float d = Vec3Length(racer.GetPosition() - point);
        if (d <= best) {
            best = d;
            chosen = &racer;
        }
    });
    // The focus racer is tested against the side flag alone, not the counts predicate, so its
    // damage does not matter here.
    if (RacerObject* focus = level->focusRacer; focus && (focus->GetFaction() & sideFlag)) {
        const float d = Vec3Length(focus->GetPosition() - point);
        if (d < best) {
            best = d;
            chosen = focus;
        }
    }
    if (!chosen)
        return 0;
    // Five values are returned: the chosen racer's x, y and z, the racer object, and its distance
    // from the point.
    const Vector3 p = chosen->GetPosition();
    PushNumbers(L, {p.x, p.y, p.z});
    PushObject(L, chosen);
    PushNumber(L, best);
    return 5;
}

/// The first race car whose name is the long form of a script's model name; null when none has it.
RacerObject* RaceCarByModel(const CPLevel& level, std::string_view model)
{
    // The long name is built once, and then each non-null race car is compared in list order.
    const std::string name = LongCarName(model);
    for (const CountedPtr<RacerObject>& racer : level.raceCars)
        if (racer && racer->GetCarName() == name)
            return racer.Get();
    return nullptr;
}

int SideLeft(lua_State* L, uint32_t sideFlag)
{
    // Only the first five race cars are looked at, never the focus racer. Without a loaded level
    // the result is 0.
    bool left = false;
    if (const CPLevel* level = CurrentLevel(LevelUse::Loaded))
        ForFirstRaceCars(*level, 5, [&](RacerObject& racer) {
            left = left || ((racer.GetFaction() & sideFlag) && racer.m_damage < kDefeatDamage);
        });
    PushNumber(L, left ? 1 : 0);
    return 1;
}

void SetLockedAll(bool locked, bool raceCarsToo)
{
    // The focus racer is always set. With raceCarsToo, every non-null race car in the whole list
    // is set as well, not just the first five.
    CPLevel* level = CurrentLevel(LevelUse::Loaded);
    if (!level)
        return;
    if (level->focusRacer)
        level->focusRacer->SetLocked(locked);
    if (raceCarsToo)
        for (const CountedPtr<RacerObject>& racer : level->raceCars)
            if (racer)
                racer->SetLocked(locked);
}

} // namespace

int GetActiveCar(lua_State* L)
{
    // Without game data, the short form of an empty name is pushed.
    const CPGameData* data = GetGameData();
    const std::string name = ShortCarName(data ? data->playerCarName : std::string());
    PushText(L, name);
    return 1;
}

int GetPlayerSpeed(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    PushNumber(L, level ? level->playerSpeed : 0.0f);
    return 1;
}

int GetPlayerSlide(lua_State* L)
{
    // Pushes 1 whatever the game's state.
    PushNumber(L, 1);
    return 1;
}

int GetObjectSpeed(lua_State* L)
{
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    // A missing object, physics data or rigid body all give speed 0.
    const CPPhysicData* physics = object ? object->GetPhysicData().Get() : nullptr;
    float speed = 0;
    if (physics && KitBodyExists(physics->GetRigidBody())) {
        const KitVec3 v = KitGetVelocity(physics->GetRigidBody());
        const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
        // The square root is taken only at or above kMinSpeedSq, so tiny drift reads as 0.
        if (lengthSq >= kMinSpeedSq)
            speed = std::sqrt(lengthSq);
    }
    PushNumber(L, speed);
    return 1;
}

int GetPlayerDirection(lua_State* L)
{
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    if (!racer)
        return 0;
    const Vector3 f = RacerForward(*racer);
    return PushNumbers(L, {f.x, f.y, f.z});
}

int GetPlayerMass(lua_State* L)
{
    // Whether a racer was passed is decided by the argument count. A passed argument that is no
    // racer therefore yields mass 0 instead of the focus racer's mass.
    const bool given = ArgCount(L) >= 1;
    const RacerObject* argument = ArgObject<RacerObject>(L, 1);
    if (!CurrentLevel(LevelUse::Loaded))
        return 0;
    const RacerObject* racer = given ? argument : FocusRacer(LevelUse::Loaded);
    PushNumber(L, racer ? RacerMass(*racer) : 0.0f);
    return 1;
}

int GetNitro(lua_State* L)
{
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    const CPCar* car = racer ? racer->GetCar().Get() : nullptr;
    PushNumber(L, car ? car->GetBoostCapacity() : 0.0f);
    return 1;
}

int IsNitro(lua_State* L)
{
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    const CPCar* car = racer ? racer->GetCar().Get() : nullptr;
    // True only when the car has both boost capacity and boost left.
    return PushFlag(L, car && car->GetBoostCapacity() > 0 && car->GetBoostAmount() > 0);
}

int PlayerNitro(lua_State* L)
{
    const double amount = ArgNumber(L, 1);
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    RacerObject* racer = FocusRacer(LevelUse::Loaded);
    // gameOver is read only after a racer has been found.
    if (!racer || level->gameOver || !FiniteArgs("PlayerNitro", {amount}))
        return 0;
    racer->SetBoost(static_cast<float>(amount));
    return 0;
}

int PlayerApplyImpulse(lua_State* L)
{
    // With four or more arguments, arguments 1 to 3 are the point and 4 to 6 the impulse. With
    // fewer, arguments 1 to 3 are the impulse, applied at the racer's position. The second vector
    // is read in both cases but used only in the first.
    const bool withPoint = ArgCount(L) >= 4;
    const Vector3 first = ArgVector(L, 1);
    const Vector3 second = ArgVector(L, 4);
    RacerObject* racer = FocusRacer(LevelUse::Loaded);
    if (!racer)
        return 0;
    // Both vectors and the racer's rigid body are checked before any impulse is applied; a
    // non-finite component drops the whole call.
    const Vector3 point = withPoint ? first : racer->GetPosition();
    const Vector3 impulse = withPoint ? second : first;
    if (FiniteVector("PlayerApplyImpulse", point) && FiniteVector("PlayerApplyImpulse", impulse) &&
        HasRigidBody(*racer))
        racer->ApplyImpulse(point, impulse);
    return 0;
}

int ApplyImpulse(lua_State* L)
{
    const Vector3 impulse = ArgVector(L, 2);
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    // The impulse from arguments 2 to 4 is applied at the racer's own position.
    if (racer && FiniteVector("ApplyImpulse", impulse) && HasRigidBody(*racer))
        racer->ApplyImpulse(racer->GetPosition(), impulse);
    return 0;
}

int StopPlayerCar(lua_State*)
{
    RacerObject* racer = FocusRacer(LevelUse::Loaded);
    if (racer && HasRigidBody(*racer))
        racer->ApplyImpulse(racer->GetPosition(), Velocity(*racer) * -4.0f);
    return 0;
}

// Pushes the Azurine cars within r of (x, y) on the ground back against their motion.
int CheckIntersection(lua_State* L)
{
    // Argument 3 is skipped. The range test is on the ground plane only, so height never matters.
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2), r = ArgNumber(L, 4);
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    if (!level || !FiniteArgs("CheckIntersection", {x, y, r}))
        return 0;
    const Vector2 centre{static_cast<float>(x), static_cast<float>(y)};
    const float radius = static_cast<float>(r);
    auto push = [&](RacerObject& racer) {
        const Vector3 p = racer.GetPosition();
        if (!(racer.GetFaction() & RacerObject::kAzurine) || Vec2Length(Vector2{p.x, p.y} - centre) > radius)
            return;
        const Vector3 v = Velocity(racer);
        if (Vec3LengthSq(v) < kMinSpeedSq || !HasRigidBody(racer))
            return;
        // Each car in range that moves gets an impulse of length 72 against its motion, whatever
        // its speed. For example, velocity (0, 3, 4) normalizes to (0, 0.6, 0.8) and gives (0,
        // -43.2, -57.6).
        racer.ApplyImpulse(p, Vec3Normalize(v) * -72.0f);
    };
    // The focus racer is pushed first, then the first five race cars. A focus racer that also
    // appears among them is pushed twice.
    if (level->focusRacer)
        push(*level->focusRacer);
    ForFirstRaceCars(*level, 5, push);
    return 0;
}

// Tosses a Ferrane car up from behind its centre; the heaviest model is lifted from further back with half the
// push.
int ThrowPlayer(lua_State* L)
{
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    if (!racer || !(racer->GetFaction() & RacerObject::kFerrane) || !HasRigidBody(*racer))
        return 0;
    // The impulse is applied one forward vector behind the car's position, or two for the heavy
    // model. For example, mass 1000 gives an upward impulse of 62500, or 31250 for the heavy
    // model.
    const Vector3 f = RacerForward(*racer);
    const float m = RacerMass(*racer);
    const bool heavy = racer->GetCarName() == "mammoth_130_";
    racer->ApplyImpulse(racer->GetPosition() - f * (heavy ? 2.0f : 1.0f), {0, 0, m * (heavy ? 31.25f : 62.5f)});
    return 0;
}

int LockPlayers(lua_State* L)
{
    // Argument 1 locks or unlocks the focus racer and every race car.
    SetLockedAll(ArgFlag(L, 1), true);
    return 0;
}

int LockPlayer(lua_State* L)
{
    // Argument 1 locks or unlocks the focus racer only.
    SetLockedAll(ArgFlag(L, 1), false);
    return 0;
}

// True while the car moves within 90 degrees of the way the camera looks.
int IsPlayerMoveForward(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    if (!racer)
        return 0;
    // Without a chase camera the answer is false rather than nothing.
    const CPCamera* camera = level->chaseCamera.get();
    if (!camera)
        return PushFlag(L, false);
    // A fixed-view camera counts its fixed target as the look-at point instead of m_lookAt.
    const Vector3 lookAt = camera->m_fixedView ? camera->m_fixedTarget : camera->m_lookAt;
    const Vector3 v = Vec3Normalize(Velocity(*racer));
    const Vector3 c = Vec3Normalize(lookAt - level->GetCameraEye());
    // The clamp keeps acos defined when rounding pushes the dot product just past ±1.
    const float angle = std::acos(std::clamp(Vec3Dot(v, c), -1.0f, 1.0f));
    // angle + pi/2 <= pi is the same test as angle <= 90 degrees. For example, a dot product of 0
    // gives pi/2, which still counts as forward.
    return PushFlag(L, angle + 1.5707964f <= 3.1415927f);
}

int IsPlayerMovingBackwards(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    // False without a level or a focus racer; otherwise the level decides.
    return PushFlag(L, level && level->focusRacer && level->IsPlayerMovingBackwards());
}

// Light is the Ferrane side.
int IsLightLeft(lua_State* L) { return SideLeft(L, RacerObject::kFerrane); }

// Dark is the Azurine side.
int IsDarkLeft(lua_State* L) { return SideLeft(L, RacerObject::kAzurine); }

int GetNearestFerranePlayer(lua_State* L)
{
    // Argument 4 widens the search to the first 20 race cars and also counts traffic cars,
    // defeated or not. Otherwise only undefeated Ferrane cars among the first five count.
    const bool wide = ArgFlag(L, 4);
    auto counts = [wide](const RacerObject& racer) {
        const uint32_t flags = racer.GetFaction();
        return ((flags & RacerObject::kFerrane) && racer.m_damage < kDefeatDamage) ||
               (wide && (flags & RacerObject::kTraffic));
    };
    return PushNearest(L, "GetNearestFerranePlayer", wide ? 20 : 5, RacerObject::kFerrane, counts);
}

int GetNearestAzurinePlayer(lua_State* L)
{
    // Any Azurine car among the first five counts, whatever its damage.
    return PushNearest(L, "GetNearestAzurinePlayer", 5, RacerObject::kAzurine, [](const RacerObject& racer) {
        return (racer.GetFaction() & RacerObject::kAzurine) != 0;
    });
}

int GetPlayerDamage(lua_State* L)
{
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    if (!racer)
        return 0;
    PushNumber(L, racer->m_damage);
    return 1;
}

int GetAIDamage(lua_State* L)
{
    const std::string_view model = ArgText(L, 1);
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    if (!level)
        return 0;
    // A model that no race car has gives damage 0 rather than no value.
    const RacerObject* racer = RaceCarByModel(*level, model);
    PushNumber(L, racer ? racer->m_damage : 0.0f);
    return 1;
}

int IsDead(lua_State* L)
{
    const RacerObject* racer = FocusRacer(LevelUse::Loaded);
    // Without a focus racer this reports true.
    return PushFlag(L, !racer || racer->m_wrecked);
}

int IsPlayerDead(lua_State* L)
{
    const bool given = ArgCount(L) >= 1;
    const std::string_view model = ArgText(L, 1);
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    const RacerObject* focus = FocusRacer(LevelUse::Loaded);
    // With no argument, the focus racer's damage decides. With a model name, a race car bearing
    // that long name decides first. Failing that, the focus racer counts only if it has that name;
    // otherwise the result is false.
    if (!level || (!given && !focus))
        return 0;
    if (!given)
        return PushFlag(L, focus->m_damage >= kDefeatDamage);
    if (const RacerObject* racer = RaceCarByModel(*level, model))
        return PushFlag(L, racer->m_damage >= kDefeatDamage);
    return PushFlag(L, focus && focus->GetCarName() == LongCarName(model) && focus->m_damage >= kDefeatDamage);
}

int SetTimeBonus(lua_State* L)
{
    if (RacerObject* racer = ArgObject<RacerObject>(L, 1))
        racer->SetBonusTime(4.0f);
    return 0;
}

int IsInGloom(lua_State* L)
{
    const RacerObject* racer = ArgObject<RacerObject>(L, 1);
    return PushFlag(L, racer && racer->m_inGloom);
}

int IsDamageMsg(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    if (!level)
        return PushFlag(L, false);
    const RacerObject* player = level->playerRacer.Get();
    // The player racer is read here, not the focus racer. The result is true once the game is over
    // or that racer's defeat has been announced.
    return PushFlag(L, level->gameOver || (player && player->m_defeatAnnounced));
}

int IsSingleMode(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Loaded);
    return PushFlag(L, level && level->singleMode);
}

} // namespace

ScriptFunctionTable PlayerCarScriptFunctions()
{
    // Each entry pairs a script name with its function and a number pair. The entries run in
    // ascending order of the pair's second number.
    static const PlacedScriptFunction functions[] = {
        {"PlayerApplyImpulse", PlayerApplyImpulse, {1, 3}},
        {"PlayerNitro", PlayerNitro, {1, 4}},
        {"GetPlayerSpeed", GetPlayerSpeed, {1, 7}},
        {"GetActiveCar", GetActiveCar, {1, 101}},
        {"IsPlayerMoveForward", IsPlayerMoveForward, {1, 133}},
        {"StopPlayerCar", StopPlayerCar, {1, 151}},
        {"GetPlayerDirection", GetPlayerDirection, {1, 152}},
        {"GetPlayerMass", GetPlayerMass, {1, 153}},
        {"LockPlayers", LockPlayers, {1, 155}},
        {"LockPlayer", LockPlayer, {1, 156}},
        {"CheckIntersection", CheckIntersection, {1, 157}},
        {"ThrowPlayer", ThrowPlayer, {1, 158}},
        {"GetNearestFerranePlayer", GetNearestFerranePlayer, {1, 159}},
        {"GetNearestAzurinePlayer", GetNearestAzurinePlayer, {1, 160}},
        {"ApplyImpulse", ApplyImpulse, {1, 161}},
        {"GetPlayerDamage", GetPlayerDamage, {1, 178}},
        {"GetAIDamage", GetAIDamage, {1, 179}},
        {"IsPlayerDead", IsPlayerDead, {1, 184}},
        {"SetTimeBonus", SetTimeBonus, {1, 188}},
        {"GetObjectSpeed", GetObjectSpeed, {1, 194}},
        {"IsLightLeft", IsLightLeft, {1, 199}},
        {"IsDarkLeft", IsDarkLeft, {1, 200}},
        {"IsPlayerMovingBackwards", IsPlayerMovingBackwards, {1, 202}},
        {"IsDead", IsDead, {1, 205}},
        {"IsInGloom", IsInGloom, {1, 207}},
        {"IsDamageMsg", IsDamageMsg, {1, 208}},
        {"GetPlayerSlide", GetPlayerSlide, {1, 209}},
        {"GetNitro", GetNitro, {1, 211}},
        {"IsNitro", IsNitro, {1, 212}},
        {"IsSingleMode", IsSingleMode, {1, 222}},
    };
    // The array is static, so it exists from the first call until the program ends.
    return functions;
}

} // namespace GameScripts
