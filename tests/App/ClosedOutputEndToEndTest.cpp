// The game program with its output going into a pipe whose reader has already gone (`vortaxa 2>&1 | head -c 10`):
// its writes there fail, but the run goes on to its end and writes the settings back.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(ClosedOutputEndToEnd, AClosedOutputPipeDoesNotEndTheRunBeforeTheSettingsAreWritten)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    // A line reported on standard error at once, in a file that the end of the run writes anew, whole.
    folder.Write("game/config.cfg", "screenWidth = abc\n");
    const std::string bindings = folder.Read("game/Actions.cfg");

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    close(out[0]); // the reader is gone before the program writes a byte
    const pid_t child = SpawnGameProgram(VX_GAME_PROGRAM, game, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    });
    close(out[1]);
    ASSERT_NE(child, 0);

    // Generous: only a hung program reaches it (a sanitizer build on a loaded machine starts slowly).
    const std::optional<int> status =
        AwaitGameProgram(child, std::chrono::steady_clock::now() + std::chrono::seconds(600));
    ASSERT_TRUE(status);
    ASSERT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string settings = folder.Read("game/config.cfg");
    EXPECT_NE(settings.find("screenWidth = 640\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("aniso = 0\r\n"), std::string::npos) << settings;
    EXPECT_EQ(folder.Read("game/Actions.cfg"), bindings);
}

} // namespace
