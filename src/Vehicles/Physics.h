#pragma once
// CPPhysics: the task that owns a race's rigid-body world. It advances the simulator in fixed steps of 1/150 s at
// one and a half times the game's pace, hands the bodies' poses back to their game objects every pass, retires
// bodies with a delay of two passes, and keeps the level's collision mesh with its grid for ground heights and
// terrain queries. One instance exists for the program's life (GetPhysics()); each race makes a new simulator.

#include "Base/ScopedRegistration.h"
#include "Core/Math.h"
#include "Core/Object.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Scene/PhysicData.h"
#include "Vehicles/LevelCollision.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class CPCar;
class CPGameObject;
class CPRenderObject;

class CPPhysics : public IPRunnable, public PhysicsWorldLink {
public:
    static constexpr float kStep = 1.0f / 150.0f;
    /// At most this much frame time is simulated in one pass (before the factor of 1.5).
    static constexpr float kMaxFrameTime = 0.05f;

    /// Stores itself as the singleton.
    CPPhysics();
    /// Cleans up and clears the singleton.
    ~CPPhysics() override;
    CPPhysics(const CPPhysics&) = delete;
    CPPhysics& operator=(const CPPhysics&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPPhysics"; }
    int32_t TaskKind() const override { return 1; }
    /// Steps the simulator, frees retired bodies whose time has come and synchronises the active objects.
    void Update() override;
    /// Cleanup, then the task is killed.
    void Stop() override;

    /// Builds the level's collision mesh and grid from its mesh render object (placed by its owner's matrix).
    bool BuildLevelCollisionMesh(const CountedPtr<CPRenderObject>& level);
    /// Creates the simulator with the level mesh built before, the friction settings and the callbacks.
    void InitSimulator();
    /// Destroys the simulator (and every body) and frees the level data.
    void Cleanup();

    /// Creates the bodies of an object's physics data at its pose; the body gets the object as its user data.
    void AddObject(const CountedPtr<CPGameObject>& object, bool active, int32_t material);
    void CreateBodies(CPPhysicData& physics, const Vector3& position, const Quaternion& rotation, bool active,
                      int32_t material);
    /// The object's pose follows its rigid body from now on.
    void AddActive(const CountedPtr<CPGameObject>& object);
    /// The object leaves the active set and its body the simulation.
    void RemoveObject(const CountedPtr<CPGameObject>& object);
    void RetireBody(CPPhysicData& physics) override;
    void ForgetData(CPPhysicData& physics) override;
    /// Copies every active object's rigid-body pose to the object.
    void SyncObjects();

    /// Makes the racer's car (replacing one made before), sets it up and, with sounds, loads its engine, skid and
    /// boost sounds. The world alone owns cars: it deletes one when its racer gets another, when its racer's
    /// physics data goes, and at Cleanup, each time taking the car back from a racer still holding it.
    void CreateCar(const CountedPtr<CPGameObject>& racer, bool withSounds);
    /// Hands the racer's car the throttle and steering; nothing for a racer without a car.
    void SetCarInput(const CountedPtr<CPGameObject>& racer, float throttle, float steering);

    /// The z of the level vertex nearest to the point in its grid cell; 0 over an empty cell or without a grid.
    float GetGroundHeight(const Vector3& point) const;
    /// The kit's question at the last step of each pass: which level triangles lie near this body's box.
    void TerrainQueryCallback(KitBody body, const Vector3& boxMin, const Vector3& boxMax);

    KitWorld* GetWorld() const { return m_world; }
    float GetLeftover() const { return m_leftover; }
    float GetParkHeight() const { return m_parkHeight; }
    size_t GetRetireCount() const { return m_retireList.size(); }
    bool IsInActiveSet(const CPGameObject* object) const;
    size_t GetActiveCount() const { return m_activeSet.size(); }
    const LevelCollisionMesh& GetLevelMesh() const { return m_level; }

private:
    struct RetireEntry {
        KitBody rigid;
        KitBody animated;
        int32_t countdown = 2;
    };

    float m_parkHeight = -1000.0f;
    std::vector<RetireEntry> m_retireList;
    std::unordered_set<CPGameObject*> m_activeSet;
    KitWorld* m_world = nullptr;
    float m_leftover = 0;
    LevelCollisionMesh m_level;
    int32_t m_rigidCount = 0;    ///< bodies made by this simulator, against its size limits
    int32_t m_animatedCount = 0;
    bool m_limitReported = false;
    std::vector<std::unique_ptr<CPCar>> m_cars;

    /// Deletes the cars made for `racer`, or every car for null.
    void DeleteCars(const CPGameObject* racer);
    ScopedRegistration<CPPhysics> m_registration; ///< last: set after the other members, cleared before
};

/// The physics world, or null when none exists.
CPPhysics* GetPhysics();
