// The game program stopped by a signal while its main thread is stuck in a library call that never returns: the
// watchdog writes the settings and ends the process.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(StuckScriptEndToEnd, AStopSignalEndsARunStuckInALibraryCallWithTheSettingsWritten)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    // Opening a pipe that nobody writes blocks for ever, and is resumed after the signal's handler returns.
    ASSERT_EQ(mkfifo((game / "Data" / "never_written").c_str(), 0600), 0);
    std::ofstream(game / "Data" / "Scripts" / "main.lua", std::ios::trunc) << R"(
local passes = 0
while true do
    passes = passes + 1
    if passes == 5 then
        print("stuck")
        io.stdout:flush()
        io.open("Data/never_written")
    end
    Update()
end
)";
    fs::remove(game / "config.cfg");
    const std::string bindings = folder.Read("game/Actions.cfg");

    bool signalled = false;
    const GameOutcome outcome =
        RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt", [&](const std::string& line, pid_t child) {
            if (line == "stuck" && !signalled) {
                signalled = true;
                kill(child, SIGTERM);
            }
        });
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_TRUE(signalled);
    EXPECT_EQ(outcome.status, 1) << errors;
    EXPECT_NE(errors.find("Stop signal 15: the program has not come back for 5000 ms"), std::string::npos) << errors;
    EXPECT_NE(errors.find("the settings are written before the forced end"), std::string::npos) << errors;
    EXPECT_EQ(folder.Read("game/Actions.cfg"), bindings);
    EXPECT_NE(folder.Read("game/config.cfg").find("screenWidth"), std::string::npos);
}

} // namespace
