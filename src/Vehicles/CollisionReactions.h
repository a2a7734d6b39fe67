#pragma once
// What the physics world's contacts do to the game: a car against the level or another car is dented, throws
// sparks and, for the player's car, slams. One instance lives for the whole program, as its burst timer does;
// collisions never change a racer's health (hits are the weapons' affair).

#include "Core/Math.h"
#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>

class CPGameObject;

class CollisionReactions {
public:
    virtual ~CollisionReactions() = default;

    /// One contact report of the simulator (body A the car, B the level or the other car).
    void PhysicsCollisionCallback(const KitContact& contact);

    float BurstTimer() const { return m_burstTimer; }
    void SetBurstTimer(float seconds) { m_burstTimer = seconds; }

protected:
    /// Dents the racer's mesh body (nothing when its render part is no mesh render object).
    virtual void Dent(CPGameObject& racer, const Vector3& point, const Vector3& direction, float impact);
    /// The racer's velocity in world space; standing still for a body that is no racer.
    virtual Vector3 RacerVelocity(CPGameObject& racer);

private:
    int32_t m_lastFrame = 0;
    float m_burstTimer = 0;
};

/// The program's reactions.
CollisionReactions& GetCollisionReactions();

/// Throws up to `count` "iskra" sparks at `position`, within the frame's spark budget of 40; nothing without a
/// particle manager.
void SpawnSparks(const Vector3& position, const Vector3& velocity, int32_t count);
