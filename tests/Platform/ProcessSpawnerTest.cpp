#include "Platform/Process/ProcessSpawner.h"

#include "TestSupport/ChildProcesses.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

/// The mask of signals a process ignores, as its status file gives it in hexadecimal.
unsigned long long IgnoredSignals(const std::string& statusLine)
{
    std::istringstream in(statusLine.substr(statusLine.find(':') + 1));
    unsigned long long mask = 0;
    in >> std::hex >> mask;
    return mask;
}

} // namespace

TEST(ProcessSpawner, AStartedProgramDoesNotInheritTheIgnoredBrokenPipe)
{
    // The game ignores SIGPIPE; what it starts must not: a pipeline in that program would never end on its reader.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    TempDir dir;
    const std::filesystem::path out = dir.Path() / "status.txt";
    SpawnRequest request;
    request.program = "/bin/sh";
    // Written whole under another name first: the test reads it once it has its final name.
    request.arguments = {"sh", "-c", "grep '^SigIgn:' /proc/self/status > '" + out.string() + ".part' && mv '" +
                                         out.string() + ".part' '" + out.string() + "'"};
    PosixSpawner spawner;
    const bool started = spawner.Spawn(request);
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(out); }));
    std::string line;
    std::getline(std::ifstream(out), line);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(IgnoredSignals(line) & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST(ProcessSpawner, TheProgramsItStartedAreReapedWhileItLivesAndNoOthers)
{
    // A program of a name of its own, so that the system's list of this process's children shows which are its.
    TempDir dir;
    const std::filesystem::path program = dir.Write("vx-reaped", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // A child that this test starts and waits for itself, as other code of the game may.
    char* const argv[] = {const_cast<char*>("vx-reaped"), nullptr};
    pid_t own = 0;
    ASSERT_EQ(::posix_spawn(&own, program.c_str(), nullptr, nullptr, argv, environ), 0);

    PosixSpawner spawner;
    constexpr int kStarts = 50;
    for (int i = 0; i < kStarts; ++i)
        ASSERT_TRUE(spawner.Spawn({program.string(), false, {"vx-reaped"}, {}}));
    size_t left = 0;
    const bool reaped = Eventually([&] {
        left = 0;
        for (const ChildProcess& child : ChildrenNamed("vx-reaped"))
            left += child.pid != own;
        return left == 0;
    });
    EXPECT_TRUE(reaped) << left << " of the " << kStarts << " programs started are still there";
    int status = -1;
    EXPECT_EQ(::waitpid(own, &status, 0), own) << "the test's own child was taken from it";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
