// race_harness on a copy of the sample game folder, run as a new user would run it.

#include "TestSupport/RunTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if defined(VX_RACE_HARNESS) && defined(VX_GAME_FOLDER)

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder holding a recursive copy of the game folder named by
// VX_GAME_FOLDER. Tools that write into the copy, such as lvltool sample or the recording scripts,
// leave the build's folder untouched.
class RaceHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(VX_GAME_FOLDER, m_dir.Path() / "game", fs::copy_options::recursive);
    }

    // Every harness run goes through Run, so it starts in the copied game folder.
    ToolRun Harness(std::vector<std::string> args) { return Run(VX_RACE_HARNESS, std::move(args)); }

    /// Runs a program in the copied game folder.
    ToolRun Run(const char* program, std::vector<std::string> args)
    {
        return RunTool(program, std::move(args), m_dir, m_dir.Path() / "game");
    }

    // rfind with start position 0 can only match at the beginning of a line, so this keeps exactly
    // the lines that begin with prefix, in output order. For example, Lines(out, "opponent ")
    // returns one entry per opponent line.
    static std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(RaceHarness, LoadsTheSampleLevel)
{
    // --frames 0 loads the level and reports without running a frame. Sky 1 and road_phys1.rdf
    // follow from the name level1, as SkyNumber and RoadPhysicsName give in ObjectNamesTest.
    const ToolRun run = Harness({"--level", "level1", "--frames", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Lines(run.out, "load "), (std::vector<std::string>{
                                           "load ok sky 1 road road_phys1.rdf objects 42 checkpoints 3 arrows 2 "
                                           "checks 1 sources 1 nodes 160"}))
        << run.out;
    const std::vector<std::string> opponents = Lines(run.out, "opponent ");
    ASSERT_EQ(opponents.size(), 5u) << run.out;
    // Opponent i uses model hawk(i+1). For i 0 the line reads "opponent 0 hawk1 hawk1_enemy.rdf".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(opponents[size_t(i)], "opponent " + std::to_string(i) + " hawk" + std::to_string(i + 1) + " hawk" +
                                            std::to_string(i + 1) + "_enemy.rdf");
    EXPECT_EQ(Lines(run.out, "player "), (std::vector<std::string>{"player hawk.rdf 222.50 -150.00 2.00"}));
    // finish -1 -1 -1 means no finishing slot is filled.
    EXPECT_EQ(Lines(run.out, "end "), (std::vector<std::string>{"end frames 0 lap 1 finish -1 -1 -1"}));
}

TEST_F(RaceHarness, ThePlayersCarStaysOnTheGridForTenSeconds)
{
    // Nobody drives the player's car; the opponents are the computer's.
    const ToolRun start = Harness({"--level", "level1", "--frames", "0"});
    // The 600 frames are the ten seconds of the test name, so a frame here lasts a sixtieth of a
    // second.
    const ToolRun run = Harness({"--level", "level1", "--frames", "600"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> before = Lines(start.out, "car "), after = Lines(run.out, "car ");
    // There are six car lines, and only the last is compared between the two runs. Its x and y may
    // each move less than 2 units, and its height must stay between 0 and 3.
    ASSERT_EQ(after.size(), 6u) << run.out;
    ASSERT_EQ(before.size(), after.size());
    int a = 0, b = 0;
    float x0 = 0, y0 = 0, z0 = 0, x = 0, y = 0, z = 0;
    // sscanf returns 4 only when the index and all three coordinates parse.
    ASSERT_EQ(std::sscanf(before.back().c_str(), "car %d %f %f %f", &a, &x0, &y0, &z0), 4);
    ASSERT_EQ(std::sscanf(after.back().c_str(), "car %d %f %f %f", &b, &x, &y, &z), 4);
    EXPECT_LT(std::fabs(x - x0), 2.0f) << after.back();
    EXPECT_LT(std::fabs(y - y0), 2.0f) << after.back();
    EXPECT_GT(z, 0.0f) << after.back();
    EXPECT_LT(z, 3.0f) << after.back();
}

TEST_F(RaceHarness, OtherNamesFallBack)
{
    // "Level1" with a capital fails the exact name match, so sky and road fall back to 0. Each
    // opponent line then starts with the number i+1 instead of a hawk model name.
    const ToolRun run = Harness({"--level", "Level1", "--frames", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> load = Lines(run.out, "load ok sky 0 road road_phys0.rdf ");
    EXPECT_EQ(load.size(), 1u) << run.out;
    const std::vector<std::string> opponents = Lines(run.out, "opponent ");
    ASSERT_EQ(opponents.size(), 5u) << run.out;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(opponents[size_t(i)].rfind("opponent " + std::to_string(i) + " " + std::to_string(i + 1) + " ", 0),
                  0u)
            << opponents[size_t(i)];
}

TEST_F(RaceHarness, RunsWithoutStoppingAndRefusesBadInput)
{
    // The remaining runs trace the exit codes. A level that cannot be loaded gives 1, prints "load
    // failed" and names the level in the error text. A malformed value, a zero --dt, or an unknown
    // or valueless --driver gives 2.
    EXPECT_EQ(Harness({"--level", "level1", "--frames", "30", "--no-stop"}).exitCode, 0);
    const ToolRun missing = Harness({"--level", "nowhere", "--frames", "0"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "load failed\n");
    EXPECT_NE(missing.err.find("nowhere"), std::string::npos) << missing.err;
    EXPECT_EQ(Harness({"--frames", "many"}).exitCode, 2);
    EXPECT_EQ(Harness({"--dt", "0"}).exitCode, 2);
    EXPECT_EQ(Harness({"--driver", "nobody"}).exitCode, 2);
    EXPECT_EQ(Harness({"--driver"}).exitCode, 2);
    EXPECT_EQ(Harness({"--level", "level1", "--frames", "30", "--driver", "ai"}).exitCode, 0);
}

#if defined(VX_LVLTOOL)

namespace {

/// A script that appends every command it is told to seen.txt as "cmd <script> <command> [<params>]".
std::string Recorder(const std::string& name)
{
    // The Lua loop drains every pending command with SetNextCommand and joins its parameters with
    // commas. It appends one line per command, opening and closing seen.txt for each line, then
    // calls Update to wait for the next frame. The relative path lands in the working folder,
    // which Seen reads as game/seen.txt.
    return "while true do\n"
           "    while SetNextCommand(globalObject) do\n"
           "        local params = table.concat({GetCurrentParams(globalObject)}, \",\")\n"
           "        local line = \"cmd " + name + " \" .. GetCurrentCommand(globalObject)\n"
           "        if params ~= \"\" then line = line .. \" \" .. params end\n"
           "        local seen = io.open(\"seen.txt\", \"a\")\n"
           "        seen:write(line .. \"\\n\")\n"
           "        seen:close()\n"
           "    end\n"
           "    Update()\n"
           "end\n";
}

// Rewrites the copied level1 through lvltool sample with no enemies and no checkpoints. It then
// replaces four scripts with recorders and writes a list.dat that loads them, with only watcher in
// the group main. The "." argument is the game folder, because Run starts tools there.
class ScriptedRace : public RaceHarness {
protected:
    void SetUp() override
    {
        RaceHarness::SetUp();
        const ToolRun tool = Run(VX_LVLTOOL, {"sample", ".", "--enemies", "0", "--checkpoints", "0"});
        ASSERT_EQ(tool.exitCode, 0) << tool.out << tool.err;
        for (const char* name : {"game_interface", "jeep", "gamemenu", "watcher"})
            m_dir.Write(std::string("game/Data/Scripts/") + name + ".lua", Recorder(name));
        m_dir.Write("game/Data/Scripts/list.dat",
                    "game_interface t_system\njeep t_system\ngamemenu t_system\nwatcher t_system main\n");
    }
    // Runs three laps with the scripted driver at the given speed, with the player using the tree
    // model and scripts on, for 7000 frames. A negative speed drives against the race direction.
    ToolRun Race(const std::string& speed)
    {
        return Harness({"--level", "level1", "--laps", "3", "--driver", "scripted", "--speed", speed,
                        "--player-model", "tree", "--scripts", "--frames", "7000"});
    }
    // Returns one entry per recorded command, in the order the recorders wrote them.
    std::vector<std::string> Seen() const
    {
        std::vector<std::string> lines;
        std::istringstream in(m_dir.Read("game/seen.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(ScriptedRace, ThreeLapsAlongThePathFinishFirstAndTellTheScripts)
{
    const ToolRun run = Race("60");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // With no opponents the player takes first place. The expected order is: the two start
    // commands, two lap messages, the place, finish!, and game_over to jeep, then release_all to
    // each script in name order.
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "cmd gamemenu set_money 0.00",
                          "cmd gamemenu init_game_interface",
                          "cmd game_interface show_message krug_proiden!",
                          "cmd game_interface show_message posledniy_krug!",
                          "cmd game_interface place 1st",
                          "cmd game_interface show_message finish!",
                          "cmd jeep game_over",
                          // The harness's shutdown, as the program's, bids every script farewell.
                          "cmd game_interface release_all",
                          "cmd gamemenu release_all",
                          "cmd jeep release_all",
                          "cmd watcher release_all",
                      }));
    // lap 4 follows three completed laps. Finish slot 0 holds 10, the player's id in RaceOrderTest
    // and RaceRulesTest.
    EXPECT_EQ(Lines(run.out, "end "), (std::vector<std::string>{"end frames 7000 lap 4 finish 10 -1 -1"})) << run.out;
    // The ring of node centres is about 1941 units; the first lap also runs from the grid to the line.
    const std::vector<std::string> laps = Lines(run.out, "laptime ");
    ASSERT_EQ(laps.size(), 3u) << run.out;
    // At speed 60 the 1941-unit ring takes about 32.4 s, close to 60 units a second. The first
    // lap's extra 0.8 s is then about 48 units of grid-to-line run. The tolerance is 0.1 s.
    const float expected[3] = {33.2f, 32.4f, 32.4f};
    for (size_t i = 0; i < laps.size(); ++i) {
        int lap = 0;
        float seconds = 0;
        ASSERT_EQ(std::sscanf(laps[i].c_str(), "laptime %d %f", &lap, &seconds), 2) << laps[i];
        EXPECT_EQ(lap, int(i) + 1);
        EXPECT_NEAR(seconds, expected[i], 0.1f) << laps[i];
    }
}

TEST_F(ScriptedRace, DrivingAgainstTheRaceDirectionNeverLaps)
{
    // Driving at -60 never crosses the line in the race direction. Only the start and release
    // commands are recorded, the lap stays at 1 and no laptime line appears.
    const ToolRun run = Race("-60");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Seen(), (std::vector<std::string>{"cmd gamemenu set_money 0.00", "cmd gamemenu init_game_interface",
                                                 "cmd game_interface release_all", "cmd gamemenu release_all",
                                                 "cmd jeep release_all", "cmd watcher release_all"}));
    const std::vector<std::string> end = Lines(run.out, "end ");
    ASSERT_EQ(end.size(), 1u) << run.out;
    EXPECT_EQ(end[0].rfind("end frames 7000 lap 1 ", 0), 0u) << end[0];
    EXPECT_TRUE(Lines(run.out, "laptime ").empty()) << run.out;
}

/// The sample level with its checkpoint gates and no opponents, whose finish would stop the gates' clock.
class GatedRace : public ScriptedRace {
protected:
    // Runs sample again after ScriptedRace has set up, this time without --checkpoints 0. That
    // gives level1 its sample checkpoints back while still leaving out the enemies.
    void SetUp() override
    {
        ScriptedRace::SetUp();
        const ToolRun tool = Run(VX_LVLTOOL, {"sample", ".", "--enemies", "0"});
        ASSERT_EQ(tool.exitCode, 0) << tool.out << tool.err;
    }
};

TEST_F(GatedRace, ALapWithMistakesReachesEveryGateInTime)
{
    // The clean lap is driven at 60 (about 32 s, above); a lap with a few mistakes, losing half a minute on a leg
    // between two gates, goes as slowly as one at 12 all round: about 40 s a leg.
    const ToolRun run = Harness({"--level", "level1", "--laps", "1", "--driver", "scripted", "--speed", "12",
                                 "--player-model", "tree", "--scripts", "--frames", "10800"});
    // 10800 frames are 180 s at sixty frames a second, enough room for one lap at speed 12.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> gates;
    for (const std::string& line : Seen())
        if (line.rfind("cmd game_interface checkpoint ", 0) == 0 || line.find("lost!") != std::string::npos)
            gates.push_back(line);
    EXPECT_EQ(gates, (std::vector<std::string>{"cmd game_interface checkpoint checkpoint!,0",
                                               "cmd game_interface checkpoint checkpoint!,1",
                                               "cmd game_interface checkpoint checkpoint!,1"}));
    // lap 2 follows the single lap asked for, and finish slot 0 holds the player's id, 10.
    EXPECT_EQ(Lines(run.out, "end "), (std::vector<std::string>{"end frames 10800 lap 2 finish 10 -1 -1"})) << run.out;
}

TEST_F(ScriptedRace, TheDriverOptionsAreChecked)
{
    // Refused with exit 2: an unknown driver, a non-numeric speed, and --speed given without the
    // scripted driver.
    EXPECT_EQ(Harness({"--driver", "nobody"}).exitCode, 2);
    EXPECT_EQ(Harness({"--driver", "scripted", "--speed", "fast"}).exitCode, 2);
    EXPECT_EQ(Harness({"--speed", "60"}).exitCode, 2);
}

TEST_F(RaceHarness, ComputerDriversRaceTheSampleBothWays)
{
    // 150 s with one lap to win: every car laps at least once, three finish, and none falls through the road.
    for (bool reversed : {false, true}) {
        std::vector<std::string> args = {"--level", "level1", "--driver", "ai", "--laps", "1", "--frames", "9000"};
        if (reversed) {
            // For the reversed pass, lvltool rewrites the copied level1 with --reversed, and the
            // harness is also told --reversed.
            const ToolRun tool = Run(VX_LVLTOOL, {"sample", ".", "--reversed"});
            ASSERT_EQ(tool.exitCode, 0) << tool.out << tool.err;
            args.push_back("--reversed");
        }
        const ToolRun run = Harness(args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::vector<std::string> participants = Lines(run.out, "participant ");
        ASSERT_EQ(participants.size(), 5u) << run.out;
        for (const std::string& line : participants) {
            int lap = 0;
            // %*s skips the participant's name. A lap of 2 or more means the car completed its
            // first lap.
            ASSERT_EQ(std::sscanf(line.c_str(), "participant %*s lap %d", &lap), 1) << line;
            EXPECT_GE(lap, 2) << line << (reversed ? " reversed" : "");
        }
        const std::vector<std::string> end = Lines(run.out, "end ");
        ASSERT_EQ(end.size(), 1u) << run.out;
        int finish[3] = {-1, -1, -1};
        ASSERT_EQ(std::sscanf(end[0].c_str(), "end frames %*d lap %*d finish %d %d %d", &finish[0], &finish[1],
                              &finish[2]),
                  3)
            << end[0];
        // Each of the three finish slots must hold a car rather than -1.
        for (int slot : finish)
            EXPECT_NE(slot, -1) << end[0] << (reversed ? " reversed" : "");
        const std::vector<std::string> cars = Lines(run.out, "car ");
        ASSERT_EQ(cars.size(), 6u) << run.out;
        for (const std::string& line : cars) {
            float z = 0;
            // The height is the fourth field. Staying above -5 means the car did not drop through
            // the road.
            ASSERT_EQ(std::sscanf(line.c_str(), "car %*d %*f %*f %f", &z), 1) << line;
            EXPECT_GT(z, -5.0f) << line;
        }
    }
}

} // namespace

#endif
#endif
