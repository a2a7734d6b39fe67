// The watchdog that ends a run whose main thread does not come back after a stop signal.

#include "Platform/Process/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(StopWatchdogDeathTest, AStuckRunSaysItsLastWordsAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StopWatchdog watchdog(200ms);
            SetLastWords([] { std::fprintf(stderr, "last words\n"); });
            std::raise(SIGTERM);
            if (StopRequested())
                std::fprintf(stderr, "stop requested\n");
            for (;;)
                pause(); // stuck: no progress from here
        },
        ::testing::ExitedWithCode(1),
        "stop requested\n(.|\n)*Stop signal 15: the program has not come back for 200 ms(.|\n)*last words");
}

TEST(StopWatchdogDeathTest, WordsClaimedByTheMainThreadAreNotSaid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StopWatchdog watchdog(100ms);
            SetLastWords([] { std::fprintf(stderr, "last words\n"); });
            {
                const auto claim = ClaimLastWords(); // the main thread wrote the settings itself
            }
            std::raise(SIGINT);
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(1), "Stop signal 2: the program has not come back for 100 ms[^\n]*\n$");
}

} // namespace
