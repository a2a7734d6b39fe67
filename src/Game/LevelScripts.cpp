// Scripts run a level's life: the default camera, the load, the start, the stop and the delete, the sun of the lens
// flare, a racer's inputs and the two rays against the level.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/TextNumbers.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Interface/LensFlare.h"
#include "Level/Level.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/PerspectiveCamera.h"
#include "Render/Render.h"
#include "Scene/ParticlesManager.h"
#include "Script/ScriptArgs.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int32_t kDefaultCameraLayer = 19;
constexpr float kDefaultFov = 1.2217305f; // 70 degrees
constexpr float kPickLength = 100000.0f;
constexpr float kLevelRay = 1e-5f;

} // namespace

namespace GameScripts {

void ScriptObjects::DeleteLevel()
{
    // A running race ends as a stop ends it (tasks, particles, sounds), so no task points into the level after it.
    if (level && level->IsLoaded())
        level->Stop();
    level.reset();
    if (!lensFlare)
        return;
    // The flare leaves the level that still shows it (also one made elsewhere) before it goes.
    if (CPLevel* shown = GetLevel(); shown && shown->lensFlare.Get() == lensFlare.get())
        shown->lensFlare = nullptr;
    lensFlare.reset();
}

namespace {

int SetDefaultCamera(lua_State* L)
{
    ScriptObjects* objects = ScriptObjectsFor("SetDefaultCamera");
    if (!objects)
        return 0;
    RunGuarded(L, "SetDefaultCamera", [&] {
        auto camera = std::make_unique<CPPerspectiveCamera>();
        camera->m_fov = kDefaultFov;
        camera->m_near = 1;
        camera->m_far = 1000;
        camera->m_eye = {};
        camera->m_target = {};
        camera->m_up = {0, 0, 1};
        camera->m_projectionDirty = true;
        camera->m_viewDirty = true;
        camera->UpdateMatrices();
        if (CPRender* render = GetRender())
            render->SetLayerCamera(kDefaultCameraLayer, CountedPtr<CPBaseCamera>(camera.get()));
        objects->defaultCamera = std::move(camera);
    });
    return 0;
}

// Returns whether the level loaded, so that a script can stay out of a race that has no level.
int InitLevel(lua_State* L)
{
    const std::string_view name = ArgText(L, 1);
    const bool single = ArgFlag(L, 2), reversed = ArgFlag(L, 3);
    bool loaded = false;
    if (ScriptObjects* objects = ScriptObjectsFor("InitLevel")) {
        RunLongWork(L, "InitLevel", [&] {
            objects->DeleteLevel(); // a level still running stops before the next one is made
            objects->level = std::make_unique<CPLevel>();
            loaded = objects->level->Load(std::string(name), single, reversed);
        });
    }
    if (!loaded)
        LogError("InitLevel: the level \"%s\" did not load; StartLevel will start nothing", Excerpt(name).c_str());
    PushFlag(L, loaded);
    return 1;
}

int SetLevelTransportCount(lua_State* L)
{
    const double count = ArgNumber(L, 1);
    if (CPGameData* data = GetGameData())
        data->levelTransportCount = FloatToIntSaturated(count);
    return 0;
}

int StartLevel(lua_State*)
{
    if (CPLevel* level = CurrentLevel(LevelUse::Any))
        level->Start(); // refused, logged, after a failed load
    else
        LogError("StartLevel: no level exists; nothing is started");
    return 0;
}

int StopLevel(lua_State*)
{
    if (CPParticlesManager* particles = GetParticlesManager())
        particles->ClearAll();
    if (CPLevel* level = CurrentLevel(LevelUse::Any))
        level->Stop();
    return 0;
}

int DeleteLevel(lua_State*)
{
    if (ScriptObjects* objects = GetScriptObjects(); objects && objects->level)
        objects->DeleteLevel();
    else if (CurrentLevel(LevelUse::Any))
        LogError("DeleteLevel: the level was not made by InitLevel; it is left to its owner");
    return 0;
}

int SetLensFlare(lua_State* L)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2), z = ArgNumber(L, 3);
    CPLevel* level = CurrentLevel(LevelUse::Any);
    if (!level || !FiniteArgs("SetLensFlare", {10 * x, 10 * y, 10 * z}))
        return 0;
    ScriptObjects* objects = ScriptObjectsFor("SetLensFlare");
    if (!objects)
        return 0;
    RunGuarded(L, "SetLensFlare", [&] {
        auto flare = std::make_unique<LensFlareInterface>();
        level->lensFlare = flare.get();
        objects->lensFlare = std::move(flare); // the earlier flare is no longer the level's
        g_sunPosition = {static_cast<float>(10 * x), static_cast<float>(10 * y), static_cast<float>(10 * z)};
        objects->lensFlare->Load("lensflare2", 198);
    });
    return 0;
}

int SetCarParams(lua_State* L)
{
    const double throttle = ArgNumber(L, 2), steering = ArgNumber(L, 3);
    RacerObject* racer = ArgObject<RacerObject>(L, 1);
    if (racer && FiniteArgs("SetCarParams", {throttle, steering}))
        racer->SetControls(static_cast<float>(throttle), static_cast<float>(steering));
    return 0;
}

int SetWeaponPos(lua_State* L)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2), z = ArgNumber(L, 3);
    CPGameObject* target = ArgObject<CPGameObject>(L, 4);
    CPLevel* level = CurrentLevel(LevelUse::Any);
    if (level && FiniteArgs("SetWeaponPos", {x, y, z}))
        level->SetWeaponPos({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}, target);
    return 0;
}

// A free segment gives back its whole offset, a blocked one only its direction. A zero offset has no direction:
// it is free (with a level) and reports zeros.
int CrossPlayerRay(lua_State* L)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2), z = ArgNumber(L, 3);
    const double dx = ArgNumber(L, 4), dy = ArgNumber(L, 5), dz = ArgNumber(L, 6);
    CPLevel* level = CurrentLevel(LevelUse::Any);
    if (!FiniteArgs("CrossPlayerRay", {x, y, z, dx, dy, dz})) {
        PushFlag(L, false);
        return 1 + PushNumbers(L, {0, 0, 0});
    }
    const Vector3 offset{static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)};
    const float length = Vec3Length(offset);
    const Vector3 unit = length > 0 ? offset / length : Vector3{};
    bool free = false;
    if (level) {
        RayQuery query;
        query.origin = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        query.direction = unit;
        query.distance = length;
        free = length > 0 ? !level->CrossPlayerRay(query) : true;
    }
    const Vector3 result = free ? unit * length : unit;
    PushFlag(L, free);
    return 1 + PushNumbers(L, {result.x, result.y, result.z});
}

int CrossInterfaceRay(lua_State* L)
{
    const double sx = ArgNumber(L, 1), sy = ArgNumber(L, 2);
    CPCamera* chase = ChaseCamera(LevelUse::Any);
    CPLevel* level = CurrentLevel(LevelUse::Any);
    if (!level || !chase || !FiniteArgs("CrossInterfaceRay", {sx, sy})) {
        PushFlag(L, false);
        PushObject(L, nullptr);
        return 2 + PushNumbers(L, {0, 0, 0});
    }
    const CPPerspectiveCamera& camera = *chase->GetMainCamera();
    const Vector4 device{static_cast<float>(2 * sx - 1), static_cast<float>(1 - 2 * sy), 1, 1};
    Vector4 far = Vec4Transform(device, camera.m_viewProjectionInverse);
    const Vector3 point = far.w != 0 ? Vector3{far.x / far.w, far.y / far.w, far.z / far.w} : Vector3{};
    const Vector3 eye = camera.m_eye;
    const Vector3 dir = Vec3Normalize(point - eye);
    bool hit = false;
    CPGameObject* object = nullptr;
    {
        RayQuery query;
        query.origin = eye;
        query.direction = dir;
        query.distance = kPickLength;
        hit = level->CrossInterfaceRay(query);
        // The level keeps what it hit; the handle needs no reference of the script's.
        object = hit ? query.hitObject.Get() : nullptr;
    }
    // A level ray never meets the ground plane: the eye's own ground point stands in. A ray within rounding of level
    // (the screen's middle row of a level view) counts as level, rather than meeting the ground millions of units
    // beyond the level's edge.
    const float t = std::fabs(dir.z) > kLevelRay ? eye.z / dir.z : 0.0f;
    PushFlag(L, hit);
    PushObject(L, object);
    return 2 + PushNumbers(L, {eye.x - dir.x * t, eye.y - dir.y * t, 0});
}

} // namespace

ScriptFunctionTable LevelScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"CrossPlayerRay", CrossPlayerRay, {1, 16}},
        {"SetDefaultCamera", SetDefaultCamera, {1, 25}},
        {"InitLevel", InitLevel, {1, 26}},
        {"StartLevel", StartLevel, {1, 27}},
        {"StopLevel", StopLevel, {1, 28}},
        {"DeleteLevel", DeleteLevel, {1, 29}},
        {"SetCarParams", SetCarParams, {1, 32}},
        {"SetWeaponPos", SetWeaponPos, {1, 33}},
        {"CrossInterfaceRay", CrossInterfaceRay, {1, 34}},
        {"SetLensFlare", SetLensFlare, {1, 187}},
        {"SetLevelTransportCount", SetLevelTransportCount, {1, 203}},
    };
    return functions;
}

} // namespace GameScripts
