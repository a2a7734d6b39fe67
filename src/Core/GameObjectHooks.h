#pragma once
// The parts of a game object whose classes belong to later subsystems (render objects, keyframe tracks, particle
// systems, physics data, enemy controllers) are reached through one table of hooks that each subsystem fills
// when it exists. While an entry is empty, a copy makes no part (logged once) and every other call does nothing.

#include "Core/Math.h"
#include "Core/Object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CPGameObject;
class CPMaterial;      // the renderer's shared drawing material
class CPCar;           // a racer's driving model
class CPPhysicData;    // the physics part of a game object
class EnemyController; // the controller of an enemy on foot

/// What a game object's render part is; any other value behaves as a group.
enum class GameObjectKind : int32_t {
    Mesh = 0,
    Animated = 1,
    Light = 2,
    Sprite = 3,
    ParticleSystem = 4, ///< the part is a particle-system task instead of a render object
    Group = 5,          ///< no part: a node that only holds children
};

/// A counted reference to a part whose class is only declared here. It is built where the class is complete
/// (the conversion to the engine-object base happens there) and releases through that base.
template <class T>
class PartPtr {
public:
    PartPtr() = default;
    PartPtr(std::nullptr_t) {}
    template <class U>
    PartPtr(U* part) : m_base(part), m_part(part) {}

    T* Get() const { return m_part; }
    T* operator->() const { return m_part; }
    IPObject* Object() const { return m_base.Get(); } ///< the same object as its engine-object base
    explicit operator bool() const { return m_part != nullptr; }
    bool operator==(const PartPtr& other) const { return m_part == other.m_part; }

private:
    CountedPtr<IPObject> m_base;
    T* m_part = nullptr;
};

/// An animation request as the script functions build it and the game object passes it down its tree.
struct AnimationRequest {
    std::string name;
    float speed = 1.0f;
    int32_t loopCount = 0;              ///< 0: loop for ever
    CountedPtr<IPRunnable> listener;    ///< the script that receives the animation's events
    int32_t reportFrame = -1;           ///< -1: none
    float startOffset = 0.0f;           ///< seconds added to the current total time
};

struct GameObjectHooks {
    /// A new render part of kind 0-3 copied from `source` and already owned by `owner`; null when it cannot be made.
    std::function<IPObject*(IPObject& source, GameObjectKind kind, CPGameObject& owner)> copyRenderPart;
    /// Hands a mesh object's world matrix to its render part after each transform update.
    std::function<void(IPObject& meshPart, const Matrix& world)> setMeshWorldMatrix;
    /// Makes a mesh or animated part wear a material.
    std::function<void(IPObject& part, GameObjectKind kind, const PartPtr<CPMaterial>& material)> setPartMaterial;
    /// Starts (or keeps) an animation on an animated part.
    std::function<void(IPObject& animatedPart, const AnimationRequest& request, bool restart)> playAnimation;

    /// Sets the game object a particle-system task is attached to (null detaches it).
    std::function<void(IPRunnable& particleSystem, CPGameObject* object)> attachParticleSystem;
    /// The flames table's prototype at `index`; null when the index lies outside the table.
    std::function<IPRunnable*(int32_t index)> flamePrototype;

    /// A new keyframe track copied from `source` (keys and loop flag) whose target is `target`.
    std::function<IPRunnable*(IPRunnable& source, CPGameObject& target)> copyTrack;
    std::function<void(IPRunnable& track, bool loop)> setTrackLoop;

    /// New physics data for `owner` with the source's body parameters and a copy of its geometry records.
    std::function<PartPtr<CPPhysicData>(CPPhysicData& source, CPGameObject& owner)> copyPhysics;
    /// Moves or turns the physics body (animated body first, else rigid body; nothing without a body).
    std::function<void(CPPhysicData& physics, const Vector3& position)> movePhysicsBody;
    std::function<void(CPPhysicData& physics, const Quaternion& rotation)> turnPhysicsBody;

    /// The enemy controller's reactions: report frame reached, play-once animation ended, hit taken.
    std::function<void(EnemyController& enemy)> enemyAttackStep;
    std::function<void(EnemyController& enemy)> enemyAnimationEnd;
    std::function<void(EnemyController& enemy, const Vector3& point, const Vector3& direction, float amount,
                       bool noEffect, bool oilOnly)>
        enemyTakeDamage;
};

/// The process's hook table; subsystems assign their entries at start-up (tests assign recording fakes).
GameObjectHooks& GetGameObjectHooks();
