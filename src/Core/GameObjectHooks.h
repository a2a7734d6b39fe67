#pragma once
// What a game object reaches in later subsystems that is not an operation of the part itself (those are the
// virtual calls of IPGamePart, GamePart.h): particle-system tasks, the flames table, physics bodies and enemy
// controllers. Each subsystem assigns its own entries in its installer, called once from the application's
// service table (src/App/GameServices.cpp); tests assign fakes. While an entry is empty its call does nothing.
//
// Who fills what:
//   attachParticleSystem, movePhysicsBody, turnPhysicsBody   InstallSceneServices (Scene/SceneServices.h)
//   flamePrototype                                          InstallParticles (Scene/EmittingParticleSystem.h)
//   enemyAttackStep, enemyAnimationEnd, enemyTakeDamage      InstallLevel (Level/LevelInstall.h)

#include "Core/GamePart.h"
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

struct GameObjectHooks {
    /// Sets the game object a particle-system task is attached to (null detaches it).
    std::function<void(IPRunnable& particleSystem, CPGameObject* object)> attachParticleSystem;
    /// The flames table's prototype at `index`; null when the index lies outside the table.
    std::function<IPRunnable*(int32_t index)> flamePrototype;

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

/// The process's hook table.
GameObjectHooks& GetGameObjectHooks();
