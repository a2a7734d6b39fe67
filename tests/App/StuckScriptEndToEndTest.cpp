// The game program stopped by a signal while its main thread is stuck in a library call that never returns: the
// watchdog writes the settings and ends the process.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(StuckScriptEndToEnd, AStopSignalEndsARunStuckInALibraryCallWithTheSettingsWritten)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    // Scripts cannot block on a file of their own, but their output goes to the program's standard output: a write
    // larger than a pipe holds, to a reader that has stopped reading, blocks until the reader reads again, and is
    // resumed after the signal's handler returns.
    std::ofstream(game / "Data" / "Scripts" / "main.lua", std::ios::trunc) << R"(
local passes = 0
while true do
    passes = passes + 1
    if passes == 5 then
        print("stuck")
        io.stdout:flush()
        io.write(string.rep("x", 1048576))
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
                // The reader stops reading until the watchdog has acted, however long a loaded machine takes to
                // get there (bounded only as the run is, should the watchdog never act).
                for (int i = 0; i < 6000; ++i) {
                    if (folder.Read("stderr.txt").find("before the forced end") != std::string::npos)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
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
