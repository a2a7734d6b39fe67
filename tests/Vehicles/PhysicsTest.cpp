// CPPhysics: fixed steps, retiring, the active set and synchronising, and the physics data's bodies.
#include "Vehicles/Physics.h"

#include "VehicleFixtures.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Render/GroundQuad.h"
#include "Render/RenderHooks.h"
#include "Vehicles/VehiclesInstall.h"
#include "Scene/SceneServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace vehicletest;

namespace {

// Counts controller callbacks. One callback arrives per simulation step, so the count is the
// number of steps a pass took.
class StepCounter : public PhysicsStepHook {
public:
    void PhysicsStep(KitController&, float) override { ++steps; }
    int steps = 0;
};

// Each test gets a fresh CPPhysics, with the weight divisor set to 1 and a zero frame time. The
// settings the tests change are restored afterwards.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSceneServices();
        Config::weight_div = 1;
        g_frameTime = 0;
        m_physics = std::make_unique<CPPhysics>();
    }
    void TearDown() override
    {
        // Destroying the simulator first also clears the singleton that GetPhysics returns, as the
        // singleton test shows.
        m_physics.reset();
        Config::weight_div = m_savedDivisor;
        Config::friction = m_savedFriction;
        Config::restitution = m_savedRestitution;
        g_frameTime = 0;
    }
    void Plane()
    {
        // A flat level whose collision mesh must build. The terrain-query and decal tests depend
        // on it.
        m_level = MakeLevel(LevelBuilder().Plane());
        ASSERT_TRUE(m_physics->BuildLevelCollisionMesh(m_level->mesh.get()));
    }
    /// A racer-like box added as the level load adds a car.
    std::unique_ptr<BodyFixture> Racer(Vector3 position, float mass = 15)
    {
        // Sized 2 by 4 by 1. Dropped on the plane, its centre rests at half its height, 0.5.
        auto box = MakeBox("racer", position, {2, 4, 1}, mass);
        // The racer is put in the active set, added with its rigid body, and then has that body
        // set up, in the same order as a car added during a level load.
        m_physics->AddActive(box->object.get());
        m_physics->AddObject(box->object.get(), true, 1);
        box->physics->SetupRigidBody();
        return box;
    }
    void Update(float frameTime)
    {
        // Update reads the frame time from the global, so the global must be set before the call.
        g_frameTime = frameTime;
        m_physics->Update();
    }

    // These initialisers run when the fixture is constructed, before SetUp changes the settings.
    // TearDown can therefore put back the values that were in force before the test.
    int32_t m_savedDivisor = Config::weight_div;
    float m_savedFriction = Config::friction;
    float m_savedRestitution = Config::restitution;
    std::unique_ptr<LevelFixture> m_level;
    std::unique_ptr<CPPhysics> m_physics;
};

TEST_F(PhysicsTest, ASingletonOfKindOneAndItsName)
{
    EXPECT_EQ(GetPhysics(), m_physics.get());
    EXPECT_EQ(m_physics->TaskKind(), 1);
    EXPECT_EQ(m_physics->TypeName(), "CPPhysics");
    // The park height of -1000 is also the depth of the first retired body in the parking test.
    EXPECT_EQ(m_physics->GetParkHeight(), -1000.0f);
    m_physics.reset();
    EXPECT_EQ(GetPhysics(), nullptr);
}

TEST_F(PhysicsTest, StepsCoverOneAndAHalfTimesTheFrameTimeUpToAFrameOfAFiftieth)
{
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 10});
    StepCounter counter;
    KitSetController(box->physics->GetRigidBody(), &counter);
    struct Case {
        float frameTime;
        int steps;
        float leftover;
    };
    // A 0.2 s frame yields 0.075 s of simulated time in steps of 1/150 s: 11.25 steps, so 11 run
    // and 0.075 - 11/150 ≈ 0.00167 s is left over. A following zero frame adds no steps and keeps
    // that leftover.
    for (const Case c : {Case{0.2f, 11, 0.075f - 11 / 150.0f}, Case{0.0f, 0, 0.075f - 11 / 150.0f}}) {
        counter.steps = 0;
        Update(c.frameTime);
        EXPECT_EQ(counter.steps, c.steps) << c.frameTime;
        EXPECT_NEAR(m_physics->GetLeftover(), c.leftover, 1e-5f) << c.frameTime;
    }
    EXPECT_NEAR(m_physics->GetLeftover(), 0.00167f, 1e-5f);
}

TEST_F(PhysicsTest, NothingHappensWithoutTimeNotEvenRetiring)
{
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 10});
    // Removing the body queues it for retirement instead of freeing it at once.
    box->physics->RemoveFromWorld();
    const KitBody retired = KitBody{}; // the data forgets its body at once
    EXPECT_EQ(box->physics->GetRigidBody(), retired);
    ASSERT_EQ(m_physics->GetRetireCount(), 1u);
    // Zero, NaN and negative frame times are each ignored. They give no pass, no leftover and no
    // retirement countdown.
    for (float frameTime : {0.0f, std::nanf(""), -1.0f}) {
        Update(frameTime);
        EXPECT_EQ(m_physics->GetLeftover(), 0.0f) << frameTime;
    }
    // Only passes with positive time count down the retirement: the body survives two of them and
    // is freed in the third.
    Update(0.001f);
    Update(0.001f);
    EXPECT_EQ(m_physics->GetRetireCount(), 1u) << "two effective passes count down";
    Update(0.001f);
    EXPECT_EQ(m_physics->GetRetireCount(), 0u) << "the third frees it";
}

TEST_F(PhysicsTest, RetiredBodiesAreParkedEachAtItsOwnDepth)
{
    m_physics->InitSimulator();
    std::vector<float> heights;
    // Each retired body is parked 500 below the previous one, starting at -1000. The 199th reaches
    // -1000 - 198 * 500 = -100000, and the 200th wraps back to -1000.
    for (int i = 0; i < 200; ++i) {
        auto box = Racer({0, 0, 10});
        const KitBody body = box->physics->GetRigidBody();
        box->physics->RemoveFromWorld();
        heights.push_back(KitGetPosition(body).z);
        EXPECT_FALSE(KitIsActive(body));
    }
    EXPECT_EQ(heights[0], -1000.0f);
    EXPECT_EQ(heights[1], -1500.0f);
    EXPECT_EQ(heights[197], -99500.0f);
    EXPECT_EQ(heights[198], -100000.0f);
    EXPECT_EQ(heights[199], -1000.0f) << "past -100000 the depths start again";
}

TEST_F(PhysicsTest, ANegativeMassMakesAnAnimatedBodyAndNoneAnImmovableOne)
{
    m_physics->InitSimulator();
    // A mass of -1 yields an animated body placed at the object's position, with the object as
    // user data, and no rigid body.
    auto animated = MakeBox("crane", {1, 2, 3}, {1, 1, 1}, -1);
    m_physics->AddObject(animated->object.get(), true, 0);
    EXPECT_TRUE(animated->physics->GetAnimatedBody());
    EXPECT_FALSE(animated->physics->GetRigidBody());
    EXPECT_EQ(KitGetPosition(animated->physics->GetAnimatedBody()).z, 3.0f);
    EXPECT_EQ(KitGetUserData(animated->physics->GetAnimatedBody()), animated->object.get());

    LogCapture log;
    // A mass of 0 still gets a rigid body, but the log reports it as immovable. After a 0.05 s
    // update it is still at z 10, while a box of mass 15 beside it has fallen.
    auto still = Racer({0, 0, 10}, 0);
    EXPECT_TRUE(still->physics->GetRigidBody());
    EXPECT_TRUE(log.Contains("immovable"));
    Update(0.05f);
    EXPECT_EQ(still->object->GetPosition().z, 10.0f) << "a body without mass does not fall";
    auto falling = Racer({5, 0, 10});
    Update(0.05f);
    EXPECT_LT(falling->object->GetPosition().z, 10.0f);
}

TEST_F(PhysicsTest, SynchronisedPoseMatchesTheBodyTransform)
{
    m_physics->InitSimulator();
    auto box = Racer({1, 2, 3});
    const float half = std::numbers::pi_v<float> / 4;
    const KitBody body = box->physics->GetRigidBody();
    // A quarter turn about Z: the quaternion (0, 0, sin(pi/4), cos(pi/4)).
    KitSetRotation(body, {0, 0, std::sin(half), std::cos(half)});
    m_physics->SyncObjects();
    float transform[4][4];
    KitGetTransform(body, transform);
    const Matrix& world = box->object->GetWorldMatrix();
    // Only the first three columns of each row are compared, which covers the rotation rows and
    // the translation row.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(world.m[r][c], transform[r][c], 1e-6f) << r << "," << c;
    // Row 0 is the image of +x. After a quarter turn about Z it becomes (0, 1, 0), so m[0][1] is
    // 1.
    EXPECT_NEAR(world.m[0][1], 1.0f, 1e-6f) << "a quarter turn about Z carries +x to +y";
}

TEST_F(PhysicsTest, TheActiveSetListsEachObjectOnceAndRemovingStopsItsSync)
{
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 10});
    // Racer already added the object, so a second add must leave the count at 1.
    m_physics->AddActive(box->object.get());
    EXPECT_EQ(m_physics->GetActiveCount(), 1u);
    EXPECT_TRUE(box->physics->IsActive());
    m_physics->RemoveObject(box->object.get());
    EXPECT_FALSE(box->physics->IsActive());
    EXPECT_FALSE(m_physics->IsInActiveSet(box->object.get()));
    EXPECT_FALSE(KitIsActive(box->physics->GetRigidBody()));
    // The body is moved after removal. An update that still synchronised it would carry x = 7 to
    // the object.
    KitSetPosition(box->physics->GetRigidBody(), {7, 7, 7});
    Update(0.05f);
    EXPECT_EQ(box->object->GetPosition().x, 0.0f) << "not synchronised any more";
}

TEST_F(PhysicsTest, AfterStopOldDataHasNoBody)
{
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 10});
    // Stop drops every body, the active set and the world. The position calls after it must be
    // harmless on data that no longer has a body.
    m_physics->Stop();
    EXPECT_FALSE(box->physics->GetRigidBody());
    box->physics->SetPosition({1, 1, 1}); // nothing to move
    box->object->SetPosition({2, 2, 2});
    EXPECT_EQ(m_physics->GetActiveCount(), 0u);
    EXPECT_EQ(m_physics->GetWorld(), nullptr);
}

TEST_F(PhysicsTest, WithAnAnimatedBodySetPositionLeavesTheRigidOne)
{
    m_physics->InitSimulator();
    auto box = MakeBox("both", {}, {1, 1, 1}, 1);
    box->physics->SetAnimatedBody(KitCreateAnimatedBody(m_physics->GetWorld()));
    box->physics->SetRigidBody(KitCreateRigidBody(m_physics->GetWorld()));
    // While an animated body exists, position and rotation go to it. The rigid body stays at the
    // origin with an identity rotation (w = 1).
    box->physics->SetPosition({4, 5, 6});
    box->physics->SetRotation({0, 0, 1, 0});
    EXPECT_EQ(KitGetPosition(box->physics->GetAnimatedBody()).x, 4.0f);
    EXPECT_EQ(KitGetPosition(box->physics->GetRigidBody()).x, 0.0f);
    EXPECT_EQ(KitGetRotation(box->physics->GetRigidBody()).w, 1.0f);
}

TEST_F(PhysicsTest, ACopyHasTheRecordsButNoBody)
{
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 10});
    auto owner = std::make_unique<CPGameObject>("copy");
    // The copy registers itself with the new owner and carries the geometry records and mass, but
    // no bodies.
    std::unique_ptr<IPObject> made(box->physics->CloneFor(*owner));
    auto* copy = dynamic_cast<CPPhysicData*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(owner->GetPhysicData().Get(), copy);
    EXPECT_EQ(copy->GetGeometries().size(), 1u);
    EXPECT_EQ(copy->GetMass(), 15.0f);
    EXPECT_FALSE(copy->GetRigidBody());
    EXPECT_FALSE(copy->GetAnimatedBody());
    owner.reset(); // releases the copy before it goes
}

TEST_F(PhysicsTest, DestroyedDataFreesItsBodyAndLeavesTheActiveSet)
{
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 10});
    const KitBody body = box->physics->GetRigidBody();
    // Destroying the object and then its data must free the kit body and drop the object from the
    // active set. The later Update then runs over an empty set.
    box->object.reset();
    box->physics.reset();
    EXPECT_FALSE(KitBodyExists(body));
    EXPECT_EQ(m_physics->GetActiveCount(), 0u);
    Update(0.05f); // nothing dangling to synchronise
}

TEST_F(PhysicsTest, UnusableSettingsAndSizesAreReplacedAndLogged)
{
    // A NaN friction and a negative restitution are each reported by InitSimulator.
    Config::friction = std::nanf("");
    Config::restitution = -1;
    LogCapture log;
    m_physics->InitSimulator();
    EXPECT_TRUE(log.Contains("friction"));
    EXPECT_TRUE(log.Contains("restitution"));

    // A zero width is reported as an unusable size. The body is made without a shape, so its
    // bounds have zero width.
    auto box = MakeBox("flat", {0, 0, 10}, {1, 0, 1}, 1);
    m_physics->AddObject(box->object.get(), true, 1);
    EXPECT_TRUE(log.Contains("unusable size"));
    KitVec3 low, high;
    KitGetBounds(box->physics->GetRigidBody(), low, high);
    EXPECT_EQ(high.x - low.x, 0.0f) << "no shape";
}

TEST_F(PhysicsTest, ABoxDroppedOnTheLevelRestsAndFollowsItsBody)
{
    Plane();
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 3});
    // 80 passes of 0.05 s give the box 4 s to fall from z 3 and settle on the plane.
    for (int i = 0; i < 80; ++i)
        Update(0.05f);
    EXPECT_NEAR(box->object->GetPosition().z, 0.5f, 0.05f);
    EXPECT_GT(box->physics->m_candidateCount, 0) << "the terrain query listed the triangles below it";
}

// The list is read only between passes; a pass of many steps leaves the list of its last step's box.
TEST_F(PhysicsTest, APassLeavesTheTerrainListOfItsLastStep)
{
    Plane();
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 1});
    const KitBody body = box->physics->GetRigidBody();
    // At 400 units a second, each step moves the box across cells. A stale list from an earlier
    // step would then differ from a fresh query over the last step's bounds.
    KitSetVelocity(body, {400, 0, 0}); // some cells a step
    std::vector<KitVec3> lows, highs;
    struct BoxRecorder : PhysicsStepHook {
        std::vector<KitVec3>*lows, *highs;
        void PhysicsStep(KitController& controller, float) override
        {
            KitVec3 low, high;
            KitGetBounds(controller.body, low, high);
            lows->push_back(low);
            highs->push_back(high);
        }
    } recorder;
    recorder.lows = &lows;
    recorder.highs = &highs;
    KitSetController(body, &recorder);
    Update(0.05f);
    // More than two recorded steps make sure the pass really ran several steps before the list is
    // compared.
    ASSERT_GT(lows.size(), 2u);
    std::vector<int32_t> fresh(CPPhysicData::kMaxCandidates);
    const Vector3 low{lows.back().x, lows.back().y, lows.back().z}, high{highs.back().x, highs.back().y, highs.back().z};
    const int32_t count = m_physics->GetLevelMesh().Query(low, high, fresh.data());
    ASSERT_GT(count, 0);
    ASSERT_EQ(box->physics->m_candidateCount, count);
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.begin() + count, box->physics->m_candidates.begin()));
    // The recorder is a local object, so it is detached before it goes out of scope.
    KitSetController(body, nullptr);
}

TEST_F(PhysicsTest, TheTerrainListFollowsTheBodyIntoOtherCellsAndOntoANewLevel)
{
    // A list is kept while its body stays in the same cells; each case is checked against a fresh query.
    Plane();
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 1});
    const KitBody body = box->physics->GetRigidBody();
    std::vector<int32_t> fresh(CPPhysicData::kMaxCandidates);
    // Runs the terrain callback directly for the given bounds and checks that the stored list
    // equals a fresh query of the level mesh over the same bounds.
    auto check = [&](Vector3 low, Vector3 high, const char* what) {
        m_physics->TerrainQueryCallback(body, low, high);
        const int32_t count = m_physics->GetLevelMesh().Query(low, high, fresh.data());
        ASSERT_GT(count, 0) << what;
        ASSERT_EQ(box->physics->m_candidateCount, count) << what;
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.begin() + count, box->physics->m_candidates.begin())) << what;
    };
    check({-1, -1, 0}, {1, 1, 2}, "first");
    check({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2}, "the same cells");
    check({60, 60, 0}, {62, 62, 2}, "other cells");
    const std::vector<int32_t> before(fresh.begin(), fresh.begin() + box->physics->m_candidateCount);
    // Writing a different count from outside must not let the callback keep its list as if it were
    // unchanged.
    box->physics->m_candidateCount = 3;
    check({60, 60, 0}, {62, 62, 2}, "a count written elsewhere");
    // The same grid of cells over other triangles.
    m_level = MakeLevel(LevelBuilder().Plane(100, 5));
    // A plane of other triangles over the same grid of cells. A list kept because the cells match
    // would still hold the old level's triangles.
    ASSERT_TRUE(m_physics->BuildLevelCollisionMesh(m_level->mesh.get()));
    check({60, 60, 0}, {62, 62, 2}, "a new level");
    EXPECT_FALSE(std::equal(before.begin(), before.end(), box->physics->m_candidates.begin(),
                            box->physics->m_candidates.begin() + box->physics->m_candidateCount))
        << "the new level lists other triangles there";
}

TEST_F(PhysicsTest, TheGroundDecalOverThePlaneGetsItsTriangles)
{
    // Registers the render hooks that supply the body's terrain candidates and the terrain itself
    // to the ground quad.
    InstallVehicles();
    Plane();
    m_physics->InitSimulator();
    auto box = Racer({3, 3, 1});
    Update(0.05f);
    ASSERT_GT(box->physics->m_candidateCount, 0);
    const RenderHooks& hooks = GetRenderHooks();
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(BuildGroundQuad({1, 2, 0.5f}, box->object->GetWorldMatrix(), hooks.terrainCandidates(*box->physics),
                                hooks.terrain(), vertices, indices));
    ASSERT_FALSE(vertices.empty());
    // The quad is built from whole triangles, three vertices each.
    EXPECT_EQ(vertices.size() % 3, 0u);
    for (const MeshVertex& v : vertices)
        EXPECT_NEAR(v.position.z, 0.03f, 1e-6f) << "the plane's triangles, raised a little";
}

TEST_F(PhysicsTest, MovingAndTurningTheObjectMovesItsBody)
{
    m_physics->InitSimulator();
    auto box = Racer({0, 0, 10});
    // Moving and turning the object must reach its rigid body. The half turn about Z is checked
    // through the magnitude of z, because its sign may flip.
    box->object->SetPosition({4, 5, 6});
    box->object->SetRotation({0, 0, 1, 0});
    const KitBody body = box->physics->GetRigidBody();
    EXPECT_EQ(KitGetPosition(body).x, 4.0f);
    EXPECT_NEAR(std::fabs(KitGetRotation(body).z), 1.0f, 1e-6f);
}

TEST_F(PhysicsTest, PassingASizeLimitIsReportedOnceAndNotEnforced)
{
    m_physics->InitSimulator();
    LogCapture log;
    std::vector<std::unique_ptr<BodyFixture>> boxes;
    // 502 bodies pass the limit of 500 twice over. The message must still appear only once.
    for (int i = 0; i < 502; ++i) {
        boxes.push_back(MakeBox("box", {0, 0, static_cast<float>(i)}, {1, 1, 1}, 1));
        m_physics->AddObject(boxes.back()->object.get(), true, 1);
    }
    EXPECT_TRUE(boxes.back()->physics->GetRigidBody()) << "the body is still made";
    const std::string once = "more than 500 rigid bodies";
    const size_t first = log.Text().find(once);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.Text().find(once, first + 1), std::string::npos);
}

} // namespace
