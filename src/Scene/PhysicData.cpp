/*
 * Keeps a game object's physics records (collision boxes and cylinders, an inertia box and a mass
 * scaled by the `weight_div` setting) and applies them to kit bodies that the physics world
 * attaches later through SetRigidBody and SetAnimatedBody. A file-scope world link, set through
 * SetPhysicsWorldLink, is the only route back to the world: RemoveFromWorld hands bodies to it for
 * retirement, and the destructor tells it to forget the data. The pose setters and SetupRigidBody
 * act only on bodies the kit still reports as existing, so they do nothing before the world
 * creates a body or after it is gone.
 */
#include "Scene/PhysicData.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Scene/KitVectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Null while no world is installed; every use below checks it first, so removal and destruction
// then skip the world.
PhysicsWorldLink* g_worldLink = nullptr;

// A `weight_div` of 0 or less gives no usable mass (its default is 0); masses are then taken as they are. The
// setting itself keeps its value; each such value is reported once, not once per object of every mesh file.
float MassDivisor()
{
    const int32_t divisor = Config::weight_div;
    if (divisor > 0)
        return static_cast<float>(divisor);
    static bool reported = false;
    static int32_t reportedValue = 0;
    // Tracking the last reported value logs again whenever the setting changes, so a sequence of
    // 0, -1, 0 produces three messages, while repeated 0 produces one.
    if (!reported || reportedValue != divisor) {
        reported = true;
        reportedValue = divisor;
        LogError("CPPhysicData: weight_div is %d; masses are used undivided", divisor);
    }
    return 1.0f;
}

} // namespace

CPPhysicData::CPPhysicData(CPGameObject* owner) : m_owner(owner) {}

PhysicsWorldLink* GetPhysicsWorldLink() { return g_worldLink; }

void SetPhysicsWorldLink(PhysicsWorldLink* link) { g_worldLink = link; }

// The bodies would otherwise keep naming this dead data and its owner as their user data.
CPPhysicData::~CPPhysicData()
{
    KitFreeBody(m_rigidBody);
    KitFreeBody(m_animatedBody);
    if (g_worldLink)
        g_worldLink->ForgetData(*this);
}

KitBody CPPhysicData::GetRigidBody() const { return KitBodyExists(m_rigidBody) ? m_rigidBody : KitBody{}; }

KitBody CPPhysicData::GetAnimatedBody() const
{
    return KitBodyExists(m_animatedBody) ? m_animatedBody : KitBody{};
}

void CPPhysicData::SetBoxMass(float size1, float size2, float size3, float mass)
{
    m_massSize1 = size1;
    m_massSize2 = size2;
    m_massSize3 = size3;
    // A NaN or infinite mass becomes 0, which SetupRigidBody then turns into an immovable body.
    if (!std::isfinite(mass)) {
        LogError("CPPhysicData: a non-finite mass counts as 0");
        mass = 0;
    }
    // Example: a mass of 1200 with `weight_div` 4 stores 300; with `weight_div` 0 it stores 1200.
    m_mass = mass / MassDivisor();
}

void CPPhysicData::AddBox(const Vector3& position, const Quaternion& rotation, float size1, float size2,
                          float size3, float /*mass*/)
{
    PhysicGeometry box;
    box.kind = 0;
    box.position = position;
    box.rotation = rotation;
    box.size1 = size1;
    box.size2 = size2;
    box.size3 = size3;
    m_geometries.push_back(box);
}

void CPPhysicData::AddCylinder(const Vector3& position, const Quaternion& rotation, float diameter, float height,
                               float /*mass*/)
{
    PhysicGeometry cylinder;
    cylinder.kind = 1;
    cylinder.position = position;
    cylinder.rotation = rotation;
    // The cylinder's extent sits in `diameter`; sizes 1 and 3 hold the fixed 5 that PhysicGeometry
    // documents.
    cylinder.size1 = 5.0f;
    cylinder.size2 = height;
    cylinder.size3 = 5.0f;
    cylinder.diameter = diameter;
    m_geometries.push_back(cylinder);
}

void CPPhysicData::SetPosition(const Vector3& position)
{
    // The animated body wins when both exist; the rigid body moves only when there is no animated
    // body.
    if (KitBody animated = GetAnimatedBody())
        KitSetPosition(animated, ToKit(position));
    else if (KitBody rigid = GetRigidBody())
        KitSetPosition(rigid, ToKit(position));
}

void CPPhysicData::SetRotation(const Quaternion& rotation)
{
    if (KitBody animated = GetAnimatedBody())
        KitSetRotation(animated, ToKit(rotation));
    else if (KitBody rigid = GetRigidBody())
        KitSetRotation(rigid, ToKit(rotation));
}

void CPPhysicData::SetupRigidBody()
{
    // A stale handle comes back empty, so a body freed with its world is not touched.
    const KitBody body = GetRigidBody();
    if (!body)
        return;
    KitSetDamping(body, 0.01f, 0.01f);
    if (m_mass > 0) {
        const float longest = std::max({m_massSize1, m_massSize2, m_massSize3});
        // Two thirds of mass times the square of the longest side, the same on all three axes:
        // mass 3 with sizes 1, 2, 0.5 gives 2*3*4/3 = 8.
        const float inertia = 2.0f * m_mass * longest * longest / 3.0f;
        KitSetInertiaTensor(body, {inertia, inertia, inertia});
    } else {
        // The kit divides by the mass: none (or a negative one) makes the body immovable instead.
        LogError("CPPhysicData: mass %g of \"%s\" makes an immovable body", static_cast<double>(m_mass),
                 m_owner ? m_owner->GetName().c_str() : "");
    }
    // The mass is set even when it is 0 or negative, after the inertia has been chosen.
    KitSetMass(body, m_mass);
    if (m_owner) {
        KitSetPosition(body, ToKit(m_owner->GetPosition()));
        // The owner's rotation is normalised before it reaches the kit.
        KitSetRotation(body, ToKit(QuaternionNormalize(m_owner->GetRotation())));
    }
    KitUpdateBoundingInfo(body);
}

void CPPhysicData::RemoveFromWorld()
{
    // Without an installed world link the bodies stay with this data.
    if ((GetRigidBody() || GetAnimatedBody()) && g_worldLink)
        g_worldLink->RetireBody(*this);
}

void CPPhysicData::PhysicsStep(KitController& /*controller*/, float /*timeStep*/) {}

IPObject* CPPhysicData::CloneFor(CPGameObject& owner)
{
    auto* copy = new CPPhysicData(&owner);
    // Only the records are copied; bodies, the active and held flags and the terrain candidates
    // start fresh.
    copy->CopyRecords(*this);
    owner.SetPhysicData(copy);
    return copy;
}

void CPPhysicData::CopyRecords(const CPPhysicData& source)
{
    m_geometries = source.m_geometries;
    m_massSize1 = source.m_massSize1;
    m_massSize2 = source.m_massSize2;
    m_massSize3 = source.m_massSize3;
    m_mass = source.m_mass;
}
