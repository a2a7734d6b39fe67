#include "RaceScriptFixture.h"

#include "Core/Timer.h"
#include "Game/RaceScriptSupport.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/PerspectiveCamera.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool HasTask(const char* typeName)
{
    const auto tasks = GetTaskKernel()->RunningTasks();
    return std::any_of(tasks.begin(), tasks.end(), [&](IPRunnable* t) { return t->TypeName() == typeName; });
}

} // namespace

class LevelScriptsTest : public RaceScriptTest {
protected:
    void WriteSample()
    {
        leveltest::lw::SampleOptions options;
        options.enemies = 2;
        WriteLevel("level1", leveltest::lw::SampleLevel(options));
    }
    /// Aims the level's main camera and brings its matrices up to date.
    void Aim(const Vector3& eye, const Vector3& target)
    {
        CPPerspectiveCamera& camera = *m_level->chaseCamera->GetMainCamera();
        camera.m_eye = eye;
        camera.m_target = target;
        camera.m_up = {0, 0, 1};
        camera.m_fov = 1.0f;
        camera.m_viewDirty = camera.m_projectionDirty = true;
        camera.UpdateMatrices();
    }
};

// The race's life as a menu script runs it: the load copies the transport count, the start schedules the race's
// tasks, and deleting a running level leaves no task pointing into it.
TEST_F(LevelScriptsTest, ScriptsLoadStartAndDeleteARunningLevel)
{
    WriteSample();
    ASSERT_EQ(Run("SetLevelTransportCount(1.9); ok = InitLevel('level1', false, false); StartLevel()"), "");
    EXPECT_EQ(Global("ok"), "true");
    ASSERT_NE(GetLevel(), nullptr);
    EXPECT_EQ(GetLevel()->transportCount, 1); // the count, truncated, is what the load copied
    EXPECT_TRUE(HasTask("CPPhysics"));

    ASSERT_EQ(Run("DeleteLevel()"), "");
    EXPECT_EQ(GetLevel(), nullptr);
    EXPECT_FALSE(HasTask("CPPhysics"));
    for (int i = 0; i < 3; ++i)
        m_kernel->Pass();
    EXPECT_EQ(Run("DeleteLevel(); StartLevel()"), ""); // nothing left to delete or start
}

// A second InitLevel replaces the first level, which stops before the new one is made.
TEST_F(LevelScriptsTest, InitLevelOverARunningLevelStopsItFirst)
{
    WriteSample();
    ASSERT_EQ(Run("InitLevel('level1', false, false); StartLevel(); ok = InitLevel('level1', true, false)"), "");
    EXPECT_EQ(Global("ok"), "true");
    EXPECT_FALSE(HasTask("CPPhysics"));
    m_kernel->Pass();
}

TEST_F(LevelScriptsTest, AMissingOrRefusedLevelLoadsFalseAndStartsNothing)
{
    for (const char* name : {"'nolevel'", "'/etc/passwd'", "'..\\\\..\\\\level1'", "nil", "{}"}) {
        const size_t tasks = GetTaskKernel()->RunningTasks().size();
        ASSERT_EQ(Run(std::string("ok = InitLevel(") + name + ", false, false); StartLevel()"), "") << name;
        EXPECT_EQ(Global("ok"), "false") << name;
        EXPECT_EQ(GetTaskKernel()->RunningTasks().size(), tasks) << name;
    }
}

TEST_F(LevelScriptsTest, DefaultCameraLooksFromTheOriginOnLayer19)
{
    ASSERT_EQ(Run("SetDefaultCamera(); SetDefaultCamera()"), "");
    const RenderLayer* layer = m_render->Layers().Find(19);
    ASSERT_NE(layer, nullptr);
    const auto* camera = dynamic_cast<const CPPerspectiveCamera*>(layer->camera.Get());
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->m_fov, 1.2217305f);
    EXPECT_EQ(camera->m_near, 1);
    EXPECT_EQ(camera->m_far, 1000);
    EXPECT_EQ(camera->m_up, (Vector3{0, 0, 1}));
    m_scriptObjects.DeleteDefaultCamera();
    EXPECT_EQ(m_render->Layers().Find(19)->camera.Get(), nullptr);
}

TEST_F(LevelScriptsTest, LensFlareSunIsTenTimesTheArguments)
{
    g_sunPosition = {};
    ASSERT_EQ(Run("SetLensFlare(1, 2, 3)"), "");
    EXPECT_EQ(g_sunPosition, (Vector3{})); // no level: nothing
    ASSERT_TRUE(LoadSample(0));
    ASSERT_EQ(Run("SetLensFlare(1, 2, 3); SetLensFlare(1, 2, 3); SetLensFlare(0/0, 1, 1)"), "");
    EXPECT_EQ(g_sunPosition, (Vector3{10, 20, 30}));
    EXPECT_NE(m_level->lensFlare.Get(), nullptr);
    m_scriptObjects.DeleteLevel(); // the flare leaves the level that shows it
    EXPECT_EQ(m_level->lensFlare.Get(), nullptr);
    g_sunPosition = {};
}

TEST_F(LevelScriptsTest, CrossInterfaceRayMeetsTheGroundAlongTheView)
{
    ASSERT_EQ(Run("a, b, c, d, e = CrossInterfaceRay(0.5, 0.5)"), "");
    EXPECT_EQ(Global("a"), "false");
    EXPECT_EQ(Global("c"), "0");
    EXPECT_EQ(Global("e"), "0");

    ASSERT_TRUE(LoadSample(0));
    struct Case {
        Vector3 eye, target;
        double x, y;
    } cases[] = {
        {{0, 0, 10}, {10, 0, 0}, 10, 0},    // down at 45 degrees: the ground 10 ahead
        {{5, 5, 20}, {5, 15, 0}, 5, 15},    // another heading and height
        {{3, 4, 10}, {13, 4, 10}, 3, 4},    // level: the eye's own ground point
    };
    for (const Case& c : cases) {
        Aim(c.eye, c.target);
        ASSERT_EQ(Run("a, b, x, y, e = CrossInterfaceRay(0.5, 0.5)"), "");
        EXPECT_EQ(Global("a"), "false");
        EXPECT_NEAR(Number("x"), c.x, 1e-3);
        EXPECT_NEAR(Number("y"), c.y, 1e-3);
        EXPECT_EQ(Global("e"), "0");
    }
}

TEST_F(LevelScriptsTest, CarParamsReachTheRacerAndBadValuesDoNot)
{
    ASSERT_TRUE(LoadSample(0));
    RacerObject* racer = m_level->playerRacer.Get();
    lua_pushlightuserdata(L, static_cast<IPObject*>(racer));
    lua_setglobal(L, "racer");
    ASSERT_EQ(Run("SetCarParams(racer, 0.5, -0.25); SetCarParams(racer, 0/0, 1); SetCarParams(nil, 1, 1)"), "");
    EXPECT_FLOAT_EQ(racer->m_throttle, 0.5f);
    EXPECT_FLOAT_EQ(racer->m_steering, -0.25f);
}

// Every level-dependent name of these families, called without a level and then on a level without cars or
// camera, gives its empty result.
TEST_F(LevelScriptsTest, WithoutALevelEveryNameGivesItsEmptyResult)
{
    const char* code = R"(
        mode = ChangeGameCamera()
        SetCamera(true); SetFOV(60); SetCameraPos(1, 2, 3); SetCameraZAngle(1); SetLensFlare(1, 1, 1)
        zangle = GetCameraZAngle()
        p1, p2, p3, p4, p5, p6 = GetCameraPositions()
        l1 = GetLight(); SetLight(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
        visible = CheckVisible(nil)
        Pleft(); Pright(); StartLevel(); DeleteLevel()
        n, dots = GetAIPositions()
        panel = SetPlayersPanel()
        hx = GetHelthBarCoord(nil)
        w, h = GetLevelSize()
        Shot('missile', nil, 0, 0, 0)
        hit, obj, gx, gy, gz = CrossInterfaceRay(0.5, 0.5)
    )";
    ASSERT_EQ(Run(code), "");
    EXPECT_EQ(Global("mode"), "-1");
    EXPECT_EQ(Global("zangle"), "nil");
    EXPECT_EQ(Global("p6"), "0");
    EXPECT_EQ(Global("l1"), "0");
    EXPECT_EQ(Global("visible"), "false");
    EXPECT_EQ(Global("n"), "nil");
    EXPECT_EQ(Global("panel"), "nil");
    EXPECT_EQ(Global("hx"), "nil");
    EXPECT_EQ(Global("w"), "0");
    EXPECT_EQ(Global("hit"), "false");

    ASSERT_TRUE(LoadSample(0));
    m_level->focusRacer = nullptr;
    m_level->chaseCamera.reset();
    ASSERT_EQ(Run(code), "");
    EXPECT_EQ(Global("mode"), "1");
    EXPECT_EQ(Global("zangle"), "nil");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Global("hx"), "-100");
    EXPECT_EQ(Global("hit"), "false");
}

// A free segment gives back its whole offset; one that meets a level object only its direction; a zero offset is
// free with zeros.
TEST_F(LevelScriptsTest, CrossPlayerRayReportsFreeSegmentsWhole)
{
    ASSERT_EQ(Run("f, x, y, z = CrossPlayerRay(0, 0, 0, 3, 0, 4); r = table.concat({tostring(f), x, y, z}, ' ')"),
              "");
    EXPECT_EQ(Global("r"), "false 0.60000002384186 0 0.80000001192093"); // no level: the direction
    ASSERT_TRUE(LoadSample(0));
    // A block beside the player: the objects near the player are tested one by one.
    auto block = std::make_unique<CPGameObject>("block");
    const Vector3 c = m_level->playerRacer->GetPosition() + Vector3{6, 0, 0};
    block->GetCollisionBoxes().emplace_back(Vector3{}, Vector3{2, 2, 2});
    block->SetPosition(c);
    block->UpdateTransform();
    m_level->levelObjects.push_back(CountedPtr<CPGameObject>(block.get()));
    struct Case {
        Vector3 origin, offset;
        const char* result;
    } cases[] = {
        {{0, 0, 500}, {30, 0, 40}, "true 30 0 40"},
        {{0, 0, 500}, {0, 0, 0}, "true 0 0 0"},
        {c + Vector3{0, 0, 10}, {0, 0, -20}, "false 0 0 -1"},
    };
    for (const Case& k : cases) {
        lua_pushnumber(L, k.origin.x);
        lua_setglobal(L, "ox");
        lua_pushnumber(L, k.origin.y);
        lua_setglobal(L, "oy");
        lua_pushnumber(L, k.origin.z);
        lua_setglobal(L, "oz");
        const std::string call = "f, x, y, z = CrossPlayerRay(ox, oy, oz, " + std::to_string(k.offset.x) + ", " +
                                 std::to_string(k.offset.y) + ", " + std::to_string(k.offset.z) + ")";
        EXPECT_EQ(Run(call + "; r = string.format('%s %g %g %g', tostring(f), x, y, z)"), "");
        EXPECT_EQ(Global("r"), k.result) << call;
    }
    EXPECT_EQ(Run("f, x = CrossPlayerRay(0, 0, 0, 0/0, 0, 1)"), "");
    EXPECT_EQ(Global("f"), "false");
    m_level->levelObjects.pop_back(); // before the block goes
}

TEST_F(LevelScriptsTest, StopLevelEndsTheRaceAndWeaponAimReachesThePlayer)
{
    WriteSample();
    ASSERT_EQ(Run("InitLevel('level1', false, false); StartLevel(); SetWeaponPos(1, 2, 3, nil);"
                  "SetWeaponPos(0/0, 0, 0, nil)"),
              "");
    EXPECT_EQ(GetLevel()->playerRacer->m_aimPoint, (Vector3{1, 2, 3}));
    ASSERT_EQ(Run("StopLevel(); StopLevel(); SetWeaponPos(4, 5, 6, nil)"), "");
    EXPECT_TRUE(GetLevel()->IsStopped());
    EXPECT_FALSE(HasTask("CPPhysics"));
    m_kernel->Pass();
    ASSERT_EQ(Run("DeleteLevel(); StopLevel(); SetWeaponPos(1, 1, 1, nil)"), "");
    m_kernel->Pass();
}
