/*
 * Finds the current level for script functions, refusing one whose load failed unless the caller
 * allows any, and reaches the focus racer and chase camera through it. It also reads a racer's
 * facing and mass from its rotation and physics part, and maps car-model names both ways through
 * one six-pair table.
 */
#include "Game/ScriptLevel.h"

#include "Level/Level.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Scene/PhysicData.h"

#include <array>
#include <utility>

namespace GameScripts {

namespace {

// No name occurs twice in either column, so a lookup in one direction never meets a name of the other.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCarNames = {{
    {"falcon_gt", "falcon_gt"},
    {"raven", "raven_r745"},
    {"bison_3110_main", "bison_b110"},
    {"moose_tourer", "moose_t"},
    {"badger", "badger_469"},
    {"mammoth_130_", "mammoth_130"},
}};

} // namespace

CPLevel* CurrentLevel(LevelUse use)
{
    CPLevel* level = GetLevel();
    // With LevelUse::Any the load state is not checked, so a level whose load failed is still
    // returned.
    return level && (use == LevelUse::Any || level->IsLoaded()) ? level : nullptr;
}

RacerObject* FocusRacer(LevelUse use)
{
    const CPLevel* level = CurrentLevel(use);
    return level ? level->focusRacer : nullptr;
}

CPCamera* ChaseCamera(LevelUse use)
{
    const CPLevel* level = CurrentLevel(use);
    return level ? level->chaseCamera.get() : nullptr;
}

Vector3 RacerForward(const RacerObject& racer)
{
    // An unrotated racer gives (0,-1,0); the normalize keeps the result at unit length.
    return Vec3Normalize(Vec3TransformNormal({0, -1, 0}, MatrixRotationQuaternion(racer.GetRotation())));
}

bool HasRigidBody(const RacerObject& racer)
{
    const CPPhysicData* physics = racer.GetPhysicData().Get();
    return physics && KitBodyExists(physics->GetRigidBody());
}

float RacerMass(const RacerObject& racer)
{
    // Mass is read only after HasRigidBody succeeds, so a racer without a physics part gives 0
    // instead of a null dereference.
    return HasRigidBody(racer) ? racer.GetPhysicData()->GetMass() : 0.0f;
}

std::string ShortCarName(std::string_view longName)
{
    for (const auto& [full, brief] : kCarNames)
        if (full == longName)
            return std::string(brief);
    return std::string(longName);
}

std::string LongCarName(std::string_view shortName)
{
    // "falcon_gt" appears in both columns, so it maps to itself either way.
    for (const auto& [full, brief] : kCarNames)
        if (brief == shortName)
            return std::string(full);
    return std::string(shortName);
}

} // namespace GameScripts
