// The racer on the physics world: a car built in code (box 2 x 4 x 1, mass 1500 / 100, four wheels) on a large
// plane under the fake level's oval, stepped through CPPhysics::Update and RaceStep at 1/60 s. Recovery puts an
// overturned car back on the path; the car's own velocity feeds the falling test, the forced brake and drifts.
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"

#include "Render/Camera.h"
#include "Scene/KitVectors.h"
#include "Scene/SceneServices.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace racertest;
using namespace vehicletest;

namespace {

constexpr float kFrame = 1.0f / 60;

class RacerRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSceneServices();
        Config::weight_div = 100;
        g_frameTime = 0;
        m_physics = std::make_unique<CPPhysics>();
        m_plane = MakeLevel(LevelBuilder().Plane(200, 20));
        ASSERT_TRUE(m_physics->BuildLevelCollisionMesh(m_plane->mesh.get()));
        m_physics->InitSimulator();
        m_level.player = &m_racer;
        m_level.camera = &m_camera;
        m_racer.m_isPlayer = true;
        m_racer.m_sideFlags = RacerObject::kPlayerCar;
    }
    void TearDown() override
    {
        m_racer.SetCar(nullptr); // the world deletes the car it made
        m_physics.reset();
        Config::weight_div = m_savedDivisor;
        g_frameTime = 0;
    }

    /// Builds the car at a pose, as the level load does: bodies, then the car, then the shadow-less racer.
    void Build(Vector3 position, Quaternion rotation = QuaternionIdentity())
    {
        m_physicData = std::make_unique<CPPhysicData>(&m_racer);
        m_physicData->SetBoxMass(2, 4, 1, 1500);
        m_physicData->AddBox({0, 0, 0}, {0, 0, 0, 1}, 2, 1, 4, 1500); // x, height, y
        m_racer.SetPhysicData(m_physicData.get());
        m_racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
        const Vector3 wheels[4] = {{0.8f, -1.3f, 0}, {-0.8f, -1.3f, 0}, {0.8f, 1.3f, 0}, {-0.8f, 1.3f, 0}};
        for (int i = 0; i < 4; ++i) {
            m_wheels.push_back(std::make_unique<CPGameObject>("w" + std::to_string(i)));
            m_wheels.back()->SetPosition(wheels[i]);
            m_racer.AddChild(m_wheels.back().get());
        }
        m_racer.SetPosition(position);
        m_racer.SetRotation(rotation);
        m_racer.UpdateTransform();
        m_physics->AddActive(&m_racer);
        m_physics->AddObject(&m_racer, true, 1);
        m_physics->CreateCar(&m_racer, false);
        ASSERT_TRUE(m_racer.GetCar());
    }
    /// Physics and race steps for `seconds` of physics time (150 steps a second; the world runs at 1.5 x).
    void Run(float seconds)
    {
        const int frames = static_cast<int>(std::lround(seconds / (1.5f * kFrame)));
        for (int i = 0; i < frames; ++i) {
            g_frameTime = kFrame;
            m_physics->Update();
            m_racer.RaceStep(kFrame);
        }
    }
    KitBody Body() const { return m_physicData->GetRigidBody(); }

    int32_t m_savedDivisor = Config::weight_div;
    ScriptRecorder m_scripts;
    CPGameData m_data;
    FakeRaceLevel m_level;
    CPCamera m_camera;
    std::unique_ptr<LevelFixture> m_plane;
    std::unique_ptr<CPPhysicData> m_physicData; // outlives its owner
    RacerObject m_racer;
    std::vector<std::unique_ptr<CPGameObject>> m_wheels; // go before the racer
    std::unique_ptr<CPPhysics> m_physics;
};

TEST_F(RacerRecoveryTest, ACarOnItsRoofIsPutBackUprightOnTheNearestNodeAtRest)
{
    // Upside down on the bottom straight, over node 10 (x from 0 to 10.5), which is raced toward -X.
    Build({3, -m_level.radius, 1.0f}, QuaternionRotationAxis({0, 1, 0}, kPi));
    m_racer.m_recoveryCooldown = 100; // let it come to rest on its roof first
    Run(1.0f);
    ASSERT_GT(m_physicData->m_candidateCount, 0) << "on the mesh";
    ASSERT_LT(Vec3TransformNormal({0, 0, 1}, m_racer.GetWorldMatrix()).z, -0.99f) << "still on its roof";

    m_racer.m_recoveryCooldown = 0;
    m_racer.RaceStep(kFrame);
    const PathNodeData& node = *m_level.nodes[10];
    const float phi = node.angle;
    ASSERT_NEAR(phi, kPi, 1e-5f);
    const Vector3 expected = node.start + Vector3{0, 0, 2};
    EXPECT_NEAR(Vec3Length(m_racer.GetPosition() - expected), 0, 1e-5f);
    EXPECT_NEAR(Vec3Length(FromKit(KitGetPosition(Body())) - expected), 0, 1e-4f);
    EXPECT_EQ(Vec3Length(FromKit(KitGetVelocity(Body()))), 0.0f);
    EXPECT_EQ(Vec3Length(FromKit(KitGetAngularVelocity(Body()))), 0.0f);
    EXPECT_EQ(m_racer.m_recoveryCooldown, 1.0f - kFrame) << "set to 1, then counted down in the same step";
    const Matrix& world = m_racer.GetWorldMatrix();
    EXPECT_NEAR(Vec3TransformNormal({0, 0, 1}, world).z, 1.0f, 1e-5f) << "upright";
    const Vector3 nose = Vec3TransformNormal({0, -1, 0}, world);
    EXPECT_NEAR(nose.x, std::cos(phi), 1e-5f);
    EXPECT_NEAR(nose.y, std::sin(phi), 1e-5f);
    const Vector3 w0 = m_racer.FindChild("w0")->GetPosition();
    EXPECT_NEAR(w0.x, 0.8f, 1e-6f) << "the children keep their places in the car";
    EXPECT_NEAR(w0.y, -1.3f, 1e-6f);
    EXPECT_NEAR(m_camera.SmoothedHeading(), phi, 1e-5f);
    EXPECT_TRUE(m_racer.m_flashFadeOut);

    // The body went with the racer: it lands on its wheels where it was put, and stays.
    Run(3.0f);
    EXPECT_NEAR(m_racer.GetPosition().x, expected.x, 0.3f);
    EXPECT_NEAR(m_racer.GetPosition().y, expected.y, 0.3f);
    EXPECT_LT(m_racer.GetPosition().z, 1.6f);
    EXPECT_GT(Vec3TransformNormal({0, 0, 1}, m_racer.GetWorldMatrix()).z, 0.99f);
}

TEST_F(RacerRecoveryTest, AFallingCarIsRecoveredButAFastOneDroppingSlowlyIsNot)
{
    struct Case {
        Vector3 velocity;
        bool recovered;
    };
    Build({3, -m_level.radius, 50});
    for (const Case c : {Case{{0, 0, -20}, true}, Case{{0, 0, -4}, false}, Case{{20, 0, -6}, false},
                         Case{{3, 0, -20}, true}}) {
        m_racer.SetPosition({3, -m_level.radius, 50});
        m_racer.UpdateTransform();
        m_physicData->SetPosition({3, -m_level.radius, 50});
        KitSetVelocity(Body(), {c.velocity.x, c.velocity.y, c.velocity.z});
        g_frameTime = 0.0045f; // one physics step: the car reads the body's velocity
        m_physics->Update();
        m_physicData->m_candidateCount = 3; // as if over the mesh
        m_racer.m_recoveryCooldown = 0;
        m_racer.RecoverToTrack(false);
        EXPECT_EQ(m_racer.m_recoveryCooldown, c.recovered ? 1.0f : 0.0f)
            << c.velocity.x << " " << c.velocity.z;
    }
}

TEST_F(RacerRecoveryTest, AnImpulseMovesTheRacersBody)
{
    Build({3, -m_level.radius, 50});
    m_racer.ApplyImpulse(m_racer.GetPosition(), {15, 0, 30});
    const Vector3 v = FromKit(KitGetVelocity(Body()));
    EXPECT_NEAR(v.x, 1.0f, 1e-5f) << "15 kg";
    EXPECT_NEAR(v.z, 2.0f, 1e-5f);

    RacerObject bodiless;
    bodiless.ApplyImpulse({}, {1, 1, 1}); // nothing to push
}

TEST_F(RacerRecoveryTest, TheForcedBrakeHoldsAFastCarForFourSeconds)
{
    Build({3, -m_level.radius, 50});
    AddParts(m_racer, {"lflarerear", "rflarerear"}, m_wheels);
    m_racer.FindChild("lflarerear")->SetVisible(false);
    KitSetVelocity(Body(), {0, -20, 0});
    g_frameTime = 0.0045f;
    m_physics->Update();
    ASSERT_GT(m_racer.GetCar()->GetSpeed(), 19.0f);

    m_racer.m_recoveryCooldown = 100; // in the air: no recovery
    m_racer.m_forcedBrake = true;
    for (int i = 0; i < 3; ++i) {
        m_racer.RaceStep(1.0f);
        EXPECT_TRUE(m_racer.m_forcedBrake) << i;
        EXPECT_TRUE(m_racer.GetCar()->GetHandbrake());
    }
    m_racer.RaceStep(1.0f);
    EXPECT_FALSE(m_racer.m_forcedBrake);
    EXPECT_FALSE(m_racer.GetCar()->GetHandbrake());
}

TEST_F(RacerRecoveryTest, ADriftGrowsByTheFrameTimeWhileTheCarSlidesAndSteers)
{
    m_data.texts["drift_time"] = "Drift";
    Build({3, -m_level.radius, 1.3f});
    m_racer.GetCar()->SetBrake(true);
    m_racer.SetControls(0, 0.3f);
    Run(0.5f);
    ASSERT_GT(m_racer.GetCar()->GetSlide(), 0.0f);
    m_scripts.Take();
    m_racer.m_driftTime = 0;

    g_frameTime = 0.25f; // the race step's own length does not count
    for (int i = 0; i < 3; ++i)
        m_racer.RaceStep(kFrame);
    EXPECT_FLOAT_EQ(m_racer.m_driftTime, 0.75f);
    EXPECT_TRUE(m_scripts.Take("game_interface").size() == 3u) << "only the arrows";

    // The steering reaches the car at the step's end, so the step after letting go still drifts.
    m_racer.SetControls(0, 0);
    m_racer.RaceStep(kFrame);
    m_racer.RaceStep(kFrame);
    const std::vector<std::string> sent = m_scripts.Take("game_interface");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], "game_interface bonus_points2 time,Drift,1.000000");
    EXPECT_EQ(m_racer.m_driftTime, 0.0f);
}

} // namespace
