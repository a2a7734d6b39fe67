#include "RaceScriptFixture.h"

#include "Core/ConfigRegistry.h"
#include "Render/Camera.h"
#include "Render/PerspectiveCamera.h"

#include <cmath>

class RaceMapScriptsTest : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        ASSERT_TRUE(LoadSample(0));
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
        m_racer = m_level->focusRacer;
        ASSERT_NE(m_racer, nullptr);
        lua_pushlightuserdata(L, static_cast<IPObject*>(m_racer));
        lua_setglobal(L, "racer");
    }
    /// The map: 3000 across, the camera's yaw a quarter turn (no rotation), the player at (100, 200).
    void PlaceMap()
    {
        m_level->levelWidth = 3000;
        m_level->levelHeight = 2000;
        m_level->chaseCamera->SetYaw(1.5707964f);
        m_racer->SetPosition({100, 200, 0});
        m_data->opponentPositions.clear();
    }
    /// The main camera at (0, 0, 10) looking along +x, 60 degrees high.
    void Aim()
    {
        CPPerspectiveCamera& camera = *m_level->chaseCamera->GetMainCamera();
        camera.m_eye = {0, 0, 10};
        camera.m_target = {100, 0, 10};
        camera.m_up = {0, 0, 1};
        camera.m_fov = 1.0471975f;
        camera.m_viewDirty = camera.m_projectionDirty = true;
        camera.UpdateMatrices();
    }
    RacerObject* m_racer = nullptr;
};

TEST_F(RaceMapScriptsTest, OpponentDotsSitOnTheMapOrOffScreen)
{
    PlaceMap();
    struct Case {
        const char* key;
        Vector2 offset;
        uint32_t faction;
        const char* dot;
    } cases[] = {
        {"0", {0, 0}, 0, "915 100 false"},                    // at the player: the map's centre point
        {"1", {-700, 0}, 0, "1074 100 false"},                 // left of the map: off screen
        {"2", {0, -1200}, 0, "1074 300 false"},                // below the map: off screen
        {"3", {30, 60}, 0, "920 90 false"},                    // inside: 500 units a map of 3000
        {"badger", {0, 0}, RacerObject::kFerrane, "915 100 true"},
        {"badger", {0, 0}, RacerObject::kAzurine, "915 100 false"},
        {"raven", {0, 0}, RacerObject::kAzurine, "915 100 true"},
    };
    for (const Case& c : cases) {
        m_data->opponentPositions.clear();
        m_data->opponentPositions[c.key] = {100 + c.offset.x, 200 + c.offset.y};
        m_racer->SetFaction(c.faction);
        ASSERT_EQ(Run("n, t = GetAIPositions();"
                      "dot = string.format('%g %g %s', t[1], t[2], tostring(t[3]))"),
                  "")
            << c.key;
        EXPECT_EQ(Global("n"), "3") << c.key;
        EXPECT_EQ(Global("dot"), c.dot) << c.key;
    }
}

TEST_F(RaceMapScriptsTest, TheMapTurnsWithTheCamera)
{
    PlaceMap();
    m_level->chaseCamera->SetYaw(0); // a quarter turn back: 60 units in +x show 10 pixels up the map
    m_data->opponentPositions["0"] = {100 + 60, 200};
    ASSERT_EQ(Run("n, t = GetAIPositions(); dot = string.format('%.3f %.3f', t[1], t[2])"), "");
    EXPECT_EQ(Global("n"), "3");
    EXPECT_EQ(Global("dot"), "915.000 90.000");
    m_data->opponentPositions.clear();
    ASSERT_EQ(Run("n, t = GetAIPositions()"), "");
    EXPECT_EQ(Global("n"), "0");
}

TEST_F(RaceMapScriptsTest, PlayersPanelOrdersByProgressKeepingTiesInKeyOrder)
{
    m_data->raceParticipants.clear();
    m_data->lapRecord.currentLap = 1;
    m_data->lapRecord.pathProgress = 0;
    const char* read = "t = SetPlayersPanel(); order = table.concat(t, ' ')";
    ASSERT_EQ(Run(read), "");
    EXPECT_EQ(Global("order"), "0 1 2 3 4 10");
    EXPECT_EQ(m_data->raceParticipants.size(), 5u); // the missing records are made as at a race's start

    m_data->raceParticipants["2"].currentLap = 2;
    m_data->raceParticipants["2"].pathProgress = 10;
    m_data->raceParticipants["4"].pathProgress = 5;
    m_data->lapRecord.pathProgress = 5;
    ASSERT_EQ(Run(read), "");
    EXPECT_EQ(Global("order"), "0 1 3 4 10 2");
}

TEST_F(RaceMapScriptsTest, HealthBarSitsAtTheBoxTopLeftWithItsFill)
{
    Aim();
    struct Case {
        float damage;
        double fill;
    } fills[] = {{0, 47.001317}, {100, 0}, {50, 23.5006585}};
    m_racer->SetPosition({50, 0, 10});
    m_racer->UpdateTransform();
    for (const Case& c : fills) {
        m_racer->m_damage = c.damage;
        ASSERT_EQ(Run("x, y, fill = GetHelthBarCoord(racer)"), "");
        EXPECT_NEAR(Number("fill"), c.fill, 1e-4) << c.damage;
    }
    const double x = Number("x"), y = Number("y");
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 512); // the box's left edge, left of the middle of the screen
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 384); // its top edge, above the middle

    m_racer->SetPosition({50, 10, 10}); // further right on screen (looking along +x with z up, +y is right)
    m_racer->UpdateTransform();
    ASSERT_EQ(Run("x2 = GetHelthBarCoord(racer)"), "");
    EXPECT_GT(Number("x2"), x);

    m_racer->SetPosition({-50, 0, 10}); // behind the camera
    m_racer->UpdateTransform();
    ASSERT_EQ(Run("bx, by, bf = GetHelthBarCoord(racer); nx, ny, nf = GetHelthBarCoord(nil)"), "");
    EXPECT_EQ(Global("bx") + Global("by") + Global("bf"), "-100-1000");
    EXPECT_EQ(Global("nx") + Global("ny") + Global("nf"), "-100-1000");
}

TEST_F(RaceMapScriptsTest, LevelSize)
{
    m_level->levelWidth = 2500;
    m_level->levelHeight = 1800;
    ASSERT_EQ(Run("w, h = GetLevelSize()"), "");
    EXPECT_EQ(Global("w") + " " + Global("h"), "2500 1800");
}
