#pragma once
// The rigid-body kit: one simulator with bodies made of boxes and capsules, line sensors, per-step controllers,
// a static level mesh and contact reports, on opaque handles. Its meaning is the engine's, not the library's:
// damping is per step, the inertia is whatever the caller sets, friction and restitution combine to the smaller
// value, contacts are reported before the solver and forces persist until changed. World Z points up.
//
// Bodies are generation-checked handles: a handle whose body was freed (or whose world was destroyed) names no
// body, and every operation on it does nothing or returns zeros.

#include <cstdint>
#include <functional>

struct KitVec3 {
    float x = 0, y = 0, z = 0;
};
/// x, y, z, w, as the engine's quaternions.
struct KitQuat {
    float x = 0, y = 0, z = 0, w = 1;
};

struct KitWorld;

struct KitBody {
    uint32_t slot = 0;       ///< 0: no body
    uint32_t generation = 0;
    explicit operator bool() const { return slot != 0; }
    bool operator==(const KitBody&) const = default;
};

/// What a controller may do during its step: the force and torque act in this step only.
struct KitController {
    KitBody body;
    KitVec3 force;
    KitVec3 torque;
};

/// Called by the kit at every step, before the solver, for the body it was registered on.
class PhysicsStepHook {
public:
    virtual ~PhysicsStepHook() = default;
    virtual void PhysicsStep(KitController& controller, float timeStep) = 0;
};

/// One contact between two bodies (or a body and the level), taken before the solver. Body A is the one of the
/// larger material when they differ (a car before the level).
struct KitContact {
    KitBody bodyA, bodyB;    ///< bodyB is empty for the level
    int32_t materialA = 0, materialB = 0;
    KitVec3 pointA, pointB;  ///< world contact points on A and on B
    KitVec3 relativeVelocity; ///< velocity of A's point minus that of B's point
    KitVec3 normal;          ///< world normal on B, pointing toward A
};

/// A sensor's result of the last step: depth 0 or less means no hit.
struct KitSensorHit {
    float depth = 0;
    KitVec3 point;
    KitVec3 normal;
};

using KitContactCallback = std::function<void(const KitContact&)>;
/// Asked for each active body at each step with its world box.
using KitTerrainQuery = std::function<void(KitBody body, const KitVec3& boxMin, const KitVec3& boxMax)>;

// The simulator.
KitWorld* KitCreateWorld(const KitVec3& gravity);
/// Frees the world and every body in it; their handles name no body afterwards.
void KitDestroyWorld(KitWorld* world);
/// Material 0 is the level's; bodies take the material of their first geometry.
void KitSetMaterial(KitWorld* world, int32_t index, float friction, float restitution);
void KitSetContactCallback(KitWorld* world, KitContactCallback callback);
void KitSetTerrainQuery(KitWorld* world, KitTerrainQuery query);
/// The static level mesh over the caller's arrays, which must outlive the world: vertices of `vertexStride`
/// bytes beginning with x, y, z floats, and triangles of three int32 indices each (all valid).
void KitSetLevelMesh(KitWorld* world, const void* vertices, int32_t vertexCount, int32_t vertexStride,
                     const int32_t* triangles, int32_t triangleCount);
/// One step of `timeStep` seconds. With `queryTerrain` false the terrain query is not asked in this step, for a
/// caller whose answers are read only after the last of several steps.
void KitAdvance(KitWorld* world, float timeStep, bool queryTerrain = true);

// Bodies. A rigid body starts without mass (immovable) and inactive; an animated body is moved only by the game.
KitBody KitCreateRigidBody(KitWorld* world);
KitBody KitCreateAnimatedBody(KitWorld* world);
void KitFreeBody(KitBody body);
bool KitBodyExists(KitBody body);
/// Box of full sizes along its local axes; capsule of `diameter` along its local Y with a cylinder part of `height`.
void KitAddBox(KitBody body, const KitVec3& size, const KitVec3& position, const KitQuat& rotation, int32_t material);
void KitAddCylinder(KitBody body, float diameter, float height, const KitVec3& position, const KitQuat& rotation,
                    int32_t material);
/// Call after the geometries change.
void KitUpdateBoundingInfo(KitBody body);
/// World box of the body's shapes.
void KitGetBounds(KitBody body, KitVec3& boxMin, KitVec3& boxMax);

/// A mass of 0 or less makes the body immovable (inverse mass 0).
void KitSetMass(KitBody body, float mass);
/// The diagonal of the inertia tensor in the body frame.
void KitSetInertiaTensor(KitBody body, const KitVec3& diagonal);
/// Per step: velocities are multiplied by (1 - damping) at every step.
void KitSetDamping(KitBody body, float linear, float angular);

void KitSetPosition(KitBody body, const KitVec3& position);
void KitSetRotation(KitBody body, const KitQuat& rotation);
KitVec3 KitGetPosition(KitBody body);
KitQuat KitGetRotation(KitBody body);
/// Row-vector world matrix: rows 0..2 are the local axes in world space, row 3 the position.
void KitGetTransform(KitBody body, float matrix[4][4]);

void KitSetVelocity(KitBody body, const KitVec3& velocity);
KitVec3 KitGetVelocity(KitBody body);
void KitSetAngularVelocity(KitBody body, const KitVec3& angularVelocity);
KitVec3 KitGetAngularVelocity(KitBody body);
/// Sets the angular velocity that gives this angular momentum (world frame).
void KitSetAngularMomentum(KitBody body, const KitVec3& momentum);
/// Velocity of the body's point at `offset` from its position (world frame).
KitVec3 KitGetVelocityAtPoint(KitBody body, const KitVec3& offset);
void KitApplyImpulse(KitBody body, const KitVec3& impulse, const KitVec3& worldPoint);
/// Act at every step until changed.
void KitSetForce(KitBody body, const KitVec3& force);
void KitSetTorque(KitBody body, const KitVec3& torque);

/// An inactive body leaves the simulation (kept, with its pose) until it is made active again.
void KitSetActive(KitBody body, bool active);
bool KitIsActive(KitBody body);
void KitSetUserData(KitBody body, void* data);
void* KitGetUserData(KitBody body);

/// A line sensor from `origin` along `line`, both in the body frame; returns its index on the body.
int32_t KitAddSensor(KitBody body, const KitVec3& origin, const KitVec3& line);
KitSensorHit KitGetSensor(KitBody body, int32_t index);
/// Calls `hook` at every step; a body with a controller never sleeps. Null removes it.
void KitSetController(KitBody body, PhysicsStepHook* hook);
