/*
 * Wraps a Bullet discrete dynamics world behind handle-based calls. Bodies are compound shapes
 * owned by their world and named by generation-checked slot handles, and an optional static
 * triangle mesh stands for the level. KitAdvance runs one library step. Before it, the pre-tick
 * damps each body, pushes its stored force and torque, asks the terrain query, casts its sensors
 * and runs its controller. The overridden constraint solve then reports one deepest contact per
 * body pair before the library solves. Materials are friction and restitution pairs by index, and
 * the slot tables are shared by all worlds.
 */
#include "Platform/Physics/PhysicsKit.h"

#include "Base/Log.h"
#include "Platform/Physics/SensorCaster.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Collision filter groups: bodies meet bodies and the level; the level meets bodies only.
constexpr int kBodyGroup = 1;
constexpr int kLevelGroup = 2;
// The step length the damping conversion assumes until a step tells the real one.
constexpr float kDefaultStep = 1.0f / 150.0f;

// A line sensor. Origin and line are in the body's frame, and hit holds the result of the latest
// cast, zeroed when nothing was hit.
struct Sensor {
    btVector3 origin;
    btVector3 line;
    KitSensorHit hit;
    btVector3 end;     ///< origin + line, the far end in the body frame
    btScalar length{}; ///< |line|
};

// Everything kept for one body. It is owned by its world's bodies list and reached from outside
// only through its slot handle.
struct Body {
    KitWorld* world = nullptr;
    KitBody handle;
    // The compound is the rigid body's shape and children owns the child shapes it refers to; body
    // is declared after both, so it is destroyed first.
    std::unique_ptr<btCompoundShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> children;
    std::unique_ptr<btRigidBody> body;
    // Animated bodies are kinematic, get no mass and are skipped by the pre-tick.
    bool animated = false;
    // active is what the caller asked for; inWorld is whether the library world holds the body
    // now, which is only ever true while active.
    bool active = true;
    bool inWorld = false;
    // The material of the first child added; -1 until then, which material lookups treat as 0.
    int32_t material = -1;
    float mass = 0;
    btVector3 inertia{0, 0, 0};
    float linearDamping = 0, angularDamping = 0; ///< per step
    // Kept and pushed again at every step by the pre-tick, until set anew.
    btVector3 force{0, 0, 0}, torque{0, 0, 0};
    std::vector<Sensor> sensors;
    SensorCaster sensorCaster;
    PhysicsStepHook* controller = nullptr;
    void* userData = nullptr;
    // Set at the first rejected non-finite input, so each body logs only once.
    bool reportedBadInput = false;
};

// A table entry for one handle. Its generation is raised each time the body in it is deleted, so
// old handles stop matching.
struct Slot {
    uint32_t generation = 1;
    Body* body = nullptr;
};

// Slot 0 stands for "no body"; freed slots are reused with a new generation. The tables are plain globals, not
// made on first use: every handle the step and the car read is looked up, a score of times per body and step,
// and the first-use guard was a good part of each lookup. No body is made before main.
std::vector<Slot> g_slots(1);
std::vector<uint32_t> g_freeSlots;
std::vector<Slot>& Slots() { return g_slots; }
std::vector<uint32_t>& FreeSlots() { return g_freeSlots; }

// A handle finds its body only if its slot is in range, not 0, and its generation matches. After
// the body in slot 5 of generation 1 is freed, the slot has generation 2 and the old handle {5, 1}
// gives null, even once slot 5 holds a new body.
Body* Find(KitBody handle)
{
    std::vector<Slot>& slots = Slots();
    if (handle.slot == 0 || handle.slot >= slots.size())
        return nullptr;
    Slot& slot = slots[handle.slot];
    return slot.generation == handle.generation ? slot.body : nullptr;
}

btVector3 Bt(const KitVec3& v) { return {v.x, v.y, v.z}; }
KitVec3 Kit(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
bool Finite(const KitVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const KitQuat& q) { return Finite(KitVec3{q.x, q.y, q.z}) && std::isfinite(q.w); }

// Scripts reach poses, forces and impulses; a non-finite one would poison the whole world.
template <class T>
bool Accept(Body& body, const T& value, const char* what)
{
    if (Finite(value))
        return true;
    // Only the first rejection per body is logged; every rejected value is dropped.
    if (!body.reportedBadInput) {
        body.reportedBadInput = true;
        LogError("Physics: a non-finite %s for a body is ignored", what);
    }
    return false;
}

// Friction 0.8 against 0.3 gives 0.3; with friction false the two restitutions are compared
// instead.
float CombineMin(const btCollisionObject* a, const btCollisionObject* b, bool friction)
{
    const float x = friction ? a->getFriction() : a->getRestitution();
    const float y = friction ? b->getFriction() : b->getRestitution();
    return std::min(x, y);
}

// The kit combines two materials to the smaller value, not the product.
btScalar CombineFriction(const btCollisionObject* a, const btCollisionObject* b) { return CombineMin(a, b, true); }
btScalar CombineRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    return CombineMin(a, b, false);
}

void PreTick(btDynamicsWorld* world, btScalar timeStep);

} // namespace

// Contacts are read in solveConstraints, before the base solver changes the velocities.
class KitDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    // Back pointer set by KitCreateWorld; the pre-tick and the contact reports reach the kit's
    // world through it.
    KitWorld* kit = nullptr;
    void solveConstraints(btContactSolverInfo& info) override;
};

/// A body pair's deepest contact point of a step, the one reported.
struct DeepestContact {
    // The objects as filed by the first manifold that reported the pair; point is kept in that
    // same A/B order.
    const btCollisionObject* a;
    const btCollisionObject* b;
    btManifoldPoint point;
};

// One world: the library's collision setup and world, the bodies it owns, materials and callbacks,
// the level mesh, and reusable scratch lists.
struct KitWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<KitDynamicsWorld> world;
    std::vector<Body*> bodies; ///< every body of the world, in creation order
    // Friction and restitution by material index; it starts with two entries of 0.2 and 0.
    std::vector<std::pair<float, float>> materials;
    KitContactCallback contactCallback;
    KitTerrainQuery terrainQuery;
    // The level's mesh interface, tree shape and object. The mesh points at the caller's vertex
    // and index arrays without copying them.
    std::unique_ptr<btTriangleIndexVertexArray> levelArray;
    std::unique_ptr<btBvhTriangleMeshShape> levelShape;
    std::unique_ptr<btCollisionObject> level;
    float dampingStep = kDefaultStep; ///< the step length the bodies' library damping was computed for
    std::vector<Body*> stepBodies;     ///< scratch list of the pre-tick
    std::vector<SensorCaster::Line> sensorLines; ///< scratch: one body's sensors
    uint32_t levelVersion = 1;                    ///< changes with the level mesh, for the sensors' triangles
    std::vector<DeepestContact> contactPairs;     ///< scratch of the contact reports
    bool queryTerrain = true;                     ///< whether the step under way asks the terrain query
};

namespace {

// Indices out of range, negative ones included, fall back to friction 0.2 and restitution 0.
std::pair<float, float> Material(const KitWorld& world, int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < world.materials.size())
        return world.materials[static_cast<size_t>(index)];
    return {0.2f, 0.0f};
}

// The kit's damping multiplies by (1 - d) once per step; the library's is a fraction per second.
void ApplyDamping(Body& body, float step)
{
    // A per-step damping d keeps 1 - d of the velocity each step, which over one second of steps
    // is (1 - d)^(1/step); the library wants the fraction lost per second. With d = 0.01 and a
    // step of 1/150, 0.99^150 is about 0.22, so 0.78 is set. A d outside 0 to 1 is clamped first.
    auto perSecond = [step](float perStep) {
        const float keep = std::clamp(1.0f - perStep, 0.0f, 1.0f);
        return 1.0f - std::pow(keep, 1.0f / step);
    };
    body.body->setDamping(perSecond(body.linearDamping), perSecond(body.angularDamping));
}

void AddToWorld(Body& body)
{
    // Inactive bodies stay out until KitSetActive turns them on, and a second add is skipped.
    if (body.inWorld || !body.active)
        return;
    body.world->world->addRigidBody(body.body.get(), kBodyGroup, kBodyGroup | kLevelGroup);
    body.inWorld = true;
}

void RemoveFromWorld(Body& body)
{
    if (!body.inWorld)
        return;
    body.world->world->removeRigidBody(body.body.get());
    body.inWorld = false;
}

KitBody CreateBody(KitWorld* world, bool animated)
{
    if (!world)
        return {};
    // A body begins with an empty compound, no mass and material 0's friction and restitution.
    auto body = std::make_unique<Body>();
    body->world = world;
    body->animated = animated;
    body->shape = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, body->shape.get());
    body->body = std::make_unique<btRigidBody>(info);
    // The library never puts the body to sleep.
    body->body->setActivationState(DISABLE_DEACTIVATION);
    // The engine's bodies turn without a gyroscopic torque (the library adds one by default), and the inertia
    // the engine gives them is the same on every axis, where that torque is nothing but its solve costs time.
    body->body->setFlags(body->body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    if (animated)
        body->body->setCollisionFlags(body->body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // The user pointer leads from a library object back to its Body. The level's is null, which is
    // how contacts tell the level from a body.
    body->body->setUserPointer(body.get());
    const auto [friction, restitution] = Material(*world, 0);
    body->body->setFriction(friction);
    body->body->setRestitution(restitution);

    std::vector<Slot>& slots = Slots();
    uint32_t index;
    // A freed slot is reused before the table grows; DeleteBody already raised its generation.
    if (!FreeSlots().empty()) {
        index = FreeSlots().back();
        FreeSlots().pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[index].body = body.get();
    body->handle = {index, slots[index].generation};
    AddToWorld(*body);
    // The world's list takes ownership, and the handle is read back from the listed body.
    world->bodies.push_back(body.release());
    return world->bodies.back()->handle;
}

// Takes the body out of the world first, then invalidates every handle to its slot and frees the
// slot for reuse. The caller takes the body off its world's list.
void DeleteBody(Body* body)
{
    RemoveFromWorld(*body);
    Slot& slot = Slots()[body->handle.slot];
    slot.body = nullptr;
    ++slot.generation;
    FreeSlots().push_back(body->handle.slot);
    delete body;
}

void CastSensors(Body& body)
{
    if (body.sensors.empty())
        return;
    KitWorld& world = *body.world;
    const btTransform& transform = body.body->getWorldTransform();
    // The shared scratch list is sized to this body's sensors, and each line is carried from the
    // body frame to world space by the current transform.
    world.sensorLines.resize(body.sensors.size());
    for (size_t s = 0; s < body.sensors.size(); ++s) {
        const Sensor& sensor = body.sensors[s];
        world.sensorLines[s].from = transform * sensor.origin;
        world.sensorLines[s].to = transform * sensor.end;
    }
    body.sensorCaster.Cast(*world.world, world.broadphase, world.level.get(), world.levelVersion, body.body.get(),
                           world.sensorLines);
    for (size_t s = 0; s < body.sensors.size(); ++s) {
        Sensor& sensor = body.sensors[s];
        const SensorCaster::Line& line = world.sensorLines[s];
        if (line.hit) {
            // Depth is how far the line reaches past the hit: a sensor of length 2 hit at fraction
            // 0.25 has depth 1.5.
            sensor.hit.depth = (1.0f - line.fraction) * sensor.length;
            sensor.hit.point = Kit(line.point);
            sensor.hit.normal = Kit(line.unitNormal);
        } else {
            sensor.hit = {};
        }
    }
}

void PreTick(btDynamicsWorld* dynamics, btScalar timeStep)
{
    KitWorld& world = *static_cast<KitDynamicsWorld*>(dynamics)->kit;
    // Damping is recomputed only when the step length differs from the one it was last computed
    // for, so a steady step costs nothing here.
    const bool redoDamping = timeStep > 0 && timeStep != world.dampingStep;
    if (redoDamping)
        world.dampingStep = timeStep;
    // A controller may free or add bodies; the list is copied, and every body is looked up again by its handle.
    world.stepBodies.clear();
    // Only bodies that are in the world and not animated take part.
    for (Body* body : world.bodies)
        if (body->inWorld && !body->animated)
            world.stepBodies.push_back(body);
    for (Body* listed : world.stepBodies) {
        const KitBody handle = listed->handle;
        Body* body = Find(handle);
        if (!body || !body->inWorld)
            continue;
        if (redoDamping)
            ApplyDamping(*body, timeStep);
        // The stored force and torque are pushed again in every step.
        body->body->applyCentralForce(body->force);
        body->body->applyTorque(body->torque);
        if (world.terrainQuery && world.queryTerrain) {
            btVector3 boxMin, boxMax;
            body->body->getAabb(boxMin, boxMax);
            // The query gets the body's world-space box; KitAdvance can turn it off for one step.
            world.terrainQuery(handle, Kit(boxMin), Kit(boxMax));
        }
        // The query may have freed the body.
        if ((body = Find(handle)) == nullptr)
            continue;
        CastSensors(*body);
        if (body->controller) {
            // The controller starts with zero force and torque and fills in what it wants applied
            // this step.
            KitController controller{handle, {}, {}};
            body->controller->PhysicsStep(controller, timeStep);
            if ((body = Find(handle)) != nullptr && body->inWorld) {
                // Its force and torque count only if finite and if the body survived the hook and
                // is still in the world.
                if (Finite(controller.force))
                    body->body->applyCentralForce(Bt(controller.force));
                if (Finite(controller.torque))
                    body->body->applyTorque(Bt(controller.torque));
            }
        }
    }
}

// Null for the level and for any object whose user pointer is not a Body.
Body* BodyOf(const btCollisionObject* object) { return static_cast<Body*>(object->getUserPointer()); }

btVector3 PointVelocity(const btCollisionObject* object, const btVector3& point)
{
    // The level is not a rigid body and has no Body, so its points count as still.
    const btRigidBody* body = btRigidBody::upcast(object);
    if (!body || !BodyOf(object))
        return {0, 0, 0};
    // The point is made relative to the centre of mass before the velocity there is taken.
    return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

} // namespace

void KitDynamicsWorld::solveConstraints(btContactSolverInfo& info)
{
    if (kit && kit->contactCallback) {
        // One report per body pair: a compound body has one manifold per child shape, and every point of an
        // impact would otherwise report it again.
        std::vector<DeepestContact>& pairs = kit->contactPairs;
        pairs.clear();
        btDispatcher* dispatcher = getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
            const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            const btCollisionObject* a = manifold->getBody0();
            const btCollisionObject* b = manifold->getBody1();
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                // Only penetrating points, those with negative distance, count.
                if (point.getDistance() >= 0)
                    continue;
                // Pairs are matched in either order by a linear search. A pair's first point is
                // kept, and a deeper one found later replaces it.
                auto same = [&](const DeepestContact& d) { return (d.a == a && d.b == b) || (d.a == b && d.b == a); };
                auto found = std::find_if(pairs.begin(), pairs.end(), same);
                if (found == pairs.end()) {
                    pairs.push_back({a, b, point});
                } else if (point.getDistance() < found->point.getDistance()) {
                    found->point = point;
                    if (found->a != a) { // the same pair filed the other way round
                        // Positions swap and the normal flips, so the kept point stays in the
                        // order the pair was first filed in.
                        found->point.m_positionWorldOnA = point.m_positionWorldOnB;
                        found->point.m_positionWorldOnB = point.m_positionWorldOnA;
                        found->point.m_normalWorldOnB = -point.m_normalWorldOnB;
                    }
                }
            }
        }
        for (const DeepestContact& pair : pairs) {
            Body* bodyA = BodyOf(pair.a);
            Body* bodyB = BodyOf(pair.b);
            KitContact contact;
            // A body with no material yet reports 0, and so does the level.
            contact.materialA = bodyA ? std::max(bodyA->material, 0) : 0;
            contact.materialB = bodyB ? std::max(bodyB->material, 0) : 0;
            btVector3 pointA = pair.point.m_positionWorldOnA, pointB = pair.point.m_positionWorldOnB;
            btVector3 normal = pair.point.m_normalWorldOnB;
            const btCollisionObject* objectA = pair.a;
            const btCollisionObject* objectB = pair.b;
            // The pair is turned so that material A is the larger index, and so that a body comes
            // before the level. Materials 1 and 3 report as A = 3 and B = 1, with the points
            // swapped and the normal negated to match.
            if (contact.materialB > contact.materialA || (!bodyA && bodyB)) {
                std::swap(bodyA, bodyB);
                std::swap(objectA, objectB);
                std::swap(contact.materialA, contact.materialB);
                std::swap(pointA, pointB);
                normal = -normal;
            }
            contact.bodyA = bodyA ? bodyA->handle : KitBody{};
            contact.bodyB = bodyB ? bodyB->handle : KitBody{};
            contact.pointA = Kit(pointA);
            contact.pointB = Kit(pointB);
            contact.normal = Kit(normal);
            // A's point velocity minus B's, each taken at its own contact point; the level adds
            // zero.
            contact.relativeVelocity = Kit(PointVelocity(objectA, pointA) - PointVelocity(objectB, pointB));
            kit->contactCallback(contact);
        }
    }
    // The library's own solve follows in every case.
    btDiscreteDynamicsWorld::solveConstraints(info);
}

KitWorld* KitCreateWorld(const KitVec3& gravity)
{
    // The library world is built on the KitWorld's own configuration, dispatcher, broadphase and
    // solver, so those must outlive it.
    auto world = std::make_unique<KitWorld>();
    world->world = std::make_unique<KitDynamicsWorld>(&world->dispatcher, &world->broadphase, &world->solver,
                                                      &world->configuration);
    world->world->kit = world.get();
    world->world->setGravity(Bt(gravity));
    // PreTick runs before each internal step.
    world->world->setInternalTickCallback(PreTick, world.get(), true);
    world->materials.assign(2, {0.2f, 0.0f});
    // The combine callbacks are process-wide library globals, set again by every world made.
    gCalculateCombinedFrictionCallback = CombineFriction;
    gCalculateCombinedRestitutionCallback = CombineRestitution;
    // The caller owns the world and gives it back with KitDestroyWorld.
    return world.release();
}

void KitDestroyWorld(KitWorld* world)
{
    if (!world)
        return;
    // Deleting each body also frees its slot, so its handles stop working.
    for (Body* body : world->bodies)
        DeleteBody(body);
    world->bodies.clear();
    // The level object comes out before the library world goes, and the library world goes before
    // the mesh and shapes it used.
    if (world->level)
        world->world->removeCollisionObject(world->level.get());
    world->world.reset();
    delete world;
}

void KitSetMaterial(KitWorld* world, int32_t index, float friction, float restitution)
{
    // Negative indices and those past 255 are ignored.
    if (!world || index < 0 || index > 255)
        return;
    if (world->materials.size() <= static_cast<size_t>(index))
        world->materials.resize(static_cast<size_t>(index) + 1, {0.2f, 0.0f});
    world->materials[static_cast<size_t>(index)] = {friction, restitution};
    // Bodies still without a material count as material 0, as in the lookups; the level always
    // uses material 0.
    for (Body* body : world->bodies)
        if (std::max(body->material, 0) == index) {
            body->body->setFriction(friction);
            body->body->setRestitution(restitution);
        }
    if (world->level && index == 0) {
        world->level->setFriction(friction);
        world->level->setRestitution(restitution);
    }
}

void KitSetContactCallback(KitWorld* world, KitContactCallback callback)
{
    if (world)
        world->contactCallback = std::move(callback);
}

void KitSetTerrainQuery(KitWorld* world, KitTerrainQuery query)
{
    if (world)
        world->terrainQuery = std::move(query);
}

void KitSetLevelMesh(KitWorld* world, const void* vertices, int32_t vertexCount, int32_t vertexStride,
                     const int32_t* triangles, int32_t triangleCount)
{
    if (!world)
        return;
    // The version changes even when the mesh is only removed.
    ++world->levelVersion;
    if (world->level) {
        world->world->removeCollisionObject(world->level.get());
        world->level.reset();
        world->levelShape.reset();
        world->levelArray.reset();
    }
    // Missing or empty input leaves the world with no level.
    if (!vertices || !triangles || vertexCount <= 0 || triangleCount <= 0)
        return;
    btIndexedMesh mesh;
    mesh.m_numTriangles = triangleCount;
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(triangles);
    // Each triangle is three consecutive 32-bit indices, and each vertex is three floats at the
    // start of its stride.
    mesh.m_triangleIndexStride = 3 * sizeof(int32_t);
    mesh.m_numVertices = vertexCount;
    mesh.m_vertexBase = static_cast<const unsigned char*>(vertices);
    mesh.m_vertexStride = vertexStride;
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    world->levelArray = std::make_unique<btTriangleIndexVertexArray>();
    world->levelArray->addIndexedMesh(mesh, PHY_INTEGER);
    // The box of the triangles' corners, found in one pass: without it the shape finds the same box with six
    // passes over every triangle before its tree is built.
    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
    const auto* base = static_cast<const unsigned char*>(vertices);
    // Every index is visited, so each used vertex widens the box; vertices that no triangle uses
    // do not count.
    for (int32_t n = 0; n < 3 * triangleCount; ++n) {
        const auto* v = reinterpret_cast<const float*>(base + static_cast<ptrdiff_t>(triangles[n]) * vertexStride);
        const btVector3 p(v[0], v[1], v[2]);
        low.setMin(p);
        high.setMax(p);
    }
    world->levelArray->setPremadeAabb(low, high);
    world->levelShape = std::make_unique<btBvhTriangleMeshShape>(world->levelArray.get(), true);
    world->level = std::make_unique<btCollisionObject>();
    world->level->setCollisionShape(world->levelShape.get());
    world->level->setUserPointer(nullptr);
    const auto [friction, restitution] = Material(*world, 0);
    world->level->setFriction(friction);
    world->level->setRestitution(restitution);
    // The level meets bodies only.
    world->world->addCollisionObject(world->level.get(), kLevelGroup, kBodyGroup);
}

void KitAdvance(KitWorld* world, float timeStep, bool queryTerrain)
{
    // Null worlds are ignored, and so are steps that are zero, negative or NaN.
    if (!world || !(timeStep > 0))
        return;
    world->queryTerrain = queryTerrain;
    // With no substeps the library takes one step of exactly timeStep, so the pre-tick and the
    // contact reports run once.
    world->world->stepSimulation(timeStep, 0);
    // The terrain query is back on for the next call, whatever this one asked.
    world->queryTerrain = true;
}

KitBody KitCreateRigidBody(KitWorld* world) { return CreateBody(world, false); }

KitBody KitCreateAnimatedBody(KitWorld* world) { return CreateBody(world, true); }

void KitFreeBody(KitBody handle)
{
    Body* body = Find(handle);
    if (!body)
        return;
    auto& bodies = body->world->bodies;
    // The pointer leaves the world's list before the body is deleted; a handle that no longer
    // matches fails Find and returns above.
    bodies.erase(std::find(bodies.begin(), bodies.end(), body));
    DeleteBody(body);
}

bool KitBodyExists(KitBody body) { return Find(body) != nullptr; }

namespace {

void AddChild(Body& body, std::unique_ptr<btCollisionShape> shape, const KitVec3& position, const KitQuat& rotation,
              int32_t material)
{
    // A near-zero or non-finite rotation becomes the identity and a non-finite position the
    // origin; the child is placed in the body's frame.
    btQuaternion q(rotation.x, rotation.y, rotation.z, rotation.w);
    if (q.length2() < 1e-12f || !Finite(rotation))
        q = btQuaternion::getIdentity();
    btTransform local(q.normalized(), Finite(position) ? Bt(position) : btVector3(0, 0, 0));
    body.shape->addChildShape(local, shape.get());
    body.children.push_back(std::move(shape));
    // The first child's material becomes the body's; later children's materials are not used.
    if (body.material < 0) {
        body.material = material;
        const auto [friction, restitution] = Material(*body.world, material);
        body.body->setFriction(friction);
        body.body->setRestitution(restitution);
    }
}

} // namespace

// size is the full extents, and the box takes half extents, so (2, 4, 6) becomes (1, 2, 3).
void KitAddBox(KitBody handle, const KitVec3& size, const KitVec3& position, const KitQuat& rotation,
               int32_t material)
{
    if (Body* body = Find(handle))
        AddChild(*body, std::make_unique<btBoxShape>(Bt(size) * 0.5f), position, rotation, material);
}

void KitAddCylinder(KitBody handle, float diameter, float height, const KitVec3& position, const KitQuat& rotation,
                    int32_t material)
{
    if (Body* body = Find(handle))
        AddChild(*body, std::make_unique<btCapsuleShape>(diameter * 0.5f, height), position, rotation, material);
}

// Needed after children are added: the compound's box is recomputed, and so is the broadphase
// entry of a body in the world.
void KitUpdateBoundingInfo(KitBody handle)
{
    Body* body = Find(handle);
    if (!body)
        return;
    body->shape->recalculateLocalAabb();
    if (body->inWorld)
        body->world->world->updateSingleAabb(body->body.get());
}

void KitGetBounds(KitBody handle, KitVec3& boxMin, KitVec3& boxMax)
{
    // An unknown handle gives a zero box.
    boxMin = boxMax = {};
    if (Body* body = Find(handle)) {
        btVector3 lo, hi;
        body->shape->getAabb(body->body->getWorldTransform(), lo, hi);
        boxMin = Kit(lo);
        boxMax = Kit(hi);
    }
}

namespace {

// The library files a body by its mass when it joins the world, so a change of mass re-adds it.
void ApplyMass(Body& body)
{
    // A body that was out of the world stays out; only one that was in is added back.
    const bool wasIn = body.inWorld;
    RemoveFromWorld(body);
    if (body.animated) {
        // Animated bodies keep zero mass whatever was set.
        body.body->setMassProps(0, btVector3(0, 0, 0));
    } else {
        // A mass of zero or less goes in as zero, with the stored inertia.
        body.body->setMassProps(body.mass > 0 ? body.mass : 0, body.inertia);
        body.body->updateInertiaTensor();
    }
    if (wasIn)
        AddToWorld(body);
}

} // namespace

void KitSetMass(KitBody handle, float mass)
{
    if (Body* body = Find(handle)) {
        // A non-finite mass is stored as 0.
        body->mass = std::isfinite(mass) ? mass : 0;
        ApplyMass(*body);
    }
}

void KitSetInertiaTensor(KitBody handle, const KitVec3& diagonal)
{
    if (Body* body = Find(handle)) {
        body->inertia = Finite(diagonal) ? Bt(diagonal) : btVector3(0, 0, 0);
        ApplyMass(*body);
    }
}

void KitSetDamping(KitBody handle, float linear, float angular)
{
    if (Body* body = Find(handle)) {
        body->linearDamping = std::isfinite(linear) ? linear : 0;
        body->angularDamping = std::isfinite(angular) ? angular : 0;
        // Converted with the step length last seen, or with the default before the first step.
        ApplyDamping(*body, body->world->dampingStep);
    }
}

void KitSetPosition(KitBody handle, const KitVec3& position)
{
    Body* body = Find(handle);
    if (!body || !Accept(*body, position, "position"))
        return;
    btTransform transform = body->body->getWorldTransform();
    transform.setOrigin(Bt(position));
    body->body->setWorldTransform(transform);
    // The interpolation pose is set too, so it agrees with the new pose.
    body->body->setInterpolationWorldTransform(transform);
}

void KitSetRotation(KitBody handle, const KitQuat& rotation)
{
    Body* body = Find(handle);
    if (!body || !Accept(*body, rotation, "rotation"))
        return;
    btQuaternion q(rotation.x, rotation.y, rotation.z, rotation.w);
    // A near-zero quaternion is ignored rather than normalized.
    if (q.length2() < 1e-12f)
        return;
    btTransform transform = body->body->getWorldTransform();
    transform.setRotation(q.normalized());
    body->body->setWorldTransform(transform);
    body->body->setInterpolationWorldTransform(transform);
    // The world inertia depends on the rotation, so it is recomputed.
    body->body->updateInertiaTensor();
}

KitVec3 KitGetPosition(KitBody handle)
{
    Body* body = Find(handle);
    return body ? Kit(body->body->getWorldTransform().getOrigin()) : KitVec3{};
}

KitQuat KitGetRotation(KitBody handle)
{
    Body* body = Find(handle);
    if (!body)
        return {};
    const btQuaternion q = body->body->getWorldTransform().getRotation();
    return {q.x(), q.y(), q.z(), q.w()};
}

void KitGetTransform(KitBody handle, float matrix[4][4])
{
    // Starts as the identity, which is what an unknown handle yields.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r == c ? 1.0f : 0.0f;
    Body* body = Find(handle);
    if (!body)
        return;
    const btTransform& transform = body->body->getWorldTransform();
    const btMatrix3x3& basis = transform.getBasis();
    // Row i holds the body's local axis i in world coordinates and row 3 the position, a layout
    // for row vectors multiplied on the left.
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c)
            matrix[axis][c] = basis[c][axis];
    const btVector3& origin = transform.getOrigin();
    matrix[3][0] = origin.x();
    matrix[3][1] = origin.y();
    matrix[3][2] = origin.z();
}

void KitSetVelocity(KitBody handle, const KitVec3& velocity)
{
    if (Body* body = Find(handle); body && Accept(*body, velocity, "velocity"))
        body->body->setLinearVelocity(Bt(velocity));
}

KitVec3 KitGetVelocity(KitBody handle)
{
    Body* body = Find(handle);
    return body ? Kit(body->body->getLinearVelocity()) : KitVec3{};
}

void KitSetAngularVelocity(KitBody handle, const KitVec3& angularVelocity)
{
    if (Body* body = Find(handle); body && Accept(*body, angularVelocity, "angular velocity"))
        body->body->setAngularVelocity(Bt(angularVelocity));
}

KitVec3 KitGetAngularVelocity(KitBody handle)
{
    Body* body = Find(handle);
    return body ? Kit(body->body->getAngularVelocity()) : KitVec3{};
}

void KitSetAngularMomentum(KitBody handle, const KitVec3& momentum)
{
    Body* body = Find(handle);
    if (!body || !Accept(*body, momentum, "angular momentum"))
        return;
    // The world inverse inertia is refreshed first so it matches the current rotation; the angular
    // velocity is then that inverse times the momentum.
    body->body->updateInertiaTensor();
    body->body->setAngularVelocity(body->body->getInvInertiaTensorWorld() * Bt(momentum));
}

KitVec3 KitGetVelocityAtPoint(KitBody handle, const KitVec3& offset)
{
    Body* body = Find(handle);
    // The offset is from the centre of mass, in world orientation.
    return body ? Kit(body->body->getVelocityInLocalPoint(Bt(offset))) : KitVec3{};
}

void KitApplyImpulse(KitBody handle, const KitVec3& impulse, const KitVec3& worldPoint)
{
    Body* body = Find(handle);
    if (!body || !Accept(*body, impulse, "impulse") || !Accept(*body, worldPoint, "impulse point"))
        return;
    // The point is taken relative to the body's origin.
    body->body->applyImpulse(Bt(impulse), Bt(worldPoint) - body->body->getWorldTransform().getOrigin());
}

void KitSetForce(KitBody handle, const KitVec3& force)
{
    if (Body* body = Find(handle); body && Accept(*body, force, "force"))
        body->force = Bt(force);
}

void KitSetTorque(KitBody handle, const KitVec3& torque)
{
    if (Body* body = Find(handle); body && Accept(*body, torque, "torque"))
        body->torque = Bt(torque);
}

void KitSetActive(KitBody handle, bool active)
{
    Body* body = Find(handle);
    // Turning a body off takes it out of the world and keeps its stored state; turning it on puts
    // it back.
    if (!body || body->active == active)
        return;
    // active must be set before AddToWorld, which skips inactive bodies.
    body->active = active;
    if (active)
        AddToWorld(*body);
    else
        RemoveFromWorld(*body);
}

bool KitIsActive(KitBody handle)
{
    Body* body = Find(handle);
    return body && body->active;
}

void KitSetUserData(KitBody handle, void* data)
{
    if (Body* body = Find(handle))
        body->userData = data;
}

void* KitGetUserData(KitBody handle)
{
    Body* body = Find(handle);
    return body ? body->userData : nullptr;
}

int32_t KitAddSensor(KitBody handle, const KitVec3& origin, const KitVec3& line)
{
    Body* body = Find(handle);
    if (!body || !Finite(origin) || !Finite(line))
        return -1;
    const btVector3 from = Bt(origin), along = Bt(line);
    // The end and the length are computed once here. A sensor's index is its place in the list,
    // and no sensor is ever removed.
    body->sensors.push_back({from, along, {}, from + along, along.length()});
    return static_cast<int32_t>(body->sensors.size()) - 1;
}

KitSensorHit KitGetSensor(KitBody handle, int32_t index)
{
    Body* body = Find(handle);
    if (!body || index < 0 || static_cast<size_t>(index) >= body->sensors.size())
        return {};
    // The hit from the latest cast: zero before the first cast or when nothing was hit.
    return body->sensors[static_cast<size_t>(index)].hit;
}

void KitSetController(KitBody handle, PhysicsStepHook* hook)
{
    // The hook is called from every pre-tick while it is set; null turns it off.
    if (Body* body = Find(handle))
        body->controller = hook;
}
