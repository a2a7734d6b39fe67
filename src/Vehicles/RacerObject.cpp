/*
 * Holds the racer's own state around its car. SetControls only stores the throttle and steering,
 * and RaceStep hands them to the car each step. A lock refuses new controls, a throttle cut forces
 * the stored throttle to zero, and while a forced brake runs the driver's brake only lights the
 * flares, which StepForcedBrake reads back. The same class also loads and draws the racer's ground
 * shadow and drives a timed screen fade from two flags, stepped once per drawn frame.
 */
#include "Vehicles/RacerObject.h"

#include "Base/Log.h"
#include "Core/Sound.h"
#include "Core/Timer.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Scene/DescriptionManager.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"
#include "Vehicles/Car.h"

#include <algorithm>
#include <cmath>

namespace {

/// The racer's shadow and its "shadow.fx" material sit on the layer of the far camera.
constexpr int32_t kShadowLayer = 120;
/// A shadow is drawn only for racers nearer the camera than this (squared distance).
constexpr float kShadowDistanceSq = 10000.0f;

// Marks the object and its whole subtree static, depth first.
void SetStaticTree(CPGameObject& object)
{
    object.SetStatic(true);
    for (const CountedPtr<CPGameObject>& child : object.GetChildren())
        SetStaticTree(*child);
}

} // namespace

RacerObject::RacerObject(const std::string& name) : CPGameObject(name) {}

RacerObject::~RacerObject()
{
    m_burnSet.clear();
    m_weaponModel = nullptr;
    for (CountedPtr<CPGameObject>& flare : m_muzzleFlares)
        flare = nullptr;
    m_shadowObject = nullptr;
}

// Non-finite input is dropped, so a bad value keeps the previous controls. While the throttle is
// cut, steering still updates but the throttle is stored as 0.
void RacerObject::SetControls(float throttle, float steering)
{
    if (m_locked || !std::isfinite(throttle) || !std::isfinite(steering))
        return;
    m_steering = steering;
    m_throttle = m_throttleCut ? 0.0f : throttle;
}

// Locking zeroes the car's throttle before the car is locked. Unlocking leaves the throttle to the
// next RaceStep.
void RacerObject::SetLocked(bool on)
{
    m_locked = on;
    CPCar* car = GetCar().Get();
    if (!car)
        return;
    if (on)
        car->SetThrottle(0.0f, m_steering);
    car->SetLocked(on);
}

// While a forced brake runs, the car's brake stays on and only the flares follow the driver, so
// StepForcedBrake can tell from the left flare whether to release it.
void RacerObject::SetBrake(bool on)
{
    if (m_locked)
        return;
    if (m_forcedBrake) {
        ShowRearFlares(on);
        return;
    }
    if (CPCar* car = GetCar().Get())
        car->SetBrake(on);
}

// Both arguments are ignored. The cut stays until StepStopTimer clears it.
void RacerObject::StopThrottle(float, float)
{
    m_throttleCut = true;
    if (!m_locked)
        m_throttle = 0.0f;
}

void RacerObject::SetBoost(float amount)
{
    CPCar* car = GetCar().Get();
    if (!car || !std::isfinite(amount))
        return;
    // A locked racer or a car with no boost capacity gets a boost of 0, and that also stops the
    // boost sound.
    if (m_locked || car->GetBoostCapacity() == 0.0f)
        amount = 0.0f;
    car->SetBoostAmount(amount);
    if (amount == 0.0f && car->HasSounds())
        if (CNSound* boost = car->GetBoostSound())
            boost->Stop();
}

void RacerObject::SetCarSoundVolume(float volume)
{
    CPCar* car = GetCar().Get();
    if (!car || !car->HasSounds() || !std::isfinite(volume))
        return;
    // Out-of-range volumes are clamped to 0..1 rather than rejected.
    volume = std::clamp(volume, 0.0f, 1.0f);
    for (CNSound* sound : {car->GetEngineSound(), car->GetSkidSound(), car->GetBoostSound()})
        if (sound)
            sound->SetVolume(volume);
}

void RacerObject::SetBonusTime(float seconds)
{
    if (std::isfinite(seconds))
        m_timeBonus = seconds;
}

Vector4 RacerObject::GetVelocity() const
{
    const CPCar* car = GetCar().Get();
    return car ? car->GetVelocity() : Vector4{};
}

void RacerObject::ApplyImpulse(const Vector3& point, const Vector3& impulse)
{
    // Without physic data the impulse is dropped.
    if (const CPPhysicData* physics = GetPhysicData().Get())
        KitApplyImpulse(physics->GetRigidBody(), {impulse.x, impulse.y, impulse.z}, {point.x, point.y, point.z});
}

CountedPtr<CPGameObject> RacerObject::GetNamedPart(const std::string& name)
{
    return GetNamedPart(*this, name);
}

CountedPtr<CPGameObject> RacerObject::GetNamedPart(CPGameObject& object, const std::string& name)
{
    // operator[] on purpose: a miss leaves an empty entry under the name.
    return ChildNameMap(object)[name];
}

// Returns whether the left flare is now visible, which is false when it is missing. A missing
// flare is logged once per racer.
bool RacerObject::ShowRearFlares(bool visible)
{
    CountedPtr<CPGameObject> left = GetNamedPart("lflarerear");
    CountedPtr<CPGameObject> right = GetNamedPart("rflarerear");
    if (left)
        left->SetVisible(visible);
    if (right)
        right->SetVisible(visible);
    if ((!left || !right) && !m_noFlaresReported) {
        m_noFlaresReported = true;
        LogError("RacerObject %s: no rear flare \"%s\"; the brake shows none there", GetName().c_str(),
                 left ? "rflarerear" : "lflarerear");
    }
    return left && left->IsVisible();
}

bool RacerObject::CreateShadow()
{
    // The wreck flag is cleared first, even when the shadow then fails to load.
    m_wrecked = false;
    DescriptionManager* descriptions = GetDescriptionManager();
    CountedPtr<CPGameObject> shadow = descriptions ? descriptions->Load("shadow.rdf", kShadowLayer) : nullptr;
    if (!shadow) {
        LogError("RacerObject %s: no shadow (\"shadow.rdf\" could not be loaded)", GetName().c_str());
        return false;
    }
    m_shadowObject = shadow;
    const CPCar* car = GetCar().Get();
    MaterialManager* materials = GetMaterialManager();
    auto* render = dynamic_cast<CPRenderObject*>(shadow->GetRenderPart().Get());
    // The shadow texture name comes from the car; without a car an empty name is passed.
    if (materials && render)
        render->SetMaterial(
            materials->GetMaterial(kShadowLayer, "shadow.fx", {car ? car->GetShadowTextureName() : std::string()}));
    // The shadow carries no physic data and is static, so only its drawing is kept.
    shadow->SetPhysicData(nullptr);
    shadow->SetVisible(true);
    SetStaticTree(*shadow);
    shadow->Activate(0);
    return true;
}

// The racer is added when its box is in view; its shadow is added only within 100 units of the eye
// (the square root of kShadowDistanceSq).
void RacerObject::CollectVisible(CPRenderBlock& block, const CPCamera& camera)
{
    CountedPtr<CPPerspectiveCamera> view = camera.GetMainCamera();
    const BoundingBox& bounds = GetVisibilityBounds();
    if (view && view->IsBoxVisible(bounds.m_minimum, bounds.m_maximum)) {
        block.AddObjectTree(this);
        const Matrix& world = GetWorldMatrix();
        const Vector3 position{world.m[3][0], world.m[3][1], world.m[3][2]};
        if (m_shadowObject && Vec3LengthSq(view->m_eye - position) < kShadowDistanceSq) {
            if (CPRender* render = GetRender())
                render->DrawGroundQuad(m_shadowObject.Get(), world, GetPhysicData().Get());
            block.AddObjectTree(m_shadowObject.Get());
        }
    }
    // The player's fade advances here, by frame time, so it runs at the drawing rate rather than
    // the race step.
    if (m_isPlayer)
        StepRecoveryFlash(g_frameTime);
}

void RacerObject::StepRecoveryFlash(float frameTime)
{
    // A white-out: the screen fades to black over 0.1 s, then back in over 0.4 s.
    if (m_flashFadeIn) {
        // The fade-in block comes first, so the call that switches from fading out to fading in
        // does not also advance the fade-in.
        m_flashTime += frameTime;
        // For example, t=0.2 s gives a fade of 0.5, and the fade reaches 1 at 0.4 s.
        SetScreenFade(m_flashTime * 2.5f);
        if (m_flashTime >= 0.4f) {
            m_flashFadeIn = m_flashFadeOut = false;
            SetScreenFade(1.0f);
        }
    }
    if (m_flashFadeOut) {
        m_flashTime += frameTime;
        // The fade runs from 1 down to 0 over 0.1 s; for example, t=0.05 gives 0.5.
        SetScreenFade((0.1f - m_flashTime) * 10.0f);
        if (m_flashTime >= 0.1f) {
            m_flashFadeOut = false;
            m_flashFadeIn = true;
            SetScreenFade(0.0f);
            m_flashTime = 0.0f;
        }
    }
}

void RacerObject::SetScreenFade(float fade)
{
    if (CPRender* render = GetRender())
        render->SetFade(fade);
}

