// The game program on the sample game folder with a "main" script that runs a race as the menus do: it loads and
// starts the sample level, pushes the player's car, reads it moving and aims a ray through the screen's middle,
// then stops and deletes the level and ends the run.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(RaceScriptsEndToEnd, AScriptRunsARaceOnTheSampleLevelAndEndsCleanly)
{
    ASSERT_TRUE(fs::exists(VX_GAME_PROGRAM));
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    fs::copy(VX_GAME_FOLDER, game, fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(game / "Data" / "Levels" / "level1.lvl"));
    folder.Write("game/config.cfg", "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n");
    folder.Write("game/Data/Scripts/list.dat", "main t_system main\n");
    folder.Write("game/Data/Scripts/main.lua", R"(
SetPlayerName("hawk")
SetLevelTransportCount(2)
print("init " .. tostring(InitLevel("level1", false, false)))
StartLevel()
SetLevelTime(60)
SetUpdateTime(true)
SetLevelStarted(true)
Update()
PlayerApplyImpulse(0, -10 * GetPlayerMass(), 0)
local frames = 0
while GetPlayerSpeed() <= 0 and frames < 60 do
    Update()
    frames = frames + 1
end
print("moving " .. tostring(GetPlayerSpeed() > 0))
print("ray " .. select("#", CrossInterfaceRay(0.5, 0.5)))
StopLevel()
DeleteLevel()
Update()
print("done")
KillAllTasks()
while true do Update() end
)");
    const GameOutcome outcome = RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt");
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_EQ(outcome.status, 0) << errors;
    EXPECT_EQ(errors.find("Script Error"), std::string::npos) << errors;
    EXPECT_NE(outcome.output.find("init true\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("moving true\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("ray 5\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("done\n"), std::string::npos) << outcome.output;
}
