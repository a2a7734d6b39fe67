// The watchdog that ends a run whose main thread does not come back after a stop signal.

#include "Platform/Process/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

/// A file in the working folder that the death test's child (started by this process) writes and this process
/// reads; named after this process, so that runs of other build folders' tests do not meet.
std::filesystem::path LastWordsFile(pid_t testProcess)
{
    return std::filesystem::current_path() / ("last-words-" + std::to_string(testProcess) + ".txt");
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(StopWatchdogDeathTest, AStuckRunWritesTheLastWordsHandedOverAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path written = LastWordsFile(getpid());
    std::filesystem::remove(written);
    EXPECT_EXIT(
        {
            StopWatchdog watchdog(200ms);
            const std::filesystem::path target = LastWordsFile(getppid());
            SetLastWords({"first words\n", {{target, "first\r\n"}}});
            // Only the last words handed over count.
            SetLastWords({"last words\n", {{target, "second\r\nthird\r\n"}}});
            std::raise(SIGTERM);
            if (StopRequested())
                std::fprintf(stderr, "stop requested\n");
            for (;;)
                pause(); // stuck: no progress from here
        },
        ::testing::ExitedWithCode(1),
        "stop requested\n(.|\n)*Stop signal 15: the program has not come back for 200 ms[^\n]*\nlast words\n$");
    EXPECT_EQ(ReadAll(written), "second\r\nthird\r\n");
    std::filesystem::remove(written);
}

TEST(StopWatchdogDeathTest, WordsClaimedByTheMainThreadAreNotSaid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path written = LastWordsFile(getpid());
    std::filesystem::remove(written);
    EXPECT_EXIT(
        {
            StopWatchdog watchdog(100ms);
            SetLastWords({"last words\n", {{LastWordsFile(getppid()), "words\r\n"}}});
            {
                const auto claim = ClaimLastWords(); // the main thread wrote the settings itself
            }
            std::raise(SIGINT);
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(1), "Stop signal 2: the program has not come back for 100 ms[^\n]*\n$");
    EXPECT_FALSE(std::filesystem::exists(written));
}

} // namespace
