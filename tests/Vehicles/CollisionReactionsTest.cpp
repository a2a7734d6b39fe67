// Contacts dent cars, throw sparks within the frame's budget and keep one burst per car-to-car impact.
#include "Vehicles/CollisionReactions.h"

#include "FakeRaceLevel.h"
#include "VehicleFixtures.h"

#include "Core/ConfigRegistry.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "TestSupport/RecordingSoundSystem.h"
#include "Vehicles/RaceLevel.h"
#include "Vehicles/RacerObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vehicletest;

namespace {

// A copy of each spawned particle's fields, kept so tests can check every spark afterwards.
struct SparkRecord {
    std::string type;
    Vector3 position, velocity, acceleration;
    float size, life, growth;
    bool fade, stretch;
};

// Records every spawned spark instead of drawing it; tests read the sparks from the fixture's
// instance.
class RecordingParticles : public CPParticlesManager {
public:
    void AddParticle(const ParticleSpawn& record) override
    {
        sparks.push_back({record.typeName, record.position, record.velocity, record.acceleration, record.size,
                          record.life, record.growth, record.fade, record.stretch});
    }
    std::vector<SparkRecord> sparks;
};

struct DentRecord {
    CPGameObject* racer;
    Vector3 point, direction;
    float impact;
};

// Records each dent the collision callback asks for instead of deforming a model, so tests see the
// racer, point, direction and impact.
class RecordingReactions : public CollisionReactions {
public:
    std::vector<DentRecord> dents;

protected:
    void Dent(CPGameObject& racer, const Vector3& point, const Vector3& direction, float impact) override
    {
        dents.push_back({&racer, point, direction, impact});
    }
};

/// Knows the one sound "slam", which ends as soon as it is played unless a test makes it seem still playing.
struct SlamSounds : RecordingSoundSystem {
    SlamSounds()
    {
        slam.endsAtOnce = true;
        // Registering under "slam" is what makes the sound known. Erasing this entry later makes
        // the slam unknown to the system.
        named["slam"] = &slam;
    }
    RecordingSound slam;
};

class CollisionReactionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed globals and seed 7 make the budget, burst timing and random spark draws the same
        // in every run.
        g_sparkBudget = 0;
        g_frameNumber = 1;
        g_frameTime = 0.02f;
        RandomSeed(7);
        m_world = KitCreateWorld({0, 0, -9.8f});
    }
    void TearDown() override
    {
        // The race level is cleared so no later test sees this fixture's fake level, and psystems
        // gets back its saved value.
        KitDestroyWorld(m_world);
        SetRaceLevel(nullptr);
        Config::psystems = m_savedSystems;
        g_sparkBudget = 0;
        g_frameNumber = 0;
        g_frameTime = 0;
    }
    /// A car body carrying its game object, at the object's position with a velocity.
    KitBody Car(CPGameObject& object, Vector3 velocity)
    {
        // A unit box with mass 1 and unit inertia. The user data links the body to its game
        // object, which is how a contact leads back to the racer.
        const KitBody body = KitCreateRigidBody(m_world);
        KitAddBox(body, {1, 1, 1}, {}, {}, 1);
        KitSetInertiaTensor(body, {1, 1, 1});
        KitSetMass(body, 1);
        KitSetUserData(body, &object);
        KitSetVelocity(body, {velocity.x, velocity.y, velocity.z});
        return body;
    }
    KitContact Contact(KitBody a, KitBody b, float relativeSpeed)
    {
        KitContact contact;
        contact.bodyA = a;
        contact.bodyB = b;
        // Cars use material 1. A null second body stands for the level, with material 0.
        contact.materialA = 1;
        contact.materialB = b ? 1 : 0;
        contact.pointA = {1, 0, 0.5f};
        contact.pointB = {1.1f, 0, 0.5f};
        // The contact points lie 0.1 apart along x, and the relative velocity runs along x with
        // the given speed.
        contact.relativeVelocity = {relativeSpeed, 0, 0};
        return contact;
    }

    int32_t m_savedSystems = Config::psystems;
    KitWorld* m_world = nullptr;
    RecordingParticles m_particles;
    RecordingReactions m_reactions;
};

TEST_F(CollisionReactionsTest, ACarHittingTheLevelDentsAndThrowsSparks)
{
    Config::psystems = 25;
    CPGameObject racer("racer");
    racer.SetPosition({0, 0, 0.5f});
    const KitBody car = Car(racer, {});
    // A speed-50 hit on the level gives impact 0.4. The contact at x=1 and the racer at x=0 make
    // the dent point along -x, and five sparks are charged to the frame's budget.
    m_reactions.PhysicsCollisionCallback(Contact(car, {}, 50));
    ASSERT_EQ(m_reactions.dents.size(), 1u);
    EXPECT_EQ(m_reactions.dents[0].racer, &racer);
    EXPECT_NEAR(m_reactions.dents[0].impact, 0.4f, 1e-6f);
    EXPECT_NEAR(m_reactions.dents[0].direction.x, -1.0f, 1e-6f) << "from the contact toward the racer";
    EXPECT_EQ(m_particles.sparks.size(), 5u);
    EXPECT_EQ(g_sparkBudget, 5);
}

TEST_F(CollisionReactionsTest, TwoCarsDentEachOtherAndBurstOncePerFrame)
{
    Config::psystems = 25;
    CPGameObject first("first"), second("second");
    first.SetPosition({0, 0, 0});
    second.SetPosition({2, 0, 0});
    const KitBody a = Car(first, {30, 0, 0});
    const KitBody b = Car(second, {-20, 0, 0});
    // The 0.02 s frame takes the timer to 0.05, past 0.038, so the first contact bursts all 25
    // sparks and sets the timer to 0. The second contact in the same frame does not burst.
    m_reactions.SetBurstTimer(0.03f); // grows by this frame's 0.02 past 0.038
    m_reactions.PhysicsCollisionCallback(Contact(a, b, 50));
    m_reactions.PhysicsCollisionCallback(Contact(a, b, 50));
    // Each car-to-car contact dents both cars, so two contacts give four dents of impact 4.0 each.
    ASSERT_EQ(m_reactions.dents.size(), 4u);
    EXPECT_NEAR(m_reactions.dents[0].impact, 4.0f, 1e-5f);
    EXPECT_EQ(m_reactions.dents[0].racer, &first);
    EXPECT_EQ(m_reactions.dents[1].racer, &second);
    EXPECT_NEAR(m_reactions.dents[1].impact, 4.0f, 1e-5f);
    EXPECT_EQ(m_particles.sparks.size(), 25u) << "one burst: the first contact resets the timer";
    // The faster car is A, moving +x: sparks fly back along -x and up.
    EXPECT_NEAR(m_particles.sparks[0].acceleration.z + 9.8f, 0, 2.0f + 1e-3f);
    EXPECT_EQ(m_reactions.BurstTimer(), 0.0f);
    g_frameNumber = 2;
    g_sparkBudget = 0;
    // Frame 2 adds only 0.02, so the timer stays below 0.038 and no burst follows.
    m_reactions.PhysicsCollisionCallback(Contact(a, b, 50));
    EXPECT_EQ(m_particles.sparks.size(), 25u) << "0.02 s later the timer is still below 0.038";
}

TEST_F(CollisionReactionsTest, ThePlayersCarSlamsAgainstTheLevel)
{
    SlamSounds sounds;
    FakeRaceLevel level;
    SetRaceLevel(&level);
    RacerObject player("player"), other("other");
    level.player = &player;
    const KitBody playerCar = Car(player, {}), otherCar = Car(other, {});
    // A non-player car hitting the level plays no slam.
    m_reactions.PhysicsCollisionCallback(Contact(otherCar, {}, 50));
    EXPECT_EQ(sounds.slam.plays, 0) << "only the player's car is heard";
    m_reactions.PhysicsCollisionCallback(Contact(playerCar, {}, 50));
    ASSERT_EQ(sounds.slam.plays, 1);
    // The slam is played with priority 0 and no flags. It is not restarted while still playing,
    // and once unknown it is still asked for but not played.
    EXPECT_EQ(sounds.slam.lastPriority, 0);
    EXPECT_EQ(sounds.slam.lastFlags, 0);
    sounds.slam.playing = true;
    m_reactions.PhysicsCollisionCallback(Contact(playerCar, {}, 50));
    EXPECT_EQ(sounds.slam.plays, 1) << "a slam still sounding is not restarted";
    sounds.named.erase("slam");
    sounds.slam.playing = false;
    m_reactions.PhysicsCollisionCallback(Contact(playerCar, {}, 50));
    EXPECT_EQ(sounds.slam.plays, 1) << "an unknown slam is skipped";
    EXPECT_EQ(sounds.asked.back(), "slam");
}

TEST_F(CollisionReactionsTest, TwoCarContactsInAFrameGiveOneBurstAndOneSlam)
{
    Config::psystems = 25;
    SlamSounds sounds;
    FakeRaceLevel level;
    SetRaceLevel(&level);
    RacerObject player("player"), other("other");
    level.player = &player;
    // The slam follows the faster car: the player as B here.
    const KitBody a = Car(other, {10, 0, 0});
    const KitBody b = Car(player, {-30, 0, 0});
    // One burst and one slam in the first frame, even though there are two contacts.
    m_reactions.SetBurstTimer(0.03f);
    m_reactions.PhysicsCollisionCallback(Contact(a, b, 40));
    m_reactions.PhysicsCollisionCallback(Contact(a, b, 40));
    EXPECT_EQ(m_particles.sparks.size(), 25u);
    EXPECT_EQ(sounds.slam.plays, 1);
    // A later burst led by the other car makes no sound.
    g_frameNumber = 2;
    // A 0.05 s frame passes 0.038 again, so a second burst fires. Slowing B to -1 makes the other
    // car the faster one, so that burst is silent.
    g_frameTime = 0.05f;
    g_sparkBudget = 0;
    KitSetVelocity(b, {-1, 0, 0});
    m_reactions.PhysicsCollisionCallback(Contact(a, b, 40));
    EXPECT_EQ(m_particles.sparks.size(), 50u);
    EXPECT_EQ(sounds.slam.plays, 1);
}

TEST_F(CollisionReactionsTest, NoSlamWithoutASoundSystemOrALevel)
{
    RacerObject player("player");
    const KitBody car = Car(player, {});
    // With neither a sound system nor a level, and then with each missing in turn, no slam plays,
    // yet every contact still dents, giving three dents.
    m_reactions.PhysicsCollisionCallback(Contact(car, {}, 50)); // neither
    {
        SlamSounds sounds;
        m_reactions.PhysicsCollisionCallback(Contact(car, {}, 50)); // no level
        EXPECT_EQ(sounds.slam.plays, 0);
    }
    FakeRaceLevel level;
    level.player = &player;
    SetRaceLevel(&level);
    m_reactions.PhysicsCollisionCallback(Contact(car, {}, 50)); // no sound system
    EXPECT_EQ(m_reactions.dents.size(), 3u);
}

TEST_F(CollisionReactionsTest, TheFramesBudgetCapsTheSparks)
{
    // The budget counts sparks already spawned this frame: at 38, only 2 of 25 fit before it
    // reaches 40, and after that none do.
    g_sparkBudget = 38;
    SpawnSparks({0, 0, 0}, {1, 0, 0}, 25);
    EXPECT_EQ(m_particles.sparks.size(), 2u);
    EXPECT_EQ(g_sparkBudget, 40);
    SpawnSparks({0, 0, 0}, {1, 0, 0}, 5);
    EXPECT_EQ(m_particles.sparks.size(), 2u);
}

TEST_F(CollisionReactionsTest, EachSparkDrawsItsNumbersInOrder)
{
    const Vector3 velocity{2, 0, 1};
    // Reseeding with 11 lets the loop redraw each spark's numbers in the order the spawn takes
    // them: size, acceleration scale, whole-degree azimuth 0..359, tilt 0..44 and speed 0.5..6.
    RandomSeed(11);
    SpawnSparks({1, 2, 3}, velocity, 2);
    RandomSeed(11);
    for (const SparkRecord& spark : m_particles.sparks) {
        const float r = RandomFraction(), r1 = RandomFraction();
        const float a = static_cast<float>(RandomInt() % 360) * 3.14159265f / 180;
        const float b = static_cast<float>(RandomInt() % 45) * 3.14159265f / 180;
        const float w = 0.5f + 5.5f * RandomFraction();
        EXPECT_EQ(spark.type, "iskra");
        EXPECT_EQ(spark.position, (Vector3{1, 2, 3}));
        EXPECT_NEAR(spark.size, 0.01f + 0.02f * r, 1e-6f);
        EXPECT_NEAR(spark.acceleration.x, r1 * 2, 1e-5f);
        // Acceleration is the velocity scaled by r1 plus gravity on z. The tilted spread adds only
        // to x and y, so velocity.z stays at the input's 1.
        EXPECT_NEAR(spark.acceleration.z, r1 * 1 - 9.8f, 1e-5f);
        EXPECT_NEAR(spark.velocity.x, 2 + w * std::sin(b) * std::cos(a), 1e-4f);
        EXPECT_NEAR(spark.velocity.y, w * std::sin(b) * std::sin(a), 1e-4f);
        EXPECT_EQ(spark.velocity.z, 1.0f);
        EXPECT_EQ(spark.life, 1.0f);
        EXPECT_EQ(spark.growth, 0.0f);
        EXPECT_TRUE(spark.fade);
        EXPECT_TRUE(spark.stretch);
    }
}

TEST_F(CollisionReactionsTest, NoSparksWithoutSystemsOrOtherMaterials)
{
    CPGameObject racer("racer");
    const KitBody car = Car(racer, {});
    // A psystems value of zero or below spawns no sparks.
    for (int32_t systems : {0, -5}) {
        Config::psystems = systems;
        m_reactions.PhysicsCollisionCallback(Contact(car, {}, 50));
    }
    EXPECT_TRUE(m_particles.sparks.empty());
    KitContact other = Contact(car, {}, 50);
    // Only a body with material 1 reacts, so a contact whose A side is material 0 dents nothing.
    other.materialA = 0;
    m_reactions.dents.clear();
    m_reactions.PhysicsCollisionCallback(other);
    EXPECT_TRUE(m_reactions.dents.empty()) << "only cars react";
}

TEST_F(CollisionReactionsTest, TheDefaultDentSkipsANonMeshPart)
{
    // The racer's part is no mesh render object: nothing to dent, nothing breaks.
    CPGameObject racer("racer");
    const KitBody car = Car(racer, {});
    // The shared instance runs its own Dent rather than the recorder's, and it still throws sparks
    // for this contact.
    GetCollisionReactions().PhysicsCollisionCallback(Contact(car, {}, 50));
    EXPECT_FALSE(m_particles.sparks.empty());
}

} // namespace
