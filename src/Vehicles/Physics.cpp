/*
 * Runs one race's rigid-body simulator and links it to the game objects. Update advances the kit
 * in fixed steps and frees retired bodies after a countdown. SyncObjects then copies rigid-body
 * poses to the active objects. Bodies are created from each object's geometry records and carry
 * that object as user data, so the terrain query callback can find the object's candidate buffer.
 * The level mesh is built here and handed to the kit by pointer, so the kit is detached before
 * those arrays are rebuilt or freed. Cars are owned only by m_cars, and every deletion path goes
 * through DeleteCars.
 */
#include "Vehicles/Physics.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Core/Timer.h"
#include "Scene/KitVectors.h"
#include "Scene/RenderObject.h"
#include "Vehicles/Car.h"
#include "Vehicles/CollisionReactions.h"

#include <algorithm>
#include <cmath>

namespace {

CPPhysics* g_physics = nullptr;

// A setting that would make friction or bounce meaningless is replaced by its default.
float Setting(float value, float fallback, const char* name)
{
    // Rejects NaN, infinities and negatives: a friction of -0.1 becomes 0.2, and a NaN restitution
    // becomes 0.
    if (std::isfinite(value) && value >= 0)
        return value;
    LogError("CPPhysics: the setting %s (%g) is not usable; %g is used", name, static_cast<double>(value),
             static_cast<double>(fallback));
    return fallback;
}

// Zero, negative and non-finite sizes all fail, so no degenerate shape reaches the kit.
bool UsableSize(float size) { return std::isfinite(size) && size > 0; }

// The simulator's size limits; the library has none, so passing one is only reported.
constexpr int32_t kRigidBodyLimit = 500;
constexpr int32_t kAnimatedBodyLimit = 1000;

} // namespace

CPPhysics* GetPhysics() { return g_physics; }

// The registration stores this in g_physics, so GetPhysics answers as soon as construction ends.
CPPhysics::CPPhysics() : m_registration(&g_physics, this, "CPPhysics")
{
    m_activeSet.reserve(100);
}

CPPhysics::~CPPhysics()
{
    Cleanup();
}

void CPPhysics::Stop()
{
    // Cleanup runs before the base Stop, so the bodies and cars are gone before the task is
    // killed.
    Cleanup();
    IPRunnable::Stop();
}

bool CPPhysics::BuildLevelCollisionMesh(const CountedPtr<CPRenderObject>& level)
{
    // The simulator reads the arrays that are about to be rebuilt.
    if (m_world)
        KitSetLevelMesh(m_world, nullptr, 0, 0, nullptr, 0);
    // On every path below the old grid is gone, so a failed build leaves no ground: GroundHeight
    // gives 0 and the kit keeps the null mesh set above.
    m_level.Clear();
    if (!level) {
        LogError("CPPhysics: no level render object; there is no ground");
        return false;
    }
    std::vector<Vector3> positions;
    positions.reserve(level->LocalVertices().size());
    for (const MeshVertex& v : level->LocalVertices())
        positions.push_back(v.position);
    // Without an owner the local positions are taken as world positions.
    const Matrix world = level->GetOwner() ? level->GetOwner()->GetWorldMatrix() : MatrixIdentity();
    const bool built = m_level.Build(positions, level->Indices(), world);
    // The kit keeps pointers into m_level's arrays: 16-byte vertex stride, and one triangle per
    // three valid indices.
    if (built && m_world)
        KitSetLevelMesh(m_world, m_level.Vertices().data(), static_cast<int32_t>(m_level.Vertices().size()),
                        sizeof(LevelVertex), m_level.ValidIndices().data(),
                        static_cast<int32_t>(m_level.ValidIndices().size() / 3));
    return built;
}

void CPPhysics::InitSimulator()
{
    // Destroying the world frees every body, so the active set and the retire list would otherwise
    // name bodies that no longer exist.
    if (m_world) {
        LogError("CPPhysics: a new simulator replaces the running one and its bodies");
        KitDestroyWorld(m_world);
        m_activeSet.clear();
        m_retireList.clear();
    }
    // Gravity is along -z, the same up axis that GroundHeight answers in.
    m_world = KitCreateWorld({0, 0, -9.8f});
    // The counters and the single limit report start over with each simulator.
    m_rigidCount = m_animatedCount = 0;
    m_limitReported = false;
    const float friction = Setting(Config::friction, 0.2f, "friction");
    const float restitution = Setting(Config::restitution, 0.0f, "restitution");
    // Materials 1 and 0 get the same friction and bounce.
    KitSetMaterial(m_world, 1, friction, restitution);
    KitSetMaterial(m_world, 0, friction, restitution);
    KitSetContactCallback(m_world, [](const KitContact& contact) {
        GetCollisionReactions().PhysicsCollisionCallback(contact);
    });
    // Captures this; Cleanup destroys the world before this object can go, so the callback never
    // outlives it.
    KitSetTerrainQuery(m_world, [this](KitBody body, const KitVec3& boxMin, const KitVec3& boxMax) {
        TerrainQueryCallback(body, FromKit(boxMin), FromKit(boxMax));
    });
    // A mesh built before the simulator existed is attached here; one built afterwards is attached
    // by BuildLevelCollisionMesh.
    if (!m_level.Empty())
        KitSetLevelMesh(m_world, m_level.Vertices().data(), static_cast<int32_t>(m_level.Vertices().size()),
                        sizeof(LevelVertex), m_level.ValidIndices().data(),
                        static_cast<int32_t>(m_level.ValidIndices().size() / 3));
    SetPhysicsWorldLink(this);
}

void CPPhysics::Cleanup()
{
    // Cars are deleted while the world they were set up in still exists.
    DeleteCars(nullptr);
    if (m_world) {
        KitDestroyWorld(m_world);
        m_world = nullptr;
        m_activeSet.clear();
        m_retireList.clear();
    }
    // Cleared only after the world is destroyed, so the kit never holds pointers to freed vertex
    // arrays.
    m_level.Clear();
    if (GetPhysicsWorldLink() == this)
        SetPhysicsWorldLink(nullptr);
}

void CPPhysics::Update()
{
    // A NaN frame time would make the leftover NaN for good.
    float frameTime = g_frameTime;
    if (!std::isfinite(frameTime) || frameTime < 0)
        frameTime = 0;
    // The time is capped before scaling: at 0.02 s a pass simulates 0.03 s plus the leftover. With
    // no leftover that is 4 steps of 1/150 s, leaving about 0.0033 s for the next pass.
    float time = std::min(frameTime, kMaxFrameTime) * 1.5f + m_leftover;
    if (time <= 0)
        return;
    // The terrain query's answers are read only between passes (the ground decal, track recovery), so only the
    // last step of a pass asks it, with that step's box.
    while (time >= kStep) {
        const float next = time - kStep;
        // True only for the step whose remainder is below kStep, which is the final step of this
        // pass.
        KitAdvance(m_world, kStep, !(next >= kStep));
        time = next;
    }
    m_leftover = time;
    for (const auto& car : m_cars)
        car->PlaceWheels();

    for (auto entry = m_retireList.begin(); entry != m_retireList.end();) {
        // The countdown starts at 2 and goes 1, 0, -1, so a retired body survives two passes and
        // is freed during the third Update after RetireBody.
        if (--entry->countdown < 0) {
            KitFreeBody(entry->rigid ? entry->rigid : entry->animated);
            entry = m_retireList.erase(entry);
        } else {
            ++entry;
        }
    }
    // Runs after the steps, so objects receive this pass's final poses.
    SyncObjects();
}

void CPPhysics::SyncObjects()
{
    // Objects whose body was retired stay listed until they are removed; they have nothing to follow.
    for (CPGameObject* object : m_activeSet) {
        CPPhysicData* physics = object->GetPhysicData().Get();
        const KitBody body = physics ? physics->GetRigidBody() : KitBody{};
        if (!body)
            continue;
        const KitQuat q = KitGetRotation(body);
        object->SetPosition(FromKit(KitGetPosition(body)));
        // The kit's quaternion is copied component by component.
        object->SetRotation({q.x, q.y, q.z, q.w});
        object->UpdateTransform();
    }
}

void CPPhysics::AddObject(const CountedPtr<CPGameObject>& object, bool active, int32_t material)
{
    if (!object || !object->GetPhysicData())
        return;
    CPPhysicData& physics = *object->GetPhysicData().Get();
    CreateBodies(physics, object->GetPosition(), object->GetRotation(), active, material);
    const KitBody animated = physics.GetAnimatedBody();
    // The animated body takes precedence as the carrier of user data, and TerrainQueryCallback
    // reads it back as a CPGameObject.
    KitSetUserData(animated ? animated : physics.GetRigidBody(), object.Get());
}

void CPPhysics::CreateBodies(CPPhysicData& physics, const Vector3& position, const Quaternion& rotation, bool active,
                             int32_t material)
{
    if (!m_world) {
        LogError("CPPhysics: bodies are asked for before the simulator exists");
        return;
    }
    // A negative mass marks an animated body; every other mass makes a rigid one.
    const bool animated = physics.GetMass() < 0;
    const int32_t made = animated ? ++m_animatedCount : ++m_rigidCount;
    // Only the first overrun in a simulator is logged, whichever kind of body caused it. The body
    // is still created.
    if (made > (animated ? kAnimatedBodyLimit : kRigidBodyLimit) && !m_limitReported) {
        m_limitReported = true;
        LogError("CPPhysics: more than %d %s bodies in one race", animated ? kAnimatedBodyLimit : kRigidBodyLimit,
                 animated ? "animated" : "rigid");
    }
    const KitBody body = animated ? KitCreateAnimatedBody(m_world) : KitCreateRigidBody(m_world);
    if (animated)
        physics.SetAnimatedBody(body);
    else
        physics.SetRigidBody(body);
    for (const PhysicGeometry& record : physics.GetGeometries()) {
        // The kit's local rotation is the conjugate of the record's, which is how the collision boxes read it.
        const Quaternion local = QuaternionNormalize({-record.rotation.x, -record.rotation.y, -record.rotation.z,
                                                      record.rotation.w});
        // Kinds other than 0 (box) and 1 (cylinder) add no shape.
        if (record.kind == 0) {
            if (!UsableSize(record.size1) || !UsableSize(record.size2) || !UsableSize(record.size3)) {
                LogError("CPPhysics: a box of %s has an unusable size; it gets no shape",
                         physics.GetOwner() ? physics.GetOwner()->GetName().c_str() : "an object");
                continue;
            }
            // The kit receives the sizes in the order size1, size3, size2.
            KitAddBox(body, {record.size1, record.size3, record.size2}, ToKit(record.position), ToKit(local),
                      material);
        } else if (record.kind == 1) {
            if (!UsableSize(record.diameter) || !UsableSize(record.size2)) {
                LogError("CPPhysics: a cylinder of %s has an unusable size; it gets no shape",
                         physics.GetOwner() ? physics.GetOwner()->GetName().c_str() : "an object");
                continue;
            }
            KitAddCylinder(body, record.diameter, record.size2, ToKit(record.position), ToKit(local), material);
        }
    }
    // Called after every shape has been added, so the bounds cover all of them.
    KitUpdateBoundingInfo(body);
    // Only an animated body is placed at the given pose here. A rigid body only gets its active
    // state.
    if (animated) {
        KitSetPosition(body, ToKit(position));
        KitSetRotation(body, ToKit(QuaternionNormalize(rotation)));
    } else {
        physics.SetActive(active);
        KitSetActive(body, active);
    }
}

void CPPhysics::AddActive(const CountedPtr<CPGameObject>& object)
{
    if (!object || !object->GetPhysicData())
        return;
    m_activeSet.insert(object.Get());
    object->GetPhysicData()->SetActive(true);
}

void CPPhysics::RemoveObject(const CountedPtr<CPGameObject>& object)
{
    if (!object || !object->GetPhysicData())
        return;
    CPPhysicData& physics = *object->GetPhysicData().Get();
    m_activeSet.erase(object.Get());
    physics.SetActive(false);
    // The rigid body is preferred. The kit is told only when it still reports the body active,
    // since the data was just marked inactive.
    const KitBody body = physics.GetRigidBody() ? physics.GetRigidBody() : physics.GetAnimatedBody();
    if (body && KitIsActive(body) != physics.IsActive())
        KitSetActive(body, false);
}

void CPPhysics::RetireBody(CPPhysicData& physics)
{
    RetireEntry entry;
    KitBody body;
    // An object has one body or the other; an entry with no body is never queued.
    if ((body = physics.GetRigidBody())) {
        entry.rigid = body;
        physics.SetRigidBody({});
    } else if ((body = physics.GetAnimatedBody())) {
        entry.animated = body;
        physics.SetAnimatedBody({});
    }
    if (body) {
        m_retireList.push_back(entry);
        // Parking the body far below the level keeps it clear of the race until it is freed.
        KitSetPosition(body, {0, 0, m_parkHeight});
        KitSetActive(body, false);
    }
    // Each retired body waits at its own depth.
    m_parkHeight -= 500.0f;
    if (m_parkHeight < -100000.0f)
        m_parkHeight = -1000.0f;
}

void CPPhysics::ForgetData(CPPhysicData& physics)
{
    if (CPGameObject* owner = physics.GetOwner()) {
        m_activeSet.erase(owner);
        // A car drives its racer's body: it goes with that body, never outliving it.
        DeleteCars(owner);
    }
}

bool CPPhysics::IsInActiveSet(const CPGameObject* object) const
{
    // The set's keys are non-const pointers; the const_cast exists only to look one up.
    return m_activeSet.count(const_cast<CPGameObject*>(object)) != 0;
}

void CPPhysics::CreateCar(const CountedPtr<CPGameObject>& racer, bool withSounds)
{
    if (!racer)
        return;
    // Deleting first keeps at most one car per racer.
    DeleteCars(racer.Get());
    auto car = std::make_unique<CPCar>(racer.Get());
    // The racer is given its car before Setup runs.
    racer->SetCar(car.get());
    car->Setup(m_world, withSounds);
    car->SetHasSounds(withSounds);
    if (withSounds) {
        if (SoundSystem* sounds = GetSoundSystem()) {
            car->SetSounds(sounds->LoadSound("main.wav", false, true), sounds->LoadSound("vizg.wav", false, true),
                           sounds->LoadSound("nitro.wav", false, false));
            if (!car->GetEngineSound() || !car->GetSkidSound() || !car->GetBoostSound())
                LogError("CPPhysics: car %s: a sound of main.wav, vizg.wav, nitro.wav did not load; it stays silent",
                         racer->GetName().c_str());
        }
    }
    m_cars.push_back(std::move(car));
}

void CPPhysics::DeleteCars(const CPGameObject* racer)
{
    for (auto car = m_cars.begin(); car != m_cars.end();) {
        // A null racer matches every car.
        if (racer && (*car)->GetOwner() != racer) {
            ++car;
            continue;
        }
        // A racer that still holds its car lets go of it first. The racer may be on its way out (its body's
        // data going), or gone when its body's data outlived it.
        CPGameObject* owner = (*car)->GetOwner();
        // IsLiveObject is checked before the owner is touched, since the racer may already be
        // destroyed. The racer's pointer is cleared only if it still points at this car.
        if (owner && IsLiveObject(owner) && owner->GetCar().Get() == car->get())
            owner->SetCar(nullptr);
        // erase returns the following car, so the loop never steps past a removed element.
        car = m_cars.erase(car);
    }
}

void CPPhysics::SetCarInput(const CountedPtr<CPGameObject>& racer, float throttle, float steering)
{
    if (racer && racer->GetCar())
        racer->GetCar()->SetThrottle(throttle, steering);
}

float CPPhysics::GetGroundHeight(const Vector3& point) const { return m_level.GroundHeight(point); }

void CPPhysics::TerrainQueryCallback(KitBody body, const Vector3& boxMin, const Vector3& boxMax)
{
    auto* object = static_cast<CPGameObject*>(KitGetUserData(body));
    CPPhysicData* physics = object ? object->GetPhysicData().Get() : nullptr;
    if (!physics)
        return;
    // At racing speed a body crosses a cell in a score of steps; until then its list would come out the same.
    const LevelCollisionMesh::QueryCells cells = m_level.CellsFor(boxMin, boxMax);
    const std::array<int32_t, 6> source = {static_cast<int32_t>(cells.build), cells.iMin, cells.iMax, cells.jMin,
                                           cells.jMax, physics->m_candidateCount};
    // A build of 0 means there is no grid, so the query runs every time rather than reusing an
    // answer.
    if (cells.build != 0 && source == physics->m_candidateSource)
        return;
    physics->m_candidateCount = m_level.Query(cells, physics->m_candidates.data());
    physics->m_candidateSource = source;
    // The stored key ends with the count just written, so any later change to m_candidateCount
    // forces a fresh query.
    physics->m_candidateSource[5] = physics->m_candidateCount;
}
