// Scripts steer the level's chase camera (mode, angles, field of view, position), read it, set the level light,
// switch the motion blur, test what is on screen, draw debug lines, advance the loading screen and tune the
// focus racer's car from the keyboard.

#include "Core/GameObject.h"
#include "Core/Random.h"
#include "Core/TextNumbers.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Level/Level.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/Render.h"
#include "Script/ScriptArgs.h"
#include "Vehicles/Car.h"

#include <algorithm>

namespace {

// SetCamera uses the low pitch when RandomInt() % 4 is 0, and straight down otherwise.
constexpr float kLowPitch = -0.2617994f;  // 15 degrees down
constexpr float kHighPitch = -1.5707964f; // straight down
// The highest index Pdown reaches; Pup stops at 0, so m_tuningIndex stays within 0..18.
constexpr int32_t kLastTuning = 18;
constexpr D3DCOLOR kDebugRed = 0xFFFF0000;

// Moves the tuning value that m_tuningIndex selects on the focus racer's car by `presses`: -1 from
// Pleft, +1 from Pright. It does nothing when the racer, the render or the car is missing.
void Tune(float presses)
{
    RacerObject* racer = GameScripts::FocusRacer(GameScripts::LevelUse::Any);
    CPRender* render = GetRender();
    if (racer && render && racer->GetCar())
        racer->GetCar()->Tune(render->m_tuningIndex, presses);
}

} // namespace

namespace GameScripts {
namespace {

int SetCameraPos(lua_State* L)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2), z = ArgNumber(L, 3);
    CPCamera* camera = ChaseCamera(LevelUse::Any);
    // Non-finite coordinates leave the camera untouched. The arguments are read before the check,
    // whether or not a camera exists.
    if (!camera || !FiniteArgs("SetCameraPos", {x, y, z}))
        return 0;
    camera->m_position = ToVector(x, y, z);
    camera->m_needsUpdate = true;
    return 0;
}

int SetCameraZAngle(lua_State* L)
{
    const double angle = ArgNumber(L, 1);
    // The angle is narrowed to float only after FiniteArgs accepts it.
    if (CPCamera* camera = ChaseCamera(LevelUse::Any); camera && FiniteArgs("SetCameraZAngle", {angle}))
        camera->SetYaw(static_cast<float>(angle));
    return 0;
}

// The modes go round 0, 1, 2; a mode above 2 steps on by one, which the level only stores.
int ChangeGameCamera(lua_State* L)
{
    CPLevel* level = CurrentLevel(LevelUse::Any);
    // Without a level the script gets -1 instead of a mode.
    if (!level) {
        PushNumber(L, -1);
        return 1;
    }
    // Example: mode 0 becomes 1, 1 becomes 2, 2 becomes 0 and 5 becomes 6. The largest int32 stays
    // where it is because the addition saturates.
    const int32_t mode = level->cameraMode == 2 ? 0 : SaturatingAdd(level->cameraMode, 1);
    level->SetCameraMode(mode);
    PushNumber(L, mode);
    return 1;
}

// Switching to the view already shown draws no random numbers, so the camera's shake stays as it was.
int SetCamera(lua_State* L)
{
    // Any true argument maps to view 1, anything else to view 0.
    const int32_t flag = ArgFlag(L, 1) ? 1 : 0;
    CPLevel* level = CurrentLevel(LevelUse::Any);
    if (!level || level->cameraSubMode == flag)
        return 0;
    // The switch restarts the mode timer and draws a new shake sign of -1 or +1.
    level->cameraSubMode = flag;
    level->cameraModeTime = 0;
    level->cameraShakeSign = RandomInt() % 2 == 0 ? -1.0f : 1.0f;
    CPCamera* camera = level->chaseCamera.get();
    // Only a switch to view 0 turns the camera back to the focus heading; the pitch changes on
    // every switch.
    if (flag == 0 && camera)
        camera->SetYaw(level->focusHeading);
    // This is drawn even without a camera, so each real switch always uses exactly two random
    // numbers.
    const float pitch = RandomInt() % 4 == 0 ? kLowPitch : kHighPitch;
    if (camera)
        camera->SetPitch(pitch);
    return 0;
}

int SetFOV(lua_State* L)
{
    const double degrees = ArgNumber(L, 1);
    if (CPCamera* camera = ChaseCamera(LevelUse::Any); camera && FiniteArgs("SetFOV", {degrees}))
        camera->SetFov(static_cast<float>(degrees));
    return 0;
}

int GetCameraZAngle(lua_State* L)
{
    const CPCamera* camera = ChaseCamera(LevelUse::Any);
    // With no camera the script gets no results at all, unlike GetCameraPositions, which returns
    // six zeros.
    return camera ? PushNumbers(L, {camera->SmoothedHeading()}) : 0;
}

int GetCameraPositions(lua_State* L)
{
    const CPCamera* camera = ChaseCamera(LevelUse::Any);
    if (!camera)
        return PushNumbers(L, {0, 0, 0, 0, 0, 0});
    const Vector3 eye = camera->GetMainCamera()->m_eye;
    // A fixed view reports its fixed target as the look point instead of m_lookAt.
    const Vector3 look = camera->m_fixedView ? camera->m_fixedTarget : camera->m_lookAt;
    return PushNumbers(L, {eye.x, eye.y, eye.z, look.x, look.y, look.z});
}

int SetMotionBlur(lua_State* L)
{
    const double strength = ArgNumber(L, 1);
    CPRender* render = GetRender();
    if (!render || !FiniteArgs("SetMotionBlur", {strength}))
        return 0;
    // Any nonzero strength, negative ones included, turns blur on; 0 turns it off.
    render->m_motionBlur = strength != 0;
    render->m_motionBlurAmount = static_cast<float>(strength);
    return 0;
}

int GetLight(lua_State* L)
{
    // Makes sure the Lua stack has room for the 15 results before either branch pushes them.
    CheckResultRoom(L, 15, "GetLight");
    if (!CurrentLevel(LevelUse::Any))
        return PushNumbers(L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const D3DLIGHT9& light = g_levelLight;
    // Order: diffuse rgba, specular rgba, ambient rgba, then direction xyz, which is the same
    // order SetLight reads.
    return PushNumbers(L, {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, light.Diffuse.a, light.Specular.r,
                           light.Specular.g, light.Specular.b, light.Specular.a, light.Ambient.r, light.Ambient.g,
                           light.Ambient.b, light.Ambient.a, light.Direction.x, light.Direction.y,
                           light.Direction.z});
}

int SetLight(lua_State* L)
{
    float v[15];
    // Every argument is checked as it is read. The first non-finite one ends the call before any
    // light field is written, so the light is never half-updated.
    for (int i = 0; i < 15; ++i) {
        const double value = ArgNumber(L, i + 1);
        if (!FiniteArgs("SetLight", {value}))
            return 0;
        v[i] = static_cast<float>(value);
    }
    // Without a level the global light is left as it was, even when all 15 arguments were valid.
    if (!CurrentLevel(LevelUse::Any))
        return 0;
    D3DLIGHT9& light = g_levelLight;
    light.Diffuse = {v[0], v[1], v[2], v[3]};
    light.Specular = {v[4], v[5], v[6], v[7]};
    light.Ambient = {v[8], v[9], v[10], v[11]};
    light.Direction = {v[12], v[13], v[14]};
    return 0;
}

int CheckVisible(lua_State* L)
{
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const CPCamera* camera = ChaseCamera(LevelUse::Any);
    bool visible = false;
    // A missing object or a missing camera answers false.
    if (object && camera) {
        const BoundingBox& box = object->GetVisibilityBounds();
        // Tests the object's visibility bounds, min and max corners, against the main camera.
        visible = camera->GetMainCamera()->IsBoxVisible(box.m_minimum, box.m_maximum);
    }
    PushFlag(L, visible);
    return 1;
}

int DrawLine(lua_State* L)
{
    const double x1 = ArgNumber(L, 1), y1 = ArgNumber(L, 2), z1 = ArgNumber(L, 3);
    const double x2 = ArgNumber(L, 4), y2 = ArgNumber(L, 5), z2 = ArgNumber(L, 6);
    CPRender* render = GetRender();
    if (render && FiniteArgs("DrawLine", {x1, y1, z1, x2, y2, z2}))
        RunGuarded(L, "DrawLine",
                   [&] { render->AddDebugLine(kDebugRed, ToVector(x1, y1, z1), ToVector(x2, y2, z2)); });
    return 0;
}

int InitWarning(lua_State* L)
{
    const int32_t percent = FloatToIntSaturated(ArgNumber(L, 1));
    if (CPRender* render = GetRender())
        RunGuarded(L, "InitWarning", [&] { render->DrawLoadingScreen(percent); });
    return 0;
}

int Pup(lua_State*)
{
    if (CPRender* render = GetRender())
        render->m_tuningIndex = std::max(render->m_tuningIndex - 1, 0);
    return 0;
}

int Pdown(lua_State*)
{
    // The index goes up by one and stops at 18, so 18 stays 18.
    if (CPRender* render = GetRender())
        render->m_tuningIndex = std::min(render->m_tuningIndex + 1, kLastTuning);
    return 0;
}

int Pleft(lua_State*)
{
    Tune(-1);
    return 0;
}

int Pright(lua_State*)
{
    Tune(1);
    return 0;
}

} // namespace

ScriptFunctionTable CameraScriptFunctions()
{
    // Static, so the entries exist for the whole program after the function returns.
    static const PlacedScriptFunction functions[] = {
        {"ChangeGameCamera", ChangeGameCamera, {1, 1}},
        {"SetFOV", SetFOV, {1, 6}},
        {"SetMotionBlur", SetMotionBlur, {1, 8}},
        {"SetCamera", SetCamera, {1, 9}},
        {"SetCameraPos", SetCameraPos, {1, 30}},
        {"SetCameraZAngle", SetCameraZAngle, {1, 31}},
        {"CheckVisible", CheckVisible, {1, 127}},
        {"GetCameraPositions", GetCameraPositions, {1, 131}},
        {"GetCameraZAngle", GetCameraZAngle, {1, 132}},
        {"GetLight", GetLight, {1, 134}},
        {"SetLight", SetLight, {1, 135}},
        {"DrawLine", DrawLine, {1, 150}},
        {"Pup", Pup, {1, 190}},
        {"Pdown", Pdown, {1, 191}},
        {"Pleft", Pleft, {1, 192}},
        {"Pright", Pright, {1, 193}},
        {"InitWarning", InitWarning, {1, 210}},
    };
    return functions;
}

} // namespace GameScripts
