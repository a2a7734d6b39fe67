// Lap progress on a level built in code: a ring of path nodes, a start line, the player and computer racers placed
// at node centres, the game data's lap records and the script "game_interface" recording what it is told.

#include "Level/Level.h"

#include "Core/GameData.h"
#include "Core/TaskKernel.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Script/LuaScript.h"
#include "Script/ScriptManager.h"
#include "TestSupport/TempDir.h"
#include "Vehicles/RacerObject.h"
#include "levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

/// The running script "game_interface"; Take() empties its queue as "command params" lines.
class InterfaceScript {
public:
    InterfaceScript()
    {
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
        m_folder.Write("Data/Scripts/game_interface.lua", "");
        m_folder.Write("Data/Scripts/list.dat", "game_interface t_system\n");
        m_kernel = std::make_unique<TaskKernel>();
        m_scripts = std::make_unique<ScriptManager>();
        if (m_scripts->LoadList()) {
            m_script = m_scripts->GetScript("game_interface").Get();
            m_kernel->AddTask(m_script);
        }
    }
    ~InterfaceScript()
    {
        m_scripts.reset();
        m_kernel.reset();
        delete m_script;
        GetPathResolver().SetRoot(m_oldRoot);
    }
    InterfaceScript(const InterfaceScript&) = delete;
    InterfaceScript& operator=(const InterfaceScript&) = delete;

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        while (m_script && m_script->NextCommand()) {
            const ScriptCommand* command = m_script->GetCurrentCommand();
            std::string params;
            for (const std::string& p : command->params)
                params += (params.empty() ? "" : ",") + p;
            taken.push_back(command->name + " " + params);
        }
        return taken;
    }

private:
    TempDir m_folder;
    std::filesystem::path m_oldRoot;
    std::unique_ptr<TaskKernel> m_kernel;
    std::unique_ptr<ScriptManager> m_scripts;
    CPLuaScript* m_script = nullptr;
};

using Lines = std::vector<std::string>;

class LapProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_data.lapCount = 3;
        m_data.roundTime = 100;
        m_data.raceClock = 100;
        m_level = std::make_unique<CPLevel>();
        m_player = new RacerObject("PLAYER");
        m_level->playerRacer = m_player;
        m_level->focusRacer = m_player;
    }
    void TearDown() override
    {
        m_level.reset();
        delete m_player;
        for (RacerObject* car : m_cars)
            delete car;
    }

    /// A ring of `count` nodes on a circle of radius 500 round the origin, sampled anticlockwise (the race's list
    /// of path nodes holds one more: the first closes it); the start line crosses the track at the first node.
    void Ring(int count)
    {
        auto spline = std::make_unique<CPSpline>();
        spline->nodes.clear(); // a new spline holds a first node of its own
        for (int k = 0; k < count; ++k) {
            auto node = std::make_unique<CPLine>();
            const double a = 2 * std::numbers::pi * k / count;
            node->centre = {float(500 * std::cos(a)), float(500 * std::sin(a)), 0};
            spline->nodes.push_back(std::move(node));
        }
        for (int k = 0; k < count; ++k) {
            spline->nodes[size_t(k)]->next = spline->nodes[size_t((k + 1) % count)].get();
            spline->nodes[size_t(k)]->prev = spline->nodes[size_t((k + count - 1) % count)].get();
        }
        spline->firstNode = spline->nodes[0].get();
        m_level->pathSpline = std::move(spline);
        m_level->startLineCentre = {500, 0, 1};
        m_level->startLineVector = {24, 0, 0}; // left post minus right post: across the track
    }
    /// A level of its own for another race of the same player, the game data's records cleared.
    void NewRace()
    {
        m_level.reset();
        m_level = std::make_unique<CPLevel>();
        m_level->playerRacer = m_player;
        m_level->focusRacer = m_player;
        m_data.lapRecord = LapRecord();
        m_data.raceParticipants.clear();
    }
    /// A counted computer racer at race node `node` (after InitProgress has ordered the nodes).
    RacerObject* Car(uint32_t faction = 0)
    {
        m_cars.push_back(new RacerObject("enemy" + std::to_string(m_cars.size())));
        m_cars.back()->SetFaction(faction);
        m_level->raceCars.emplace_back(m_cars.back());
        return m_cars.back();
    }
    /// The sample level's path: straights of 500 at y = -150 and y = 150, ends of 150 round (their centres at x
    /// -250 and 250), 160 nodes; the start line across the lower straight at x 173.
    void Stadium(bool reversed = false)
    {
        const levelwriter::Spline stadium = levelwriter::Stadium("c_path", 500, 150);
        SplineRecord record{stadium.name, stadium.closed, {}};
        for (const auto& g : stadium.segments)
            record.segments.push_back({g.p0, g.c1, g.c2, g.p3});
        auto spline = std::make_unique<CPSpline>();
        ASSERT_TRUE(spline->Build(record));
        m_level->pathSpline = std::move(spline);
        m_level->reversed = reversed;
        m_level->startLineCentre = {173, -150, 1};
        m_level->startLineVector = {0, 24, 0};
    }
    /// On the stadium's road, `s` units along the race from the start line (the lower straight towards -x, the bend
    /// round x -250, the upper straight towards +x, the bend round x 250; the other way round in a reversed race),
    /// at the start line's height.
    static Vector3 RoadPoint(double s, bool reversed = false)
    {
        return levelwriter::StadiumPoint(500, 150, reversed ? 423 + s : 423 - s) + Vector3{0, 0, 1};
    }
    /// Two racers moved together in `steps` steps, each along its own way (given the fraction done), the lap
    /// progress updated after each; `check` runs after each update.
    template <class WayA, class WayB, class Check>
    void Move(RacerObject* a, WayA wayA, RacerObject* b, WayB wayB, int32_t steps, Check check)
    {
        for (int32_t k = 1; k <= steps; ++k) {
            const double f = double(k) / steps;
            a->SetPosition(wayA(f));
            b->SetPosition(wayB(f));
            m_level->UpdateProgress();
            check();
        }
    }
    Vector3 NodeCentre(int32_t index) const
    {
        const auto& nodes = m_level->pathNodes;
        return nodes[size_t((index % int32_t(nodes.size()) + int32_t(nodes.size())) % int32_t(nodes.size()))]->centre;
    }
    void MovePlayer(int32_t node, Vector3 offset = {})
    {
        m_player->SetPosition(NodeCentre(node) + offset);
    }
    /// The player driven from the start through every node of a ring of 99, ending on the start node.
    void DriveLap()
    {
        for (int32_t node = 1; node <= 99; ++node) {
            MovePlayer(node);
            m_level->UpdateProgress();
        }
    }

    InterfaceScript m_script;
    CPGameData m_data;
    std::unique_ptr<CPLevel> m_level;
    RacerObject* m_player = nullptr;
    std::vector<RacerObject*> m_cars;
};

TEST_F(LapProgressTest, NodesAreOrderedInTheRaceDirectionAndEachStepCountsOneAcrossTheSeamToo)
{
    Ring(99);
    m_player->SetPosition({500, 0, 0});
    m_level->InitProgress();
    ASSERT_EQ(m_level->pathNodes.size(), 100u);
    EXPECT_EQ(m_level->pathNodes[1], m_level->pathSpline->firstNode->prev) << "the race runs along prev";
    EXPECT_EQ(m_level->pathNodes[99], m_level->pathNodes[0]) << "the first node closes the list";
    EXPECT_EQ(m_level->startNode, 99) << "of two equally near nodes the later one";
    EXPECT_EQ(m_level->playerNode, 99);

    m_level->playerNode = 98;
    MovePlayer(2);
    m_level->UpdateProgress();
    EXPECT_EQ(m_level->playerProgress, 3) << "98 to 2 is three nodes on, not 96 back";
    EXPECT_EQ(m_level->playerNode, 2);
    MovePlayer(1);
    m_level->UpdateProgress();
    EXPECT_EQ(m_level->playerProgress, 2) << "a step back counts back";
    EXPECT_EQ(m_data.lapRecord.pathProgress, -1 + 3 - 1) << "the game data's counter starts at -1";

    m_level->reversed = true;
    m_level->InitProgress();
    EXPECT_EQ(m_level->pathNodes[1], m_level->pathSpline->firstNode->next);
}

// The nearest node is looked up in cells round the position: it must be the one a scan of the whole path finds,
// the later of two equally near ones, none beyond the limit (about 316 units) and none for a position that is no
// point.
TEST_F(LapProgressTest, TheNearestNodeIsTheOneAWholeScanFinds)
{
    Ring(99);
    auto scan = [&](Vector3 p) {
        float best = 100000.0f;
        int32_t found = -1;
        for (size_t i = 0; i < m_level->pathNodes.size(); ++i) {
            const float dx = m_level->pathNodes[i]->centre.x - p.x, dy = m_level->pathNodes[i]->centre.y - p.y;
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                found = int32_t(i);
            }
        }
        return found;
    };
    m_level->InitProgress();
    const Vector3 a = m_level->pathNodes[3]->centre, b = m_level->pathNodes[4]->centre;
    std::vector<Vector3> points = {
        {500, 0, 0},          (a + b) * 0.5f,       {0, 0, 0},         {0, 183.7f, 0}, {0, 183.8f, 0},
        {0, 816.2f, 0},       {0, 816.3f, 0},       {-500, 0, 3},      {2000, 0, 0},   {1e30f, 0, 0},
        {std::nanf(""), 0, 0}, {0, INFINITY, 0},
    };
    uint32_t seed = 12345;
    for (int k = 0; k < 400; ++k) {
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24) * 1800.0f - 900.0f;
        };
        points.push_back({next(), next(), 0});
    }
    for (const Vector3& p : points) {
        m_player->SetPosition(p);
        m_level->InitProgress();
        EXPECT_EQ(m_level->playerNode, scan(p)) << p.x << " " << p.y;
    }
    m_player->SetPosition({500, 0, 0});
    m_level->InitProgress();
    EXPECT_EQ(m_level->playerNode, 99) << "the first node, listed again last, wins as the later";
}

TEST_F(LapProgressTest, ALapNeedsEightyOfAHundredNodesAndTheStartLineCrossed)
{
    Ring(99); // the race runs from +y to -y over the start line
    m_player->SetPosition({500, 1.5f, 0}); // on the start node, behind the line
    m_level->InitProgress();
    ASSERT_EQ(m_level->playerNode, m_level->startNode);

    m_level->playerProgress = 79;
    MovePlayer(0, {0, -1.5f, 0});
    m_level->UpdateProgress();
    EXPECT_EQ(m_data.lapRecord.currentLap, 1) << "79 is short of 80";

    m_level->playerProgress = 80;
    MovePlayer(0, {0, -2.5f, 0});
    m_level->UpdateProgress();
    EXPECT_EQ(m_data.lapRecord.currentLap, 1) << "beyond the line, but not over it since the last pass";
    MovePlayer(0, {0, 1.5f, 0});
    m_level->UpdateProgress();
    EXPECT_EQ(m_data.lapRecord.currentLap, 1) << "back over the line";

    MovePlayer(0, {0, -1.5f, 0});
    m_level->UpdateProgress();
    EXPECT_EQ(m_data.lapRecord.currentLap, 2);
    EXPECT_EQ(m_level->playerProgress, 0);
    EXPECT_EQ(m_data.lapRecord.pathProgress, 99);
}

TEST_F(LapProgressTest, ThreeLapsSendTheLapMessagesThenFinishSilentlyWithTheirTimes)
{
    Ring(99);
    m_player->SetPosition({500, 0, 0}); // on the start node
    m_level->InitProgress();
    m_data.lapRecord.lapTimes[0] = m_data.roundTime;

    m_data.lapRecord.lapTimes[0] -= 30; // what the race rules take off the running lap
    DriveLap();
    EXPECT_EQ(m_script.Take(), Lines{"show_message krug_proiden!"});
    EXPECT_FLOAT_EQ(m_data.lapRecord.lapTimes[0], 30);
    EXPECT_FLOAT_EQ(m_data.lapRecord.lapTimes[1], 100) << "the next lap starts from the round time";

    DriveLap();
    EXPECT_EQ(m_script.Take(), Lines{"show_message posledniy_krug!"});
    DriveLap();
    EXPECT_EQ(m_script.Take(), Lines{});
    EXPECT_EQ(m_data.lapRecord.currentLap, 4);
    EXPECT_EQ(m_level->finishOrder[0], 10);
    EXPECT_EQ(m_data.lapRecord.pathProgress, 99 * 3);

    DriveLap();
    EXPECT_EQ(m_level->finishOrder[0], 10);
    EXPECT_EQ(m_level->finishOrder[1], -1) << "a finisher is entered once";
}

TEST_F(LapProgressTest, APlayerHoldingTheSecondPlaceIsNeverEnteredAgain)
{
    Ring(99);
    m_player->SetPosition({500, 0, 0}); // on the start node
    m_level->InitProgress();
    m_data.lapCount = 0; // the first lap finishes
    m_level->finishOrder[1] = 10;
    DriveLap();
    EXPECT_EQ(m_data.lapRecord.currentLap, 2);
    EXPECT_EQ(m_level->finishOrder[0], -1);
    EXPECT_EQ(m_level->finishOrder[1], 10);
    EXPECT_EQ(m_level->finishOrder[2], -1);
}

TEST_F(LapProgressTest, TheFirstFiveCarsAreCountedButTheUncountedSideShiftsTheSlots)
{
    Ring(99);
    m_player->SetPosition({500, 0, 0});
    for (int i = 0; i < 6; ++i)
        Car(i == 1 ? 8u : 0u);
    for (RacerObject* car : m_cars)
        car->SetPosition({500, 0, 0});
    m_level->InitProgress();
    for (size_t i = 0; i < m_cars.size(); ++i)
        m_cars[i]->SetPosition(NodeCentre(int32_t(i) + 1)); // car i to node i + 1
    m_level->UpdateProgress();

    // Slots in counting order: car 0, car 2, car 3, car 4; car 1 is passed over and car 5 never counted.
    EXPECT_EQ(std::vector<int32_t>(m_level->racerNodes.begin(), m_level->racerNodes.begin() + 5),
              (std::vector<int32_t>{1, 3, 4, 5, 0}));
    EXPECT_EQ(std::vector<int32_t>(m_level->racerProgress.begin(), m_level->racerProgress.begin() + 5),
              (std::vector<int32_t>{1, 3, 4, 5, 0}));
    EXPECT_EQ(m_level->racerNodes.size(), 20u);
    EXPECT_EQ(m_data.raceParticipants.count("1"), 0u);
    EXPECT_EQ(m_data.raceParticipants.count("5"), 0u);
    EXPECT_EQ(m_data.raceParticipants.at("2").pathProgress, -1 + 3) << "a new record starts at -1";
}

TEST_F(LapProgressTest, ComputerCarsLapAtTheStartNodeAndFinishInTheFreePlaces)
{
    Ring(99);
    m_player->SetPosition({-500, 0, 0}); // half a lap away
    RacerObject* car = Car();
    car->SetPosition({500, 0, 0});
    m_level->InitProgress();
    m_data.lapCount = 1;
    m_level->finishOrder[0] = 10;
    for (int32_t node = 1; node <= 99; ++node) {
        car->SetPosition(NodeCentre(node));
        m_level->UpdateProgress();
    }
    const LapRecord& record = m_data.raceParticipants.at("0");
    EXPECT_EQ(record.currentLap, 2);
    EXPECT_EQ(record.pathProgress, 99);
    EXPECT_EQ(m_level->racerProgress[0], 0);
    EXPECT_EQ(m_level->finishOrder[1], 0) << "the computer car's index takes the next free place";
    EXPECT_EQ(m_script.Take(), Lines{}) << "computer laps are not announced";
}

// A computer car's lap is counted at the start node, some 12 units of road: a pass of 16 units over it, from 8 units
// before the node to 8 beyond, still counts the lap, once, and keeps the nodes it went on past the node.
TEST_F(LapProgressTest, AComputerCarWhosePassStepsOverTheStartNodeLapsOnce)
{
    const double lap = 1000 + 2 * std::numbers::pi * 150;
    Stadium();
    m_player->SetPosition({-250, 150, 1}); // the other side of the course
    RacerObject* car = Car();
    car->SetPosition(RoadPoint(0));
    m_level->InitProgress();
    m_data.lapCount = 1;
    const int32_t count = int32_t(m_level->pathNodes.size());
    const double node = 173 - m_level->pathNodes[size_t(m_level->startNode)]->centre.x; // along the race from the line
    const auto drive = [&](double from, double to, int32_t passes) {
        for (int32_t k = 1; k <= passes; ++k) {
            car->SetPosition(RoadPoint(from + (to - from) * k / passes));
            m_level->UpdateProgress();
        }
    };
    drive(0, node + 8, 1);
    drive(node + 8, node + lap - 8, 121); // passes of some 16 units
    const LapRecord& record = m_data.raceParticipants.at("0");
    ASSERT_EQ(record.currentLap, 1);
    drive(node + lap - 8, node + lap + 8, 1);
    EXPECT_EQ(record.currentLap, 2);
    EXPECT_EQ(m_level->finishOrder[0], 0);
    EXPECT_EQ(m_level->racerNodes[0], m_level->startNode == count - 1 ? 1 : m_level->startNode + 1);
    EXPECT_EQ(record.pathProgress, count - 1 + 1) << "the node beyond the start node counts";
    drive(node + lap + 8, node + lap - 8, 1);
    drive(node + lap - 8, node + lap + 8, 1);
    EXPECT_EQ(record.currentLap, 2) << "back over the start node and on again";
}

TEST_F(LapProgressTest, OnTheSampleOvalACarAlongTheRaceDirectionGainsOnePerNodeAndLapsEitherWay)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        Stadium(reversed);
        m_data.lapRecord = LapRecord();
        m_data.lapCount = 3;
        m_player->SetPosition({173, -150, 0});
        m_level->InitProgress();
        const int32_t count = int32_t(m_level->pathNodes.size());
        ASSERT_EQ(count, 161) << "the sample's 160 nodes and the first once more";

        // Driven in steps of a unit from node centre to node centre, at the start line's height (node centres lie
        // at z 0 until their heights are set), one node past the start so that the line is crossed.
        CPLine* node = m_level->pathNodes[size_t(m_level->startNode)];
        for (int32_t step = 1; step <= count; ++step) {
            CPLine* next = CPSpline::Ahead(node, 1, reversed);
            const Vector3 from{node->centre.x, node->centre.y, 1}, to{next->centre.x, next->centre.y, 1};
            const int32_t units = int32_t(std::ceil(Vec3Length(to - from)));
            for (int32_t u = 1; u <= units; ++u) {
                m_player->SetPosition(Vec3Lerp(from, to, float(u) / float(units)));
                m_level->UpdateProgress();
            }
            node = next;
            if (m_data.lapRecord.currentLap == 1) {
                ASSERT_EQ(m_level->playerProgress, step) << "one per node";
            }
        }
        EXPECT_EQ(m_data.lapRecord.currentLap, 2) << "one lap round the ring";
        EXPECT_EQ(m_level->playerProgress, 1) << "counted afresh from the line";
        EXPECT_EQ(m_script.Take(), Lines{"show_message krug_proiden!"});
    }
}

// A loaded machine's pass carries a racing car ten units and more, over any band round the line: the lap counts
// where the way of a pass crossed the line, once, in either direction of the race, and the new lap's progress runs
// on level with a computer car's that went the same way.
TEST_F(LapProgressTest, ALapDrivenInPassesOfTenUnitsCountsOnceWhereAPassStraddlesTheLine)
{
    const double lap = 1000 + 2 * std::numbers::pi * 150;
    const int32_t passes = 194; // some 10.01 units each
    RacerObject* car = Car();
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        NewRace();
        m_data.lapCount = 3;
        Stadium(reversed);
        m_level->raceCars.emplace_back(car);
        auto road = [&](double s) { return RoadPoint(s, reversed); };
        // From the grid five units behind the line, over it at the start (no lap: nothing driven yet), round the
        // ring and over it again from five units behind to five beyond.
        m_player->SetPosition(road(-5));
        car->SetPosition(road(-5));
        m_level->InitProgress();
        const auto way = [&](double from, double to) { return [=](double f) { return road(from + f * (to - from)); }; };
        Move(m_player, way(-5, lap - 5), car, way(-5, lap - 5), passes,
             [&] { ASSERT_EQ(m_script.Take(), Lines{}) << "a lap before the line"; });
        EXPECT_EQ(m_data.lapRecord.currentLap, 1) << "short of the line";
        Move(m_player, way(lap - 5, lap + 5.01), car, way(lap - 5, lap + 5.01), 1, [] {});
        EXPECT_EQ(m_data.lapRecord.currentLap, 2) << "the pass from five behind the line to five beyond";
        Move(m_player, way(lap + 5.01, lap + 15), car, way(lap + 5.01, lap + 15), 1, [] {});
        EXPECT_EQ(m_script.Take(), Lines{"show_message krug_proiden!"});

        // Back over the line and on over it again: one crossing counts once.
        Move(m_player, way(lap + 15, lap - 5), car, way(lap + 15, lap + 15), 2, [] {});
        Move(m_player, way(lap - 5, lap + 15), car, way(lap + 15, lap + 15), 2, [] {});
        EXPECT_EQ(m_data.lapRecord.currentLap, 2);
        EXPECT_EQ(m_script.Take(), Lines{});

        Move(m_player, way(lap + 15, lap + 125), car, way(lap + 15, lap + 125), 11, [] {});
        EXPECT_EQ(m_data.raceParticipants.at("0").currentLap, 2);
        EXPECT_EQ(m_data.lapRecord.pathProgress, m_data.raceParticipants.at("0").pathProgress)
            << "the new lap is counted from the start node, as the computer car's";
    }
}

// The lap counts on the way of a pass from behind the line to on it or beyond, over the road or the verge past a
// post; a lap's worth of nodes driven already, each case starts at its first point.
TEST_F(LapProgressTest, TheStartLineCountsALapOnlyWhenAPassCrossedItForwardsNearTheRoad)
{
    struct Case {
        const char* what;
        std::vector<double> way; // units along the race from the line
        float beside;            // units from the line's centre along it
        int32_t laps;
    };
    const Case cases[] = {
        {"passes of ten straddling the line", {-25, -15, -5, 5, 15}, 0, 1},
        {"stops a unit short of the line", {-25, -15, -5, -1, -1, -1}, 0, 0},
        {"stands on the line", {0, 0, 0}, 0, 0},
        {"reaches the line and stays on it", {-5, 0, 0, 0}, 0, 1},
        {"crosses it backwards", {15, 5, -5, -15}, 0, 0},
        {"over, back and over again", {-5, 5, -5, 5, -5, 5}, 0, 1},
        {"beside a post, on the verge", {-5, 5}, 20, 1},
        {"far beside the line", {-5, 5}, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewRace();
        Stadium();
        const Vector3 beside{0, c.beside, 0}; // across the lower straight
        m_player->SetPosition(RoadPoint(c.way[0]) + beside);
        m_level->InitProgress();
        m_level->playerProgress = int32_t(m_level->pathNodes.size()) - 1;
        for (double s : c.way) {
            m_player->SetPosition(RoadPoint(s) + beside);
            m_level->UpdateProgress();
        }
        EXPECT_EQ(m_data.lapRecord.currentLap, 1 + c.laps);
        m_script.Take();
    }
}

// Two cars side by side through the last bend before the line, one on the road and the other straight across the
// sand inside it from the upper straight to the lower one at x 200. Half way over, the nearest node leaps some
// forty nodes from the straight the car left to the one it makes for, which the seam rule read as a lap's worth
// less. The car on the sand must hold no place ahead of the car on the road, nor fall more than the bend's nodes
// behind it; out of the bend the two are level, and both finish the lap at the line. Either car may be the player.
TEST_F(LapProgressTest, ACarCuttingABendOverTheSandGainsNoPlaceAndFinishesTheLapBesideTheCarOnTheRoad)
{
    const double bend = std::numbers::pi * 150, lap = 1000 + 2 * bend;
    const double entry = 423 + bend + 450, exit = lap - 27; // the road at x 200 on the upper and the lower straight
    for (bool playerCuts : {true, false}) {
        SCOPED_TRACE(playerCuts ? "the player cuts the bend" : "the computer car cuts the bend");
        NewRace();
        m_data.lapCount = 1;
        Stadium();
        RacerObject* car = Car();
        RacerObject* cutter = playerCuts ? m_player : car;
        RacerObject* driver = playerCuts ? car : m_player;
        auto record = [&](RacerObject* racer) -> const LapRecord& {
            return racer == m_player ? m_data.lapRecord : m_data.raceParticipants["0"];
        };
        m_player->SetPosition(RoadPoint(0));
        car->SetPosition(RoadPoint(0));
        m_level->InitProgress();
        auto road = [](double from, double to) { return [=](double f) { return RoadPoint(from + f * (to - from)); }; };

        Move(m_player, road(0, entry), car, road(0, entry), int32_t(entry), [] {});
        ASSERT_EQ(record(cutter).pathProgress, record(driver).pathProgress);
        int32_t ahead = -1000, behind = -1000;
        Move(driver, road(entry, exit), cutter, [](double f) { return Vector3{200, float(150 - 300 * f), 1}; },
             int32_t(exit - entry), [&] {
                 const int32_t lead = record(cutter).pathProgress - record(driver).pathProgress;
                 ahead = std::max(ahead, lead);
                 behind = std::max(behind, -lead);
                 EXPECT_EQ(record(cutter).currentLap, 1);
             });
        EXPECT_LE(ahead, 1) << "the car on the sand was counted ahead of the car on the road";
        EXPECT_LE(behind, 50) << "the car on the sand was counted more than the bend behind";
        EXPECT_NEAR(record(cutter).pathProgress, record(driver).pathProgress, 1) << "level out of the bend";

        // Beside each other over the line and a node on.
        const Vector3 beside{0, 8, 0};
        Move(driver, road(exit, lap + 12), cutter, [&](double f) { return road(exit, lap + 12)(f) + beside; }, 40,
             [] {});
        EXPECT_EQ(record(cutter).currentLap, 2);
        EXPECT_EQ(record(driver).currentLap, 2);
        EXPECT_NEAR(record(cutter).pathProgress, record(driver).pathProgress, 1);
        std::vector<int32_t> finishers(m_level->finishOrder, m_level->finishOrder + 3);
        std::sort(finishers.begin(), finishers.end());
        EXPECT_EQ(finishers, (std::vector<int32_t>{-1, 0, 10})) << "both finished; nobody else";
    }
}

// A car stuck on the sand inside a bend turns round and round near the bend's centre, where the nearest node leaps
// between the two straights at every turn: turns either way move it no lap on or back (the seam rule counted some
// turns a lap each, which put the car first or last in the places), and it finishes its lap at the line as usual.
TEST_F(LapProgressTest, ACarTurningRoundOnTheSandInsideABendMovesNoLapOnOrBack)
{
    Stadium();
    m_player->SetPosition(RoadPoint(0));
    m_level->InitProgress();
    const double bend = std::numbers::pi * 150, lap = 1000 + 2 * bend, entry = 423 + bend + 450;
    for (int32_t s = 1; s <= int32_t(entry); ++s) {
        m_player->SetPosition(RoadPoint(s));
        m_level->UpdateProgress();
    }
    for (int32_t y = 150; y >= 10; --y) { // off the road towards the bend's centre (250, 0)
        m_player->SetPosition({200, float(y), 1});
        m_level->UpdateProgress();
    }
    const int32_t before = m_data.lapRecord.pathProgress;
    const double start = std::atan2(10.0, -50.0), radius = std::hypot(10.0, 50.0);
    double angle = start;
    // Clockwise (with the race round the bend) twice, back four times, with the race twice again.
    for (int32_t turns : {-2, 4, -2}) {
        const int32_t steps = std::abs(turns) * 360;
        for (int32_t k = 1; k <= steps; ++k) {
            angle += (turns < 0 ? -1 : 1) * std::numbers::pi / 180;
            m_player->SetPosition({float(250 + radius * std::cos(angle)), float(radius * std::sin(angle)), 1});
            m_level->UpdateProgress();
            ASSERT_EQ(m_data.lapRecord.currentLap, 1);
            ASSERT_LE(std::abs(m_data.lapRecord.pathProgress - before), 50)
                << "counted a lap on or back after " << k << " degrees of " << turns << " turns";
        }
    }
    for (int32_t y = 10; y >= -150; --y) {
        m_player->SetPosition({200, float(y), 1});
        m_level->UpdateProgress();
    }
    for (int32_t s = int32_t(lap - 27); s <= int32_t(lap + 12); ++s) {
        m_player->SetPosition(RoadPoint(s));
        m_level->UpdateProgress();
    }
    EXPECT_EQ(m_data.lapRecord.currentLap, 2);
    EXPECT_EQ(m_script.Take(), Lines{"show_message krug_proiden!"});
}

// A car that leaves the road half way down the lower straight and crosses the field to the upper straight has
// skipped half the lap: driven on from there, it crosses the line without a lap.
TEST_F(LapProgressTest, ACarCrossingTheFieldToTheOtherStraightGetsNoLapForIt)
{
    Stadium();
    m_player->SetPosition(RoadPoint(0));
    m_level->InitProgress();
    const double bend = std::numbers::pi * 150, lap = 1000 + 2 * bend;
    for (int32_t s = 1; s <= 173; ++s) { // to x 0
        m_player->SetPosition(RoadPoint(s));
        m_level->UpdateProgress();
    }
    for (int32_t y = -150; y <= 150; ++y) {
        m_player->SetPosition({0, float(y), 1});
        m_level->UpdateProgress();
    }
    for (int32_t s = int32_t(423 + bend + 250); s <= int32_t(lap + 12); ++s) { // on from x 0 of the upper straight
        m_player->SetPosition(RoadPoint(s));
        m_level->UpdateProgress();
    }
    EXPECT_EQ(m_data.lapRecord.currentLap, 1);
    EXPECT_EQ(m_script.Take(), Lines{});
}

TEST_F(LapProgressTest, WithoutPathNodesOrGameDataNothingMoves)
{
    m_level->InitProgress();
    EXPECT_TRUE(m_level->pathNodes.empty());
    m_level->UpdateProgress();
    EXPECT_EQ(m_data.lapRecord.currentLap, 1);

    Ring(99);
    m_player->SetPosition({5000, 0, 0}); // far from every node
    m_level->InitProgress();
    EXPECT_EQ(m_level->playerNode, -1);
    MovePlayer(40);
    m_level->UpdateProgress();
    EXPECT_EQ(m_level->playerNode, 40);
    EXPECT_EQ(m_level->playerProgress, 0) << "the first node found after none is no step";
    m_player->SetPosition({std::nanf(""), 0, 0});
    m_level->UpdateProgress();
    EXPECT_EQ(m_level->playerNode, 40);
}

} // namespace
