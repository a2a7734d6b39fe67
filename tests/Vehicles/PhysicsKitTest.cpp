// The kit keeps the engine's meaning on the library: per-step damping, the caller's inertia, impulses at world
// points, the smaller friction, contacts before the solver, sensors and controllers.
#include "Platform/Physics/PhysicsKit.h"

#include "VehicleFixtures.h"

#include "Vehicles/LevelCollision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace vehicletest;

namespace {

// Seconds per step, shared by Steps and by the expected velocities.
constexpr float kStep = 1.0f / 150.0f;

float Length(KitVec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

/// A world with an optional level mesh built from a fixture's triangles.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override { m_world = KitCreateWorld(m_gravity); }
    void TearDown() override { KitDestroyWorld(m_world); }
    // Recreates the world without gravity. Bodies made before this belonged to the destroyed
    // world, so call it first.
    void NoGravity()
    {
        KitDestroyWorld(m_world);
        m_gravity = {};
        m_world = KitCreateWorld(m_gravity);
    }
    // Hands the kit the mesh's vertices with LevelVertex stride and only its valid indices. The
    // triangle count is the index count / 3.
    void Level(const LevelBuilder& builder)
    {
        ASSERT_TRUE(m_level.Build(builder.positions, builder.indices, MatrixIdentity()));
        KitSetLevelMesh(m_world, m_level.Vertices().data(), static_cast<int32_t>(m_level.Vertices().size()),
                        sizeof(LevelVertex), m_level.ValidIndices().data(),
                        static_cast<int32_t>(m_level.ValidIndices().size() / 3));
    }
    /// A rigid box of full sizes and mass, with the kit's box inertia.
    KitBody Box(KitVec3 size, float mass, KitVec3 position, int32_t material = 1)
    {
        const KitBody body = KitCreateRigidBody(m_world);
        KitAddBox(body, size, {}, {}, material);
        // Bounding info is updated after the shape is added and before the body is placed.
        KitUpdateBoundingInfo(body);
        const float longest = std::max({size.x, size.y, size.z});
        // 2 m L² / 3 on every axis from the longest side, L. Example: a unit cube of mass 1 gets
        // 0.667.
        const float inertia = 2 * mass * longest * longest / 3;
        KitSetInertiaTensor(body, {inertia, inertia, inertia});
        KitSetMass(body, mass);
        KitSetPosition(body, position);
        return body;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            KitAdvance(m_world, kStep);
    }

    KitVec3 m_gravity{0, 0, -9.8f};
    KitWorld* m_world = nullptr;
    LevelCollisionMesh m_level;
};

TEST_F(KitTest, DampingIsPerStep)
{
    NoGravity();
    const KitBody body = Box({1, 1, 1}, 1, {});
    // 0.01 per step scales both velocities by 0.99 each step: 10 × 0.99^100 ≈ 3.660 after 100
    // steps, and 1 × 0.99^100 ≈ 0.366 for the spin.
    KitSetDamping(body, 0.01f, 0.01f);
    KitSetVelocity(body, {10, 0, 0});
    KitSetAngularVelocity(body, {0, 0, 1});
    Steps(100);
    const float expected = 10 * std::pow(0.99f, 100.0f);
    EXPECT_NEAR(KitGetVelocity(body).x, expected, expected * 0.001f);
    EXPECT_NEAR(KitGetAngularVelocity(body).z, expected / 10, expected / 10 * 0.001f);
    EXPECT_NEAR(expected, 3.660f, 0.001f);
}

TEST_F(KitTest, ImpulseAtAWorldPointTurnsByTheCallersInertia)
{
    NoGravity();
    // The kit's box inertia of sizes (1, 2, 3) and mass 3: 2 * 3 * 9 / 3 = 18 on each axis.
    const KitBody body = KitCreateRigidBody(m_world);
    KitAddBox(body, {1, 2, 3}, {}, {}, 1);
    KitSetInertiaTensor(body, {18, 18, 18});
    KitSetMass(body, 3);
    KitSetPosition(body, {5, 5, 5});
    // The impulse acts 1 unit along X from the centre. (1,0,0) × (0,1,0) = (0,0,1), giving 1/18 of
    // spin about Z and 1/3 of linear speed along Y.
    KitApplyImpulse(body, {0, 1, 0}, {6, 5, 5});
    EXPECT_NEAR(KitGetAngularVelocity(body).z, 1.0f / 18.0f, 1e-6f);
    EXPECT_NEAR(KitGetVelocity(body).y, 1.0f / 3.0f, 1e-6f);
}

TEST_F(KitTest, AngularMomentumGivesTheVelocityOfTheInertia)
{
    NoGravity();
    const float mass = 15, longest = 4;
    const KitBody body = Box({2, 1, longest}, mass, {});
    // The box inertia is 2 × 15 × 16 / 3 = 160, and momentum 450 / 160 = 2.8125.
    KitSetAngularMomentum(body, {0, 0, 30 * mass});
    EXPECT_NEAR(KitGetAngularVelocity(body).z, 45 / (longest * longest), 1e-5f);
    EXPECT_NEAR(KitGetAngularVelocity(body).z, 2.8125f, 1e-5f);
}

TEST_F(KitTest, FrictionIsTheSmallerOfTheTwoMaterials)
{
    // A box sliding on the plane slows by friction x g per second.
    struct Case {
        float level, body, expected;
    };
    for (const Case c : {Case{0.2f, 0.2f, 0.2f}, Case{0.1f, 0.5f, 0.1f}, Case{0.5f, 0.1f, 0.1f}}) {
        KitDestroyWorld(m_world);
        m_world = KitCreateWorld(m_gravity);
        // Material 0 is the level's and material 1 the box's, the default in Box.
        KitSetMaterial(m_world, 0, c.level, 0);
        KitSetMaterial(m_world, 1, c.body, 0);
        Level(LevelBuilder().Plane());
        const KitBody body = Box({1, 1, 1}, 1, {0, 0, 0.5f});
        Steps(30); // settle
        KitSetVelocity(body, {5, 0, 0});
        // 75 steps are 0.5 s, so the speed lost is friction × 9.8 × 0.5. Example: 0.1 loses 0.49.
        Steps(75);
        const float slowed = 5 - KitGetVelocity(body).x;
        EXPECT_NEAR(slowed / 0.5f, c.expected * 9.8f, 0.05f * c.expected * 9.8f) << c.level << " " << c.body;
    }
}

TEST_F(KitTest, ContactIsReportedBeforeTheSolverOncePerPairAtItsDeepestPoint)
{
    NoGravity();
    Level(LevelBuilder().Wall(10));
    std::vector<KitContact> contacts;
    KitSetContactCallback(m_world, [&](const KitContact& c) { contacts.push_back(c); });
    // The box's face starts 0.05 short of the wall at x 10. At 10 per second, one step of 1/150 s
    // carries it 0.067, into the wall.
    const KitBody box = Box({1, 1, 1}, 1, {10 - 0.5f - 0.05f, 0, 1.5f});
    KitSetDamping(box, 0.01f, 0.01f);
    KitSetVelocity(box, {10, 0, 0});
    int step = 0;
    // Up to 10 steps are allowed for the first report to arrive.
    while (contacts.empty() && step < 10) {
        Steps(1);
        ++step;
    }
    ASSERT_FALSE(contacts.empty());
    ASSERT_EQ(contacts.size(), 1u) << "one report per body pair";
    const KitContact& c = contacts[0];
    EXPECT_EQ(c.bodyA, box);
    EXPECT_FALSE(c.bodyB) << "B is the level";
    EXPECT_EQ(c.materialA, 1);
    EXPECT_EQ(c.materialB, 0);
    EXPECT_NEAR(Length(c.relativeVelocity), 9.8f, 0.15f) << "measured before the solver stops the box";
    EXPECT_NEAR(c.pointB.x, 10, 0.01f);
    EXPECT_LT(c.normal.x, -0.9f) << "the normal points from the wall toward the box";
    EXPECT_LT(Length(KitGetVelocity(box)), 1.0f) << "the solver stops it in that step";
}

TEST_F(KitTest, ADroppedBoxComesToRestOnThePlane)
{
    Level(LevelBuilder().Plane());
    // After 450 steps (3 s), the box should lie at half its height of 1 above the plane.
    const KitBody box = Box({2, 4, 1}, 15, {3, 3, 2});
    KitSetDamping(box, 0.01f, 0.01f);
    Steps(450);
    EXPECT_NEAR(KitGetPosition(box).z, 0.5f, 0.05f);
    EXPECT_LT(Length(KitGetVelocity(box)), 0.05f);
}

TEST_F(KitTest, TwoBoxesOfOneBodyLandingFlatGiveOneReportPerStep)
{
    Level(LevelBuilder().Plane());
    const KitBody body = KitCreateRigidBody(m_world);
    KitAddBox(body, {1, 1, 1}, {-1, 0, 0}, {}, 1);
    KitAddBox(body, {1, 1, 1}, {1, 0, 0}, {}, 1);
    KitUpdateBoundingInfo(body);
    KitSetInertiaTensor(body, {6, 6, 6});
    KitSetMass(body, 2);
    // Both cubes start 0.1 above the plane and land level together, so two shapes touch the level
    // in the same step.
    KitSetPosition(body, {0, 0, 0.6f});
    int reports = 0, stepsWithReports = 0;
    KitSetContactCallback(m_world, [&](const KitContact&) { ++reports; });
    for (int i = 0; i < 60; ++i) {
        reports = 0;
        Steps(1);
        EXPECT_LE(reports, 1) << "step " << i;
        stepsWithReports += reports;
    }
    EXPECT_GT(stepsWithReports, 0);
}

class SensorTest : public KitTest {
protected:
    /// An immovable body with a sensor of length 1.5 pointing down from its origin.
    KitBody Held(KitVec3 position, KitQuat rotation = {})
    {
        const KitBody body = KitCreateRigidBody(m_world);
        KitAddBox(body, {0.5f, 0.5f, 0.5f}, {}, {}, 1);
        KitUpdateBoundingInfo(body);
        KitSetPosition(body, position);
        KitSetRotation(body, rotation);
        // The line runs from the body's origin to 1.5 below it, in the body's frame.
        KitAddSensor(body, {0, 0, 0}, {0, 0, -1.5f});
        return body;
    }
};

TEST_F(SensorTest, DepthPointAndNormalOverThePlane)
{
    Level(LevelBuilder().Plane());
    // The line reaches z -0.3, so the plane at 0 lies 0.3 into it.
    const KitBody body = Held({3, 4, 1.2f});
    Steps(1);
    const KitSensorHit hit = KitGetSensor(body, 0);
    EXPECT_NEAR(hit.depth, 0.3f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 3, 1e-4f);
    EXPECT_NEAR(hit.point.y, 4, 1e-4f);
    EXPECT_NEAR(hit.point.z, 0, 1e-4f);
    EXPECT_NEAR(hit.normal.z, 1, 1e-5f);
}

TEST_F(SensorTest, NormalOfTheRamp)
{
    Level(LevelBuilder().Ramp());
    const KitBody body = Held({0, -8, RampHeight(-8) + 1.2f});
    Steps(1);
    const KitSensorHit hit = KitGetSensor(body, 0);
    EXPECT_GT(hit.depth, 0.2f);
    EXPECT_NEAR(hit.normal.x, 0, 1e-4f);
    // (0, 0.174, 0.985) is a normal tilted about 10 degrees toward +Y, the sine and cosine of 10
    // degrees.
    EXPECT_NEAR(hit.normal.y, 0.174f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, 0.985f, 1e-3f);
}

TEST_F(SensorTest, TheLineTurnsWithItsBody)
{
    Level(LevelBuilder().Plane());
    // Half of 30 degrees, as the quaternion below takes half the turn.
    const float half = 15.0f * std::numbers::pi_v<float> / 180.0f;
    const KitBody body = Held({0, 0, 1.2f}, {std::sin(half), 0, 0, std::cos(half)});
    Steps(1);
    const KitSensorHit hit = KitGetSensor(body, 0);
    // Tilted 30 degrees about X the line reaches down 1.5 cos 30 = 1.299 and sideways along Y.
    EXPECT_NEAR(hit.depth, 1.5f - 1.2f / std::cos(2 * half), 1e-3f);
    EXPECT_NEAR(hit.point.y, 1.2f * std::tan(2 * half), 1e-3f);
}

TEST_F(SensorTest, IgnoresItsOwnBoxAndMissesOverNothing)
{
    const KitBody body = Held({0, 0, 50});
    Steps(1);
    EXPECT_LE(KitGetSensor(body, 0).depth, 0.0f) << "the sensor starts inside its own box and hits nothing";
}

// Each line answers with its nearest surface: the level's triangles and the other bodies (rigid or animated)
// along it, never its own body nor a surface above its start.
TEST_F(SensorTest, EachLineFindsItsNearestSurface)
{
    enum Obstacle { kNone, kRigidBox, kAnimatedBox };
    struct Case {
        const char* name;
        LevelBuilder level;
        Obstacle obstacle;
        float depth[2]; ///< of the line over (3, 4) and of the one over (3, 9)
    };
    const Case cases[] = {
        {"the plane", LevelBuilder().Plane(), kNone, {0.3f, 0.3f}},
        {"a floor 0.6 up under the first line only",
         LevelBuilder().Plane().Quad({1, 2, 0.6f}, {5, 2, 0.6f}, {5, 6, 0.6f}, {1, 6, 0.6f}), kNone, {0.9f, 0.3f}},
        {"a floor above the lines' start", LevelBuilder().Plane().Plane(20, 2, 1.5f), kNone, {0.3f, 0.3f}},
        {"a rigid box 0.4 high under the second line", LevelBuilder().Plane(), kRigidBox, {0.3f, 0.7f}},
        {"an animated box 0.4 high under the second line", LevelBuilder().Plane(), kAnimatedBox, {0.3f, 0.7f}},
        {"no level, a box", LevelBuilder(), kRigidBox, {0, 0.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world with gravity; Level then rebuilds m_level.
        TearDown();
        SetUp();
        // An empty builder means the case runs with no level mesh.
        if (!c.level.indices.empty())
            Level(c.level);
        if (c.obstacle != kNone) {
            const KitBody box = c.obstacle == kRigidBox ? KitCreateRigidBody(m_world) : KitCreateAnimatedBody(m_world);
            KitAddBox(box, {2, 2, 0.4f}, {}, {}, 1);
            KitSetPosition(box, {3, 9, 0.2f});
            KitUpdateBoundingInfo(box);
        }
        const KitBody body = Held({3, 4, 1.2f});
        // The second line is 5 along Y from the body, so it hangs over (3, 9).
        KitAddSensor(body, {0, 5, 0}, {0, 0, -1.5f});
        Steps(2);
        for (int line = 0; line < 2; ++line) {
            const KitSensorHit hit = KitGetSensor(body, line);
            // Depth is 1.5 - (1.2 - surface height). Example: the box top at 0.4 gives 0.7, and
            // the floor at 0.6 gives 0.9. A miss reads 0.
            EXPECT_NEAR(hit.depth, c.depth[line], 1e-4f) << "line " << line;
            if (c.depth[line] > 0) {
                // The line ends at z -0.3, so the hit height is depth - 0.3.
                EXPECT_NEAR(hit.point.z, c.depth[line] - 0.3f, 1e-4f) << "line " << line;
                EXPECT_NEAR(hit.normal.z, 1, 1e-5f) << "line " << line;
            }
        }
    }
}

// A body's lines keep the level triangles near them for later steps; moving far or a new level mesh must not
// leave them reading the old ones.
TEST_F(SensorTest, LinesFollowTheirBodyAndANewLevelMesh)
{
    LevelCollisionMesh raised;
    const LevelBuilder raisedPlane = LevelBuilder().Plane(100, 10, 0.6f);
    ASSERT_TRUE(raised.Build(raisedPlane.positions, raisedPlane.indices, MatrixIdentity()));
    // A 200-unit plane with a ramp gives the line far-apart places to stand over.
    Level(LevelBuilder().Plane(200, 20).Ramp(-10, 10));
    const KitBody body = Held({50, 50, 1.2f});
    Steps(1);
    EXPECT_NEAR(KitGetSensor(body, 0).depth, 0.3f, 1e-4f) << "over the plane";
    // Setting the position directly jumps the body onto the ramp's plateau without travelling.
    KitSetPosition(body, {0, -30, RampHeight(-30) + 1.2f});
    Steps(1);
    EXPECT_NEAR(KitGetSensor(body, 0).depth, 0.3f, 1e-3f) << "moved onto the plateau";
    KitSetPosition(body, {50, 50, 1.2f});
    Steps(1);
    KitSetLevelMesh(m_world, raised.Vertices().data(), static_cast<int32_t>(raised.Vertices().size()),
                    sizeof(LevelVertex), raised.ValidIndices().data(),
                    static_cast<int32_t>(raised.ValidIndices().size() / 3));
    Steps(1);
    // 1.5 - (1.2 - 0.6) = 0.9 shows the new mesh is read.
    EXPECT_NEAR(KitGetSensor(body, 0).depth, 0.9f, 1e-4f) << "back over the plane, now raised to 0.6";
    // A null mesh with zero counts removes the level.
    KitSetLevelMesh(m_world, nullptr, 0, 0, nullptr, 0);
    Steps(1);
    EXPECT_LE(KitGetSensor(body, 0).depth, 0.0f) << "without a level";
}

class CountingController : public PhysicsStepHook {
public:
    void PhysicsStep(KitController& controller, float timeStep) override
    {
        ++calls;
        steps.push_back(timeStep);
        // The force is set anew in each call and applies only to the step that made the call.
        controller.force = {30, 0, 0};
    }
    int calls = 0;
    std::vector<float> steps;
};

TEST_F(KitTest, AControllerActsOncePerStepWithItsForce)
{
    NoGravity();
    const KitBody body = Box({1, 1, 1}, 3, {});
    CountingController controller;
    KitSetController(body, &controller);
    Steps(1);
    EXPECT_EQ(controller.calls, 1);
    ASSERT_EQ(controller.steps.size(), 1u);
    EXPECT_FLOAT_EQ(controller.steps[0], kStep);
    // 30 / 3 = 10 of acceleration for 1/150 s gives ≈ 0.0667.
    EXPECT_NEAR(KitGetVelocity(body).x, 30.0f / 3 * kStep, 1e-6f) << "its force acts in that step";
    Steps(1);
    EXPECT_EQ(controller.calls, 2);
    EXPECT_NEAR(KitGetVelocity(body).x, 2 * 30.0f / 3 * kStep, 1e-6f);
    // Detaching the controller stops the calls, and no force is carried over.
    KitSetController(body, nullptr);
    Steps(1);
    EXPECT_EQ(controller.calls, 2);
    EXPECT_NEAR(KitGetVelocity(body).x, 2 * 30.0f / 3 * kStep, 1e-6f) << "a controller's force lasts one step";
}

TEST_F(KitTest, TheTerrainQueryIsAskedInTheStepsThatWantIt)
{
    const KitBody body = Box({1, 1, 1}, 3, {0, 0, 5});
    std::vector<float> asked; // the height of the body's box each time
    KitSetTerrainQuery(m_world, [&](KitBody queried, const KitVec3& low, const KitVec3&) {
        EXPECT_EQ(queried, body);
        asked.push_back(low.z);
    });
    // The third argument false skips the terrain query for that step.
    KitAdvance(m_world, kStep, false);
    KitAdvance(m_world, kStep, false);
    EXPECT_TRUE(asked.empty());
    KitAdvance(m_world, kStep, true);
    ASSERT_EQ(asked.size(), 1u);
    // The box starts with its bottom at 5 - 0.5 = 4.5 and has fallen under gravity by the time it
    // is asked.
    EXPECT_LT(asked[0], 4.5f) << "the box where the body is at that step";
    KitAdvance(m_world, kStep);
    EXPECT_EQ(asked.size(), 2u) << "asked by default";
}

TEST_F(KitTest, APersistentForceActsUntilChanged)
{
    NoGravity();
    const KitBody body = Box({1, 1, 1}, 2, {});
    KitSetForce(body, {0, 4, 0});
    KitSetTorque(body, {0, 0, 1});
    Steps(10);
    // 10 steps × 4 / 2 × 1/150 ≈ 0.133. With no gravity and no damping set, the speed then holds
    // after the force is cleared.
    EXPECT_NEAR(KitGetVelocity(body).y, 10 * 4.0f / 2 * kStep, 1e-5f);
    EXPECT_GT(KitGetAngularVelocity(body).z, 0.0f);
    KitSetForce(body, {});
    Steps(5);
    EXPECT_NEAR(KitGetVelocity(body).y, 10 * 4.0f / 2 * kStep, 1e-5f);
}

TEST_F(KitTest, HandlesOfFreedBodiesAndDestroyedWorldsNameNoBody)
{
    const KitBody body = Box({1, 1, 1}, 1, {1, 2, 3});
    EXPECT_TRUE(KitBodyExists(body));
    KitFreeBody(body);
    EXPECT_FALSE(KitBodyExists(body));
    KitSetPosition(body, {5, 5, 5}); // nothing happens
    EXPECT_EQ(KitGetPosition(body).x, 0.0f);
    const KitBody again = Box({1, 1, 1}, 1, {});
    // Freeing a body and making another must not let the old handle name the new one.
    EXPECT_FALSE(again == body) << "a reused slot gets a new generation";
    KitDestroyWorld(m_world);
    m_world = KitCreateWorld(m_gravity);
    // Destroying the world invalidates every handle it gave out.
    EXPECT_FALSE(KitBodyExists(again));
}

TEST_F(KitTest, NonFiniteInputIsIgnored)
{
    NoGravity();
    const KitBody body = Box({1, 1, 1}, 1, {1, 2, 3});
    const float nan = std::nanf("");
    // A NaN position, a NaN impulse and an infinite force are each dropped, so the body stays at x
    // 1 with no speed.
    KitSetPosition(body, {nan, 0, 0});
    KitApplyImpulse(body, {0, nan, 0}, {1, 2, 3});
    KitSetForce(body, {std::numeric_limits<float>::infinity(), 0, 0});
    Steps(2);
    EXPECT_EQ(KitGetPosition(body).x, 1.0f);
    EXPECT_EQ(Length(KitGetVelocity(body)), 0.0f);
}

TEST_F(KitTest, AnInactiveBodyTakesNoPart)
{
    const KitBody body = Box({1, 1, 1}, 1, {0, 0, 10});
    // An inactive body stays at z 10 under gravity for 10 steps, then falls once reactivated.
    KitSetActive(body, false);
    Steps(10);
    EXPECT_EQ(KitGetPosition(body).z, 10.0f);
    KitSetActive(body, true);
    Steps(10);
    EXPECT_LT(KitGetPosition(body).z, 10.0f);
}

} // namespace
