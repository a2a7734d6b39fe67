#include "Platform/Process/ProcessSpawner.h"

#include <gtest/gtest.h>

#include <signal.h>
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
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("vx_spawn_" + std::to_string(::getpid()) + ".txt");
    SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"sh", "-c", "grep '^SigIgn:' /proc/self/status > '" + out.string() + "'"};
    PosixSpawner spawner;
    const bool started = spawner.Spawn(request);
    int status = 0;
    const pid_t ended = started ? ::wait(&status) : -1;
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(started);
    ASSERT_GT(ended, 0);
    std::string line;
    std::getline(std::ifstream(out), line);
    std::filesystem::remove(out);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(IgnoredSignals(line) & (1ull << (SIGPIPE - 1)), 0u) << line;
}
