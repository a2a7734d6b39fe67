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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, game.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // A test runner may ignore SIGPIPE itself, and the program would inherit that: it gets the default action, as
    // from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> variables = GameProgramEnvironment();
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = VX_GAME_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    // Generous: only a hung program reaches it (a sanitizer build on a loaded machine starts slowly).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(100'000);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not end within 600 s";
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string settings = folder.Read("game/config.cfg");
    EXPECT_NE(settings.find("screenWidth = 640\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("aniso = 0\r\n"), std::string::npos) << settings;
    EXPECT_EQ(folder.Read("game/Actions.cfg"), bindings);
}

} // namespace
