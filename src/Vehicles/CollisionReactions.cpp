/*
 * Turns physics contact reports into damage and effects. Car-on-level contacts (materials 1 and 0)
 * dent the car, throw sparks back from its motion and slam for the player. Car-on-car contacts
 * (both 1) dent both cars, but their sparks and slam come in bursts spaced by a timer that
 * collects frame time once per frame. Spark counts are capped both per call and against the shared
 * g_sparkBudget.
 */
#include "Vehicles/CollisionReactions.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Core/Random.h"
#include "Core/Sound.h"
#include "Core/Timer.h"
#include "Scene/KitVectors.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Scene/RenderObject.h"
#include "Vehicles/RaceLevel.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>
#include <cmath>

namespace {

// The shared spark budget checked in SpawnSparks.
constexpr int32_t kSparksPerFrame = 40;
constexpr float kDegrees = kPi / 180.0f;

CPGameObject* ObjectOf(KitBody body) { return static_cast<CPGameObject*>(KitGetUserData(body)); }

// Spark counts come from products of settings and speeds; NaN or huge values must not reach the truncation.
int32_t SafeCount(float count)
{
    // Also turns NaN and negatives into 0.
    if (!(count > 0.0f))
        return 0;
    // Huge values stop at 40 before the truncation.
    return count >= static_cast<float>(kSparksPerFrame) ? kSparksPerFrame : static_cast<int32_t>(count);
}

// Only the player's car is heard; a slam still sounding is left to finish rather than cut and restarted.
void SlamIfPlayer(const CPGameObject* racer)
{
    const RaceLevel* level = GetRaceLevel();
    SoundSystem* sounds = GetSoundSystem();
    // Nothing is played without a level, a sound system, or when the racer is not the player's.
    if (!racer || !level || !sounds || level->GetPlayerRacer() != racer)
        return;
    const CountedPtr<CNSound> slam = sounds->GetSound("slam");
    if (slam && !slam->IsPlaying())
        slam->Play(0, 0);
}

} // namespace

CollisionReactions& GetCollisionReactions()
{
    // Built on first use and kept for the program's lifetime.
    static CollisionReactions reactions;
    return reactions;
}

void CollisionReactions::Dent(CPGameObject& racer, const Vector3& point, const Vector3& direction, float impact)
{
    // Nothing happens when the render part is not a CPRenderObject.
    if (auto* mesh = dynamic_cast<CPRenderObject*>(racer.GetRenderPart().Get()))
        mesh->ApplyDamage(point, direction, impact);
}

Vector3 CollisionReactions::RacerVelocity(CPGameObject& racer)
{
    // Sparks fly back from the way the car goes; a body that is no racer throws them straight up.
    if (const auto* car = dynamic_cast<const RacerObject*>(&racer)) {
        // Only x, y and z are returned; w is dropped.
        const Vector4 v = car->GetVelocity();
        return {v.x, v.y, v.z};
    }
    return {0, 0, 0};
}

void CollisionReactions::PhysicsCollisionCallback(const KitContact& contact)
{
    // The burst timer grows once per frame, however many contacts arrive in that frame.
    if (g_frameNumber != m_lastFrame) {
        m_lastFrame = g_frameNumber;
        m_burstTimer += g_frameTime;
    }
    const Vector3 pointA = FromKit(contact.pointA);
    const float speed = Vec3Length(FromKit(contact.relativeVelocity));
    if (contact.materialA == 1 && contact.materialB == 0) {
        CPGameObject* racer = ObjectOf(contact.bodyA);
        if (!racer)
            return;
        // A hit at speed 50 gives an impact of 0.4.
        const float impact = speed * 0.008f;
        // The dent points from the contact toward the car's position.
        Dent(*racer, pointA, Vec3Normalize(racer->GetPosition() - pointA), impact);
        const Vector3 v = RacerVelocity(*racer);
        // Backwards and level, lifted by 0.45 of the larger horizontal part: a velocity of (10, 0,
        // z) gives about (-0.91, 0, 0.41), then times 10.
        const Vector3 u = Vec3Normalize({-v.x, -v.y, 0.45f * std::max(std::fabs(v.x), std::fabs(v.y))});
        // With impact 0.4 and psystems 100, this makes 20 sparks.
        SpawnSparks(pointA, u * 10.0f, SafeCount(static_cast<float>(Config::psystems) * impact * 0.5f));
        SlamIfPlayer(racer);
    } else if (contact.materialA == 1 && contact.materialB == 1) {
        CPGameObject* racerA = ObjectOf(contact.bodyA);
        CPGameObject* racerB = ObjectOf(contact.bodyB);
        // Car against car dents ten times harder per unit of speed.
        const float impact = speed * 0.08f;
        const Vector3 pointB = FromKit(contact.pointB);
        if (racerA)
            Dent(*racerA, pointA, Vec3Normalize(racerA->GetPosition() - pointA), impact);
        if (racerB)
            Dent(*racerB, pointB, Vec3Normalize(racerB->GetPosition() - pointB), impact);
        // Sparks and the slam come at most once per 0.038 s of frame time collected.
        if (m_burstTimer > 0.038f) {
            auto speedOf = [](KitBody body) {
                const float squared = Vec3LengthSq(FromKit(KitGetVelocity(body)));
                return squared < 0.000001f ? 0.0f : std::sqrt(squared);
            };
            // On a speed tie, body B counts as the faster one.
            const bool aFaster = speedOf(contact.bodyA) > speedOf(contact.bodyB);
            const KitBody faster = aFaster ? contact.bodyA : contact.bodyB;
            const Vector3 u = Vec3Normalize(FromKit(KitGetVelocity(faster)));
            SpawnSparks(pointA, {-2 * u.x, -2 * u.y, 2 * (u.z + 1)}, SafeCount(static_cast<float>(Config::psystems)));
            SlamIfPlayer(aFaster ? racerA : racerB);
            m_burstTimer = 0;
        }
    }
}

// Each spark gets a random size, a random share of velocity as acceleration plus gravity, and a
// random horizontal spread.
void SpawnSparks(const Vector3& position, const Vector3& velocity, int32_t count)
{
    CPParticlesManager* particles = GetParticlesManager();
    if (!particles)
        return;
    // When the budget is already past 40, count becomes negative and the loop adds nothing.
    if (g_sparkBudget + count > kSparksPerFrame)
        count = kSparksPerFrame - g_sparkBudget;
    for (int32_t n = 0; n < count; ++n) {
        ++g_sparkBudget;
        ParticleSpawn spark;
        spark.typeName = "iskra";
        spark.position = position;
        const float r = RandomFraction();
        const float r1 = RandomFraction();
        // a is a horizontal angle from 0 to 359°, and b is a tilt from 0 to 44°.
        const float a = static_cast<float>(RandomInt() % 360) * kDegrees;
        const float b = static_cast<float>(RandomInt() % 45) * kDegrees;
        const float r2 = RandomFraction();
        spark.size = 0.01f + 0.02f * r;
        spark.acceleration = velocity * r1 + Vector3{0, 0, -9.8f};
        const float w = 0.5f + 5.5f * r2;
        // The spread is horizontal only, at most 6 × sin 44°, about 4.2.
        spark.velocity = velocity + Vector3{w * std::sin(b) * std::cos(a), w * std::sin(b) * std::sin(a), 0};
        spark.growth = 0;
        spark.life = 1.0f;
        spark.fade = true;
        spark.stretch = true;
        particles->AddParticle(spark);
    }
}
