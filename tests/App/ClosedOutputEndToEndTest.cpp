// The game program with its output going into a pipe whose reader has already gone (`vortaxa 2>&1 | head -c 10`),
// or has stopped reading: its writes there fail or are dropped, but the run goes on to its end and writes the
// settings back.

#include "GameProgram.h"
#include "TestSupport/StalledPipe.h"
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

/// What a stalled pipe held, its filler left out and runs of a script's bytes shortened, for a failure's message.
std::string Readable(const std::string& bytes)
{
    std::string text;
    size_t at = bytes.find_first_not_of('f');
    while (at < bytes.size()) {
        const size_t run = bytes.find_first_not_of('x', at);
        if (run == std::string::npos || run - at >= 64) {
            const size_t end = run == std::string::npos ? bytes.size() : run;
            text += "[" + std::to_string(end - at) + " x]";
            at = end;
        } else {
            text += bytes[at++];
        }
    }
    return text;
}

TEST(ClosedOutputEndToEnd, AStalledOutputPipeDoesNotStandTheGameStill)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    folder.Write("game/config.cfg", "screenWidth = abc\n"); // a report at once
    // Megabytes into each stream before the beacon's own prints: each one a write that would wait for ever.
    const std::string beacon = folder.Read("game/Data/Scripts/main.lua");
    folder.Write("game/Data/Scripts/main.lua",
                 "local megabyte = ('x'):rep(2^20)\n"
                 "for i = 1, 4 do io.write(megabyte) io.stderr:write(megabyte) print(megabyte) end\n" + beacon);

    StalledPipe output; // filled first, then read by nobody
    ASSERT_TRUE(output.IsOpen());
    const pid_t child = SpawnGameProgram(VX_GAME_PROGRAM, game, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, output.WriteEnd(), 1);
        posix_spawn_file_actions_adddup2(&actions, output.WriteEnd(), 2);
    });
    output.CloseWriteEnd();
    ASSERT_NE(child, 0);

    // Generous: a sanitizer build on a loaded machine starts slowly. A run still going then has the pipe drained
    // until it ends (or is killed), so that the failure says what it wrote.
    std::optional<int> status;
    const bool prompt = output.EndsWithin(
        [&] { status = AwaitGameProgram(child, std::chrono::steady_clock::now() + std::chrono::seconds(900)); },
        std::chrono::seconds(600));
    output.Drain();
    EXPECT_TRUE(prompt) << "the run waited for its output's reader; it wrote:\n" << Readable(output.Drained());
    ASSERT_TRUE(status);
    ASSERT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << Readable(output.Drained());
    const std::string settings = folder.Read("game/config.cfg");
    EXPECT_NE(settings.find("screenWidth = 640\r\n"), std::string::npos) << settings;
}

} // namespace
