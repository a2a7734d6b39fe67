/*
 * Tests the perspective camera's frustum planes and box culling, the chase camera's per-frame
 * update, and how chase cameras become current and attach to render layers. The fixture sets the
 * screen to 800x600 and the clip distance setting to 200, and saves the global frame time. Its
 * teardown restores all of these and clears the level view, so each test may overwrite these
 * globals. A fake level view supplies the car direction, path heading and steering that the chase
 * camera reads, and an access class writes shake state directly. Each update scenario builds a
 * fresh chase camera, prepares it, sets the frame time, runs one Update and checks the result.
 */
#include "Render/Camera.h"
#include "Render/LevelView.h"
#include "Render/PerspectiveCamera.h"

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Render.h"
#include "Render/RenderInstaller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

/// Starts a chase camera's update from a chosen shake state.
class CameraTestAccess {
public:
    // Writes both shake fields so the next Update starts from a known amplitude and a known
    // previous speed. The scenarios pair this with m_speed to choose between a rising, a decaying
    // and a zeroed amplitude.
    static void SeedShake(CPCamera& camera, float amplitude, float previousSpeed)
    {
        camera.m_shakeAmplitude = amplitude;
        camera.m_previousSpeed = previousSpeed;
    }
};

namespace {


// Screen size and clip distance as the settings give them, restored after each test.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved in the order width, height, distance; TearDown reads them back by these same
        // indexes.
        m_saved = {Config::screenWidth, Config::screenHeight, Config::distance};
        Config::screenWidth = 800;
        Config::screenHeight = 600;
        Config::distance = 200;
        // Scenarios overwrite the global frame time, so it is saved alongside the settings.
        m_savedFrameTime = g_frameTime;
    }
    void TearDown() override
    {
        Config::screenWidth = m_saved[0];
        Config::screenHeight = m_saved[1];
        Config::distance = m_saved[2];
        g_frameTime = m_savedFrameTime;
        // Tests hand SetLevelView pointers to local or shared fake views; clearing it keeps a
        // later test from reading a view that no longer exists.
        SetLevelView(nullptr);
    }

private:
    std::vector<int32_t> m_saved;
    float m_savedFrameTime = 0;
};

// Each override returns a public field, so a test controls exactly what the chase camera reads.
// The defaults describe a car driving along +x, not following a path, with zero heading and zero
// steering.
class FakeLevelView : public LevelView {
public:
    Vector3 CarDirection() const override { return m_direction; }
    bool FollowsPath() const override { return m_followsPath; }
    float PathHeading() const override { return m_pathHeading; }
    float PlayerSteering() const override { return m_steering; }

    Vector3 m_direction{1, 0, 0};
    bool m_followsPath = false;
    float m_pathHeading = 0;
    float m_steering = 0;
};

// A camera at the origin looking along +x, 90 degrees high, clipped at 1 and 100.
void LookAlongX(CPPerspectiveCamera& camera)
{
    camera.m_eye = {0, 0, 0};
    camera.m_target = {1, 0, 0};
    camera.m_up = {0, 0, 1};
    camera.m_fov = kPi / 2;
    camera.m_near = 1;
    camera.m_far = 100;
    // Marks both matrices dirty so that UpdateMatrices picks up the fields written directly above.
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
}

// Evaluates ax + by + cz + d at p; the tests read a positive value as inside and a negative one as
// outside. For example, the plane (1, 0, 0, -1) gives 49 at (50, 0, 0).
float PlaneValue(const Vector4& plane, Vector3 p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w; }

// Returns false at the first NaN or infinity among the matrix elements. It is used to check that
// degenerate settings still leave usable matrices.
bool IsFinite(const Matrix& m)
{
    for (auto& row : m.m)
        for (float value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

// Compares each component separately, within 1e-4 unless a caller passes a tolerance.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

// A box counts as visible if any part of it reaches into the frustum, including boxes that
// straddle the eye, cross the far plane or enclose the whole frustum. Only boxes lying wholly
// outside one face are rejected.
TEST_F(CameraTest, BoxVisibilityAgainstTheFrustum)
{
    CPPerspectiveCamera camera;
    LookAlongX(camera);
    struct Case {
        const char* name;
        Vector3 min, max;
        bool visible;
    };
    const Case cases[] = {
        {"ahead", {10, -1, -1}, {12, 1, 1}, true},
        {"behind the eye", {-12, -1, -1}, {-10, 1, 1}, false},
        {"straddling the eye", {-5, -1, -1}, {5, 1, 1}, true},
        {"beyond the far plane", {150, -1, -1}, {160, 1, 1}, false},
        {"across the far plane", {90, -1, -1}, {110, 1, 1}, true},
        {"far to the left", {10, 50, -1}, {12, 60, 1}, false},
        {"far below", {10, -1, -60}, {12, 1, -50}, false},
        {"around the whole frustum", {-500, -500, -500}, {500, 500, 500}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera.IsBoxVisible(c.min, c.max), c.visible) << c.name;
}

// Each plane must be positive at a central point and negative just outside its own face. Every
// other plane must stay positive at that same outside point. Together these fix both the sign
// convention and the plane order.
TEST_F(CameraTest, AllSixPlaneNormalsPointInwards)
{
    CPPerspectiveCamera camera;
    LookAlongX(camera);
    Vector3 inside{50, 0, 0};
    // One point just outside each face, in the planes' order: near, far, left, right, bottom, top. Looking along
    // +x with z up, the screen's right is +y. The aspect is 4:3, so at x = 50 the side faces are at |y| = 66.7
    // and the top and bottom at |z| = 50.
    const Vector3 outside[6] = {{0.5f, 0, 0}, {101, 0, 0}, {50, -70, 0}, {50, 70, 0}, {50, 0, -52}, {50, 0, 52}};
    for (int p = 0; p < 6; ++p) {
        EXPECT_GT(PlaneValue(camera.m_planes[p], inside), 0) << "plane " << p;
        EXPECT_LT(PlaneValue(camera.m_planes[p], outside[p]), 0) << "plane " << p;
        for (int q = 0; q < 6; ++q) {
            if (q != p) {
                EXPECT_GT(PlaneValue(camera.m_planes[q], outside[p]), 0) << "plane " << q << " at point " << p;
            }
        }
    }
}

TEST_F(CameraTest, ProjectionSurvivesAZeroFieldOfViewAndBadClipSettings)
{
    CPPerspectiveCamera camera;
    camera.m_target = {0, 1, 0};
    camera.m_fov = 0; // what the chase camera's fixed view starts with
    camera.m_far = 0; // a `distance` setting of 0
    camera.m_viewDirty = camera.m_projectionDirty = true;
    // A height of 0 leaves no usable width-to-height ratio; the matrices must still come out
    // finite.
    Config::screenHeight = 0;
    camera.UpdateMatrices();
    EXPECT_TRUE(IsFinite(camera.m_projection));
    EXPECT_TRUE(IsFinite(camera.m_wideProjection));
    EXPECT_TRUE(IsFinite(camera.m_viewProjectionInverse));
    EXPECT_TRUE(camera.IsBoxVisible({-0.001f, 1.5f, -0.001f}, {0.001f, 1.6f, 0.001f}));
}

// Each new chase camera makes its main camera current. Deleting one that is not current leaves the
// current camera alone, while deleting the current one clears it. The hook sees two destroyed
// cameras per chase camera, and the second chase camera's main camera is reported third.
TEST_F(CameraTest, TheNewestChaseCameraIsCurrentUntilItGoes)
{
    // Static, so the capture-less lambda can reach it.
    static std::vector<CPBaseCamera*> destroyed;
    destroyed.clear();
    SetCameraDestroyedHook([](CPBaseCamera* camera) { destroyed.push_back(camera); });

    auto* first = new CPCamera;
    EXPECT_EQ(g_currentCamera, first->GetMainCamera());
    // With Config::distance at 200, the main camera clips at 200 and the far camera at 2000.
    EXPECT_EQ(first->GetMainCamera()->m_far, 200.0f);
    EXPECT_EQ(first->GetFarCamera()->m_far, 2000.0f);
    auto* second = new CPCamera;
    EXPECT_EQ(g_currentCamera, second->GetMainCamera());

    CPPerspectiveCamera* secondMain = second->GetMainCamera().Get();
    delete first; // not current: the current camera stays
    EXPECT_EQ(g_currentCamera.Get(), secondMain);
    EXPECT_EQ(destroyed.size(), 2u);
    delete second;
    EXPECT_FALSE(g_currentCamera);
    ASSERT_EQ(destroyed.size(), 4u);
    EXPECT_EQ(destroyed[2], secondMain);
    SetCameraDestroyedHook(nullptr);
}

TEST_F(CameraTest, UpdateEdgeCases)
{
    // Each scenario prepares a fresh chase camera, runs one update with the given frame time and checks it.
    struct Scenario {
        const char* name;
        float frameTime;
        std::function<void(CPCamera&)> prepare;
        std::function<void(CPCamera&)> check;
    };
    auto level = std::make_shared<FakeLevelView>();
    const Scenario scenarios[] = {
        {"a 0.5 s frame is stepped as 0.1 s", 0.5f,
         [](CPCamera& c) {
             c.m_targetFov = 60;
             c.SetDistance(10);
             c.m_targetDistance = 20;
         },
         [](CPCamera& c) {
             EXPECT_FLOAT_EQ(c.CurrentFov(), 12);      // 2 x 0.1 x 60
             EXPECT_FLOAT_EQ(c.CurrentDistance(), 12); // 10 + 2 x 0.1 x 10
             // The main camera's field of view is the current value in degrees converted to
             // radians, 12 × pi / 180.
             EXPECT_NEAR(c.GetMainCamera()->m_fov, 12 * 0.017453292f, 1e-6f);
         }},
        {"no update asked and the heading unchanged: nothing moves", 0.05f,
         [](CPCamera& c) {
             // With no update requested and the heading target equal to the reference heading,
             // Update must leave the eye at the origin and the view still dirty, even though the
             // look-at point moved.
             c.m_needsUpdate = false;
             c.m_headingTarget = c.m_referenceHeading = 1;
             c.m_lookAt = {100, 100, 100};
         },
         [](CPCamera& c) {
             ExpectNear(c.GetMainCamera()->m_eye, {0, 0, 0});
             EXPECT_TRUE(c.GetMainCamera()->m_viewDirty); // still as constructed
             EXPECT_EQ(c.CurrentFov(), 0);
         }},
        {"the heading turns the short way round", 0.05f,
         [](CPCamera& c) {
             // Going from -3 to 3 directly is a step of 6 radians. Lifting -3 by 2π gives 3.283,
             // so the step becomes -0.283 and the heading turns down toward 3. The 0.4 fraction is
             // 8 times the 0.05 s frame.
             c.m_headingTarget = 3.0f;
             c.SetYaw(-3.0f);
         },
         [](CPCamera& c) {
             // -3 + 2 pi = 3.283, then 0.4 of the way to 3.0
             EXPECT_NEAR(c.SmoothedHeading(), 3.2831853f + 0.4f * (3.0f - 3.2831853f), 1e-5f);
         }},
        {"a speed jump raises the shake amplitude", 0.05f, [](CPCamera& c) { c.m_speed = 10; },
         [](CPCamera& c) {
             EXPECT_FLOAT_EQ(c.ShakeAmplitude(), 0.5f); // 0.05 x 10
             EXPECT_FLOAT_EQ(c.PreviousSpeed(), 10);
             EXPECT_GT(c.SmoothedAmplitude(), 0);
         }},
        {"steady speed lets the amplitude decay", 0.05f,
         [](CPCamera& c) {
             c.m_speed = 10;
             // The previous speed equals the current speed, so there is no jump and the amplitude
             // decays from 2 to 1.9 over one 0.05 s frame.
             CameraTestAccess::SeedShake(c, 2, 10);
         },
         [](CPCamera& c) { EXPECT_FLOAT_EQ(c.ShakeAmplitude(), 1.9f); }},
        {"a speed at or below the amplitude zeroes it", 0.05f,
         [](CPCamera& c) {
             c.m_speed = 2;
             // The speed 2 does not exceed the amplitude 2, so the amplitude drops straight to 0.
             CameraTestAccess::SeedShake(c, 2, 0);
         },
         [](CPCamera& c) { EXPECT_EQ(c.ShakeAmplitude(), 0); }},
        {"held at half the distance, the camera drops by the rest", 0.05f,
         [](CPCamera& c) {
             c.SetDistance(10);
             c.m_elevationAngle = kPi; // level with the look-at point
             c.m_headingTarget = 0;
             c.SetYaw(0);
             c.m_distanceDivisor = 1;
             c.m_speed = 8;
             CameraTestAccess::SeedShake(c, 0, 8); // raw distance 10 - 8 = 2, under half of 10
             c.m_lookAt = {1, 2, 3};
         },
         [](CPCamera& c) {
             // At heading 0 the eye is held half the distance, 5, along +x. It sits 3 lower, the 5
             // − 2 by which the raw distance falls short of that half. The far camera shares the
             // same eye.
             ExpectNear(c.GetMainCamera()->m_eye, {1 + 5, 2, 3 - 3});
             ExpectNear(c.GetFarCamera()->m_eye, {1 + 5, 2, 3 - 3});
         }},
        {"without a level the heading target stays as written", 0.05f,
         [](CPCamera& c) { c.m_headingTarget = 1.25f; }, [](CPCamera& c) { EXPECT_EQ(c.m_headingTarget, 1.25f); }},
        {"the car's direction and steering set the heading target", 0.05f,
         [level](CPCamera&) {
             level->m_direction = {0, -3, 5}; // height is ignored
             // The heading comes from x and y only: atan2(-3, 0) = -π/2. The steering adds 0.25,
             // and the sum is wrapped up by 2π to about 4.98.
             level->m_steering = 0.25f;
             SetLevelView(level.get());
         },
         [](CPCamera& c) { EXPECT_NEAR(c.m_headingTarget, -kPi / 2 + 0.25f + 2 * kPi, 1e-5f); }},
        {"following the path takes its heading, a quarter turn on", 0.05f,
         [level](CPCamera&) {
             level->m_followsPath = true;
             // The path heading 0.5 plus a quarter turn gives the target. The smoothed heading
             // starts at 0 and moves 0.2 of the way, which is 4 × 0.05.
             level->m_pathHeading = 0.5f;
             SetLevelView(level.get());
         },
         [](CPCamera& c) {
             EXPECT_NEAR(c.m_headingTarget, 0.5f + kPi / 2, 1e-6f);
             // the rate is 4t, not 8t
             EXPECT_NEAR(c.SmoothedHeading(), 0.2f * (0.5f + kPi / 2), 1e-5f);
         }},
        {"the fixed view takes eye, target and up as given", 0.05f,
         [](CPCamera& c) {
             // With the fixed view on, the eye, target and up are copied as given, while the
             // projection is still built from the constructor's zero field of view.
             c.m_fixedView = true;
             c.m_fixedEye = {0, 0, 50};
             c.m_fixedTarget = {0, 0, 0};
             c.m_fixedUp = {0, 1, 0};
         },
         [](CPCamera& c) {
             auto main = c.GetMainCamera();
             ExpectNear(main->m_eye, {0, 0, 50});
             ExpectNear(main->m_target, {0, 0, 0});
             EXPECT_TRUE(IsFinite(main->m_projection)); // its field of view is still the constructor's 0
             EXPECT_TRUE(main->IsBoxVisible({-0.01f, -0.01f, 0}, {0.01f, 0.01f, 1}));
         }},
        {"a zero frame time changes nothing and yields no NaN", 0.0f, [](CPCamera& c) { c.m_speed = 5; },
         [](CPCamera& c) {
             // A zero frame time must leave the amplitude at 0 despite the speed of 5, and the
             // view must contain no NaN.
             EXPECT_EQ(c.ShakeAmplitude(), 0);
             EXPECT_TRUE(IsFinite(c.GetMainCamera()->m_view));
         }},
    };
    // Resetting the shared fake view and clearing the level view before each scenario keeps one
    // scenario's level settings out of the next. Only the level scenarios install the view again,
    // in their prepare step.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        *level = FakeLevelView{};
        SetLevelView(nullptr);
        CPCamera camera;
        s.prepare(camera);
        g_frameTime = s.frameTime;
        camera.Update();
        s.check(camera);
    }
}

// After 300 frames of 1/60 s with the car heading +y, the eye must sit behind and above the
// look-at point at exactly the set distance of 7. The field of view must also have settled at its
// target of 60.
TEST_F(CameraTest, ChaseCameraSettlesBehindAndAboveTheCar)
{
    FakeLevelView level;
    level.m_direction = {0, 1, 0}; // the car drives along +y
    SetLevelView(&level);
    CPCamera camera;
    camera.SetDistance(7);
    camera.m_elevationAngle = 0.2f; // from straight above: the camera sits low behind, looking level
    camera.m_targetFov = 60;
    camera.m_lookAt = {10, 20, 2};
    g_frameTime = 1.0f / 60;
    for (int i = 0; i < 300; ++i)
        camera.Update();

    auto main = camera.GetMainCamera();
    Vector3 eye = main->m_eye;
    EXPECT_NEAR(eye.x, 10, 1e-3f);
    EXPECT_LT(eye.y, 20);  // behind
    EXPECT_GT(eye.z, 2);   // above
    EXPECT_NEAR(Vec3Length(eye - camera.m_lookAt), 7, 1e-3f);
    EXPECT_GT(main->m_target.y, eye.y); // looking the car's way
    EXPECT_NEAR(camera.CurrentFov(), 60, 0.01f);

    // The car is in view; what lies behind the camera or past the main camera's far plane is not, though the far
    // camera still sees the latter.
    EXPECT_TRUE(main->IsBoxVisible({9, 19, 1}, {11, 21, 3}));
    EXPECT_FALSE(main->IsBoxVisible({9, -40, 1}, {11, -30, 3}));
    // The box lies about 380 units past the look-at point. That is beyond the main camera's far
    // plane at 200 but within the far camera's 2000.
    EXPECT_FALSE(main->IsBoxVisible({9, 400, -10}, {11, 410, 10}));
    EXPECT_TRUE(camera.GetFarCamera()->IsBoxVisible({9, 400, -10}, {11, 410, 10}));
}

// Activating the chase camera's cameras on layers 16 and 120 attaches them to those render layers.
// Deleting the chase camera detaches both, while the layers remain and keep a use count of 1.
TEST_F(CameraTest, LayersDrawWithTheChaseCamerasUntilTheyGo)
{
    InstallRenderServices();
    CPRender render([]() -> GfxDevice* { return NullDevice::Create(); });
    ASSERT_TRUE(render.Start());
    auto* camera = new CPCamera;
    camera->ActivateMainCamera(16);
    camera->ActivateFarCamera(120);
    const RenderLayer* main = render.Layers().Find(16);
    const RenderLayer* far = render.Layers().Find(120);
    ASSERT_TRUE(main && far);
    EXPECT_EQ(main->camera, camera->GetMainCamera());
    EXPECT_EQ(far->camera, camera->GetFarCamera());

    // A deleted level's cameras are not drawn with; the layers keep their uses.
    delete camera;
    EXPECT_FALSE(main->camera);
    EXPECT_FALSE(far->camera);
    EXPECT_EQ(main->users, 1);
    render.Stop();
}
