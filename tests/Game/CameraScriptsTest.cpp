/*
 * Runs the camera, light, debug-line and tuning script functions through the race script fixture
 * on sample level 0. Each test passes Lua text to Run and expects an empty error string. It then
 * reads Lua globals, the level, its chase camera or the renderer. The light functions write the
 * global level light, so SetUp saves it and TearDown restores it before the base fixture tears
 * down.
 */
#include "RaceScriptFixture.h"

#include "Core/Random.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/PerspectiveCamera.h"
#include "Vehicles/Car.h"

class CameraScriptsTest : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        ASSERT_TRUE(LoadSample(0));
        // A test that replaces chaseCamera has to refresh this raw pointer itself.
        m_camera = m_level->chaseCamera.get();
        m_savedLight = g_levelLight;
    }
    void TearDown() override
    {
        g_levelLight = m_savedLight;
        RaceScriptTest::TearDown();
    }
    void SetGlobal(const char* name, IPObject* object)
    {
        // Only the pointer reaches Lua, so the stack objects a test passes stay valid just for
        // that test.
        lua_pushlightuserdata(L, object);
        lua_setglobal(L, name);
    }
    CPCamera* m_camera = nullptr;
    D3DLIGHT9 m_savedLight;
};

TEST_F(CameraScriptsTest, ChangeGameCameraGoesRoundThreeModes)
{
    m_level->SetCameraMode(0);
    ASSERT_EQ(Run("a = ChangeGameCamera(); b = ChangeGameCamera(); c = ChangeGameCamera()"), "");
    // From mode 0 the three calls give 1, 2 and 0, which concatenate to "120".
    EXPECT_EQ(Global("a") + Global("b") + Global("c"), "120");
    // Outside the three modes the call adds one without wrapping, so 7 gives 8.
    m_level->cameraMode = 7; // a mode set by other means only steps on
    ASSERT_EQ(Run("d = ChangeGameCamera()"), "");
    EXPECT_EQ(Global("d"), "8");
}

// The same view again changes nothing and leaves the random sequence where it was.
TEST_F(CameraScriptsTest, SetCameraSwitchesTheViewOnceAndDrawsTwice)
{
    RandomSeed(7);
    // The first three values of seed 7 are read and then the seed is reset, so each value can be
    // matched to a draw made inside SetCamera.
    const int first = RandomInt(), second = RandomInt(), third = RandomInt();
    RandomSeed(7);
    m_level->cameraSubMode = 0;
    m_level->cameraModeTime = 3;
    ASSERT_EQ(Run("SetCamera(true); SetCamera(1)"), "");
    // The next value being the third shows the two calls made exactly two draws: the first sets
    // the shake sign, the second sets the elevation, and SetCamera(1) on the view already chosen
    // draws none.
    EXPECT_EQ(RandomInt(), third);
    EXPECT_EQ(m_level->cameraSubMode, 1);
    EXPECT_EQ(m_level->cameraModeTime, 0);
    EXPECT_EQ(m_level->cameraShakeSign, first % 2 == 0 ? -1.0f : 1.0f);
    // A second draw divisible by four gives -0.2617994 rad (-15 degrees); any other value gives
    // -90 degrees.
    EXPECT_FLOAT_EQ(m_camera->m_elevationAngle, second % 4 == 0 ? -0.2617994f : -1.5707964f);

    m_level->focusHeading = 0.75f;
    ASSERT_EQ(Run("SetCamera(false)"), "");
    EXPECT_EQ(m_level->cameraSubMode, 0);
    // Leaving the view snaps the smoothed heading to the focus heading.
    EXPECT_FLOAT_EQ(m_camera->SmoothedHeading(), 0.75f);
}

TEST_F(CameraScriptsTest, FirstFieldOfViewIsTakenAtOnceLaterOnesAreEased)
{
    m_level->chaseCamera = std::make_unique<CPCamera>();
    m_camera = m_level->chaseCamera.get();
    ASSERT_EQ(Run("SetFOV(60)"), "");
    // 60 degrees in radians is 1.0471975.
    EXPECT_FLOAT_EQ(m_camera->GetMainCamera()->m_fov, 1.0471975f);
    EXPECT_FLOAT_EQ(m_camera->GetFarCamera()->m_fov, 1.0471975f);
    // The NaN from 0/0 is ignored, so the target stays 90 while the current field of view stays
    // 60.
    ASSERT_EQ(Run("SetFOV(90); SetFOV(0/0)"), "");
    EXPECT_EQ(m_camera->m_targetFov, 90);
    EXPECT_EQ(m_camera->CurrentFov(), 60);
    EXPECT_FLOAT_EQ(m_camera->GetMainCamera()->m_fov, 1.0471975f);
}

TEST_F(CameraScriptsTest, AnglesPositionsAndTheSecondView)
{
    ASSERT_EQ(Run("SetCameraZAngle(1.25); SetCameraPos(1, 2, 3); z = GetCameraZAngle()"), "");
    EXPECT_FLOAT_EQ(static_cast<float>(Number("z")), 1.25f);
    EXPECT_EQ(m_camera->m_position, (Vector3{1, 2, 3}));
    EXPECT_TRUE(m_camera->m_needsUpdate);

    m_camera->GetMainCamera()->m_eye = {4, 5, 6};
    m_camera->m_lookAt = {7, 8, 9};
    m_camera->m_fixedTarget = {-1, -2, -3};
    const char* read = "a, b, c, d, e, f = GetCameraPositions(); p = table.concat({a, b, c, d, e, f}, ' ')";
    m_camera->m_fixedView = false;
    ASSERT_EQ(Run(read), "");
    EXPECT_EQ(Global("p"), "4 5 6 7 8 9");
    m_camera->m_fixedView = true;
    ASSERT_EQ(Run(read), "");
    // With the fixed view on, the second triple is the fixed target instead of the look-at point.
    EXPECT_EQ(Global("p"), "4 5 6 -1 -2 -3");
}

TEST_F(CameraScriptsTest, MotionBlurLightDebugLinesAndTuning)
{
    ASSERT_EQ(Run("SetMotionBlur(0.5)"), "");
    EXPECT_TRUE(m_render->m_motionBlur);
    EXPECT_EQ(m_render->m_motionBlurAmount, 0.5f);
    // An amount of zero also switches the blur off.
    ASSERT_EQ(Run("SetMotionBlur(0)"), "");
    EXPECT_FALSE(m_render->m_motionBlur);
    EXPECT_EQ(m_render->m_motionBlurAmount, 0);

    ASSERT_EQ(Run("SetLight(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); SetLight(0/0);"
                  "t = table.concat({GetLight()}, ' ')"),
              "");
    // The NaN call leaves all fifteen values from the first call in place.
    EXPECT_EQ(Global("t"), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");

    const size_t lines = m_render->m_debugLines.size();
    ASSERT_EQ(Run("DrawLine(0, 0, 0, 1, 2, 3); DrawLine(0, 0, 0, 1/0, 0, 0)"), "");
    // Each line adds two vertices and the line to infinity adds none, so the last vertex is the
    // end point of the first line.
    ASSERT_EQ(m_render->m_debugLines.size(), lines + 2);
    EXPECT_EQ(m_render->m_debugLines.back().position, (Vector3{1, 2, 3}));
    EXPECT_EQ(m_render->m_debugLines.back().diffuse, 0xFFFF0000u);

    ASSERT_TRUE(m_level->focusRacer->GetCar());
    CPCar& car = *m_level->focusRacer->GetCar().Get();
    m_render->m_tuningIndex = 0;
    ASSERT_EQ(Run("Pup()"), "");
    // Pup at index 0 and Pdown at index 18 both leave the index unchanged.
    EXPECT_EQ(m_render->m_tuningIndex, 0);
    m_render->m_tuningIndex = 18;
    ASSERT_EQ(Run("Pdown()"), "");
    EXPECT_EQ(m_render->m_tuningIndex, 18);
    m_render->m_tuningIndex = 8;
    const float damping = car.GetParams().damping;
    // Index 8 selects the car's damping, and each step moves it by 10; two steps left from +10 end
    // at -10.
    ASSERT_EQ(Run("Pright()"), "");
    EXPECT_FLOAT_EQ(car.GetParams().damping, damping + 10);
    ASSERT_EQ(Run("Pleft(); Pleft()"), "");
    EXPECT_FLOAT_EQ(car.GetParams().damping, damping - 10);
}

TEST_F(CameraScriptsTest, CheckVisibleTestsTheBoxAgainstTheMainCamera)
{
    CPPerspectiveCamera& camera = *m_camera->GetMainCamera();
    camera.m_eye = {0, 0, 10};
    camera.m_target = {100, 0, 10};
    camera.m_fov = 1.0f;
    camera.m_far = 1000;
    // Both dirty flags are set so UpdateMatrices rebuilds the view and the projection from the
    // fields just set.
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
    CPGameObject ahead("ahead"), behind("behind");
    ahead.SetPosition({50, 0, 10});
    behind.SetPosition({-50, 0, 10});
    for (CPGameObject* object : {&ahead, &behind}) {
        object->SetBoundingVolume(BoundingVolume({}, {1, 1, 1}));
        object->UpdateTransform();
    }
    SetGlobal("ahead", &ahead);
    SetGlobal("behind", &behind);
    // The eye at (0,0,10) looks along +x, so the unit box at x 50 is inside the view and the one
    // at -50 is behind the eye.
    ASSERT_EQ(Run("a = CheckVisible(ahead); b = CheckVisible(behind)"), "");
    EXPECT_EQ(Global("a"), "true");
    EXPECT_EQ(Global("b"), "false");
}
