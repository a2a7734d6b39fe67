#pragma once
// CPPhysicData: the physics part of a game object as its mesh file describes it: the collision shapes in the
// object's frame, the box that gives the inertia, and the mass. The physics world makes kit bodies from these
// records when a race starts; until a body exists the pose setters have nothing to move. It also carries the
// terrain candidate list that the terrain query fills and the ground decals read.
//
// The bodies are the kit's generation-checked handles: once the world that made them is gone they name no body.

#include "Core/GamePart.h"
#include "Core/Math.h"
#include "Core/Object.h"
#include "Platform/Physics/PhysicsKit.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CPGameObject;

/// One collision shape in the owner's frame.
struct PhysicGeometry {
    int32_t kind = 0;         ///< 0 box, 1 cylinder
    Vector3 position;         ///< centre in the object's frame
    Quaternion rotation;
    float size1 = 0;          ///< box: the three sizes as given; cylinder: 5, height, 5
    float size2 = 0;
    float size3 = 0;
    float diameter = 0;       ///< cylinder only
};

class CPPhysicData;

/// The physics world as the physics data reaches it; the world installs itself while it has a simulator.
class PhysicsWorldLink {
public:
    virtual ~PhysicsWorldLink() = default;
    /// Parks the data's body and takes it away from the data; the world frees it a few passes later.
    virtual void RetireBody(CPPhysicData& physics) = 0;
    /// The data is being destroyed: the world forgets its owner (its bodies are already freed).
    virtual void ForgetData(CPPhysicData& physics) = 0;
};
PhysicsWorldLink* GetPhysicsWorldLink();
void SetPhysicsWorldLink(PhysicsWorldLink* link);

class CPPhysicData : public IPObject, public IPGamePart, public PhysicsStepHook {
public:
    /// The terrain query keeps at most this many triangles near the body.
    static constexpr int32_t kMaxCandidates = 1000;

    explicit CPPhysicData(CPGameObject* owner);
    ~CPPhysicData() override;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPPhysicData"; }

    /// The box whose inertia the body gets, and its mass divided by the `weight_div` setting.
    void SetBoxMass(float size1, float size2, float size3, float mass);
    /// Appends a box record; its mass counts only through SetBoxMass.
    void AddBox(const Vector3& position, const Quaternion& rotation, float size1, float size2, float size3,
                float mass);
    /// Appends a cylinder record: the height goes to size 2, sizes 1 and 3 hold 5.
    void AddCylinder(const Vector3& position, const Quaternion& rotation, float diameter, float height, float mass);
    /// Move and turn the kit body; there is none until the physics world creates it, and then nothing moves.
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    /// Gives the rigid body the damping, the box inertia, the mass and the owner's pose.
    void SetupRigidBody();
    /// Hands a body, if there is one, to the physics world to be retired.
    void RemoveFromWorld();
    /// Never registered as a controller; changes nothing.
    void PhysicsStep(KitController& controller, float timeStep) override;

    /// The bodies, or "no body" once freed (with their world).
    KitBody GetRigidBody() const;
    KitBody GetAnimatedBody() const;
    void SetRigidBody(KitBody body) { m_rigidBody = body; }
    void SetAnimatedBody(KitBody body) { m_animatedBody = body; }

    /// Takes the mass description and the geometry records of another object's data (a game-object copy).
    void CopyRecords(const CPPhysicData& source);
    /// New data for `owner` with these body parameters and a copy of the geometry records, set as the owner's
    /// physics data.
    IPObject* CloneFor(CPGameObject& owner) override;

    CPGameObject* GetOwner() const { return m_owner; }
    const std::vector<PhysicGeometry>& GetGeometries() const { return m_geometries; }
    Vector3 GetMassSizes() const { return {m_massSize1, m_massSize2, m_massSize3}; }
    float GetMass() const { return m_mass; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    /// Whether an enemy on foot is held in place; clear at creation (copies too), cleared by a hit on the enemy.
    bool IsHeld() const { return m_held; }
    void SetHeld(bool held) { m_held = held; }

    /// Number of triangle indices in the candidate list (at most kMaxCandidates).
    int32_t m_candidateCount = 0;
    /// Level triangles near the body, as the terrain query found them.
    std::array<int32_t, kMaxCandidates> m_candidates{};
    /// What the terrain query last listed: the level build, the block of grid cells and the count. A body that
    /// stays in the same cells gets the same list, which is then kept as it is.
    std::array<int32_t, 6> m_candidateSource{};

private:
    CPGameObject* m_owner;
    std::vector<PhysicGeometry> m_geometries;
    KitBody m_animatedBody;
    KitBody m_rigidBody;
    bool m_active = false;
    bool m_held = false;
    float m_massSize1 = 0;
    float m_massSize2 = 0;
    float m_massSize3 = 0;
    float m_mass = 0; ///< negative: the game moves the object, not the simulation
};
