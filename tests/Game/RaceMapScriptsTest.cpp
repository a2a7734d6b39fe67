#include "RaceScriptFixture.h"

#include "Core/ConfigRegistry.h"
#include "Render/Camera.h"
#include "Render/PerspectiveCamera.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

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

// Without opponents in the race the player leads, and the keys without a car stand behind, the lower ones last,
// whatever their records say.
TEST_F(RaceMapScriptsTest, PlayersPanelPutsTheKeysWithoutACarBehindThePlayer)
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
    EXPECT_EQ(Global("order"), "0 1 2 3 4 10");
}

// The players panel on the sample stadium with its five opponents, the cars driven node by node along the race line
// and the level's lap progress run after each node, as a race moves them. The grid, front to back: opponents 1-3
// side by side, then 4 and 5, then the player alone at the back.
class PlayersPanelTest : public RaceScriptTest {
protected:
    static constexpr int kPlayer = 10;

    /// A new race: the level loaded afresh, its lap progress set up with the cars on the grid, two laps to race.
    void NewRace()
    {
        m_data->raceParticipants.clear();
        m_data->lapRecord = LapRecord();
        m_data->lapCount = 2;
        ASSERT_TRUE(LoadSample(5));
        ASSERT_EQ(m_level->raceCars.size(), 5u);
        m_level->InitProgress();
        m_span = int32_t(m_level->pathNodes.size()) - 1;
        ASSERT_GT(m_span, 100);
        for (int id : {0, 1, 2, 3, 4, kPlayer}) {
            const int32_t node = Node(id);
            ASSERT_GT(node, 0) << id;
            int32_t ahead = ((node - m_level->startNode) % m_span + m_span) % m_span;
            m_along[id] = ahead > m_span / 2 ? ahead - m_span : ahead;
        }
        // The grid as the rows below take it: the first row a node behind the start node, the second three, the
        // player four.
        ASSERT_EQ(m_along, (std::map<int, int32_t>{{0, -1}, {1, -1}, {2, -1}, {3, -3}, {4, -3}, {kPlayer, -4}}));
    }
    int32_t& Node(int id) { return id == kPlayer ? m_level->playerNode : m_level->racerNodes[size_t(id)]; }
    RacerObject* Car(int id) { return id == kPlayer ? m_level->focusRacer : m_level->raceCars[size_t(id)].Get(); }

    /// Drives a car along the race line, a node a pass, until it stands `target` nodes past the start node counted
    /// over the whole race (the second lap's tenth node is a lap's nodes and ten).
    void DriveTo(int id, int32_t target)
    {
        while (m_along[id] < target) {
            const int32_t next = Node(id) % m_span + 1;
            const Vector3 centre = m_level->pathNodes[size_t(next)]->centre;
            Car(id)->SetPosition({centre.x, centre.y, 1});
            m_level->UpdateProgress();
            ASSERT_EQ(Node(id), next) << id;
            ++m_along[id];
        }
    }

    /// The panel from first to last, as race_fx shows it ("4" for the fifth opponent, "10" for the player).
    std::string Panel()
    {
        if (Run("t = SetPlayersPanel(); order = ''; for i = #t, 1, -1 do order = order .. t[i] .. ' ' end") != "")
            return "error";
        std::string order = Global("order");
        return order.empty() ? order : order.substr(0, order.size() - 1);
    }

    int32_t m_span = 0;
    std::map<int, int32_t> m_along; ///< nodes past the start node over the whole race, by id
};

TEST_F(PlayersPanelTest, ThePanelOrdersFinishersThenLapsThenProgressThenTheGrid)
{
    struct Move {
        int id;
        int32_t to; ///< in laps of the race line and nodes: {2, -1} is a node short of the second lap's end
        int32_t laps = 0;
    };
    struct Case {
        const char* name;
        bool started;
        std::vector<Move> moves; ///< in order: who finishes first is who is driven over the line first
        const char* panel;
    } cases[] = {
        // The countdown: nobody has moved, and the player is at the back of the grid.
        {"the grid before the start", false, {}, "0 1 2 3 4 10"},
        // Just after the start the player, from the back of the grid (4 nodes behind the start node), has driven two
        // nodes past the second row (3 behind) but not yet the first (1 behind).
        {"the back of the grid gains but is still behind the front", true, {{kPlayer, -2}}, "0 1 2 10 3 4"},
        // Side by side on one node the grid's order stands.
        {"ties keep the grid", true,
         {{0, 20}, {1, 20}, {2, 20}, {3, 20}, {4, 20}, {kPlayer, 20}}, "0 1 2 3 4 10"},
        {"a lap ahead goes first, whatever the node", true,
         {{0, 100}, {1, 50}, {2, 50}, {3, 50}, {4, 10, 1}, {kPlayer, 120}}, "4 10 0 1 2 3"},
        // Opponent 3 wins, the player is second and drives on past it; the rest are a node short of the line.
        {"a close finish: a finisher keeps its place", true,
         {{0, -1, 2}, {1, -1, 2}, {3, -1, 2}, {4, -1, 2}, {2, 0, 2}, {kPlayer, 1, 2}, {kPlayer, 5, 2}},
         "2 10 0 1 3 4"},
        // The player crosses the line with opponent 2 a node behind, which finishes next and drives on further.
        {"a car finishes while another is a node behind", true,
         {{0, 100}, {2, 100}, {3, 100}, {4, 100}, {1, -1, 2}, {kPlayer, 1, 2}, {1, 4, 2}}, "10 1 0 2 3 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRace();
        if (HasFatalFailure())
            return;
        m_level->raceStarted = c.started;
        for (const Move& move : c.moves) {
            DriveTo(move.id, move.laps * m_span + move.to);
            if (HasFatalFailure())
                return;
        }
        EXPECT_EQ(Panel(), c.panel);
    }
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
