/*
 * Drives the global frame timer from a fake clock that the fixture moves by hand. Each test checks
 * what Start, Update, Stop and the task kernel's suspend and resume leave in the shared frame
 * globals. SetUp fills those globals with nonzero values, so a first Start must clear them.
 * TearDown resets the global time scale for the tests that follow.
 */
#include "Core/TaskKernel.h"
#include "Core/Timer.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMs = 1'000'000; // clock counts (nanoseconds) per millisecond

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leftovers of other tests: the first start must clear them.
        g_frameTime = 9.0f;
        g_totalTime = 99.0;
        g_frameNumber = 7;
        g_sparkBudget = 5;
        g_timeScale = 1.0f;
    }
    void TearDown() override { g_timeScale = 1.0f; }

    // Declared before timer, so it is set before the clock lambda can read it.
    int64_t now = 1000 * kMs;
    CPGlobalTimer timer{[this] { return now; }};
};

TEST_F(TimerTest, FirstStartClearsTheTotalsAndUpdatesCountScaledTime)
{
    EXPECT_EQ(GetGlobalTimer(), &timer);
    EXPECT_EQ(timer.TaskKind(), 3);
    EXPECT_EQ(timer.TypeName(), "CPGlobalTimer");
    EXPECT_TRUE(timer.Start());
    EXPECT_EQ(g_frameTime, 0.0f);
    EXPECT_EQ(g_totalTime, 0.0);
    EXPECT_EQ(g_frameNumber, 0);
    EXPECT_EQ(g_sparkBudget, 0);

    now += 30 * kMs; // the first update counts the time since Start
    timer.Update();
    EXPECT_FLOAT_EQ(g_frameTime, 0.03f);
    EXPECT_EQ(g_frameNumber, 1);

    // At scale 0.5 the 20 ms step counts as 10 ms in both frame time and total time, and each
    // update also sets the spark budget back to zero.
    g_timeScale = 0.5f;
    g_sparkBudget = 12;
    const double before = g_totalTime;
    now += 20 * kMs;
    timer.Update();
    EXPECT_FLOAT_EQ(g_frameTime, 0.01f);
    EXPECT_NEAR(g_totalTime - before, 0.01, 1e-9);
    EXPECT_EQ(g_frameNumber, 2);
    EXPECT_EQ(g_sparkBudget, 0);
}

TEST_F(TimerTest, TimeSpentSuspendedIsNotCounted)
{
    TaskKernel kernel;
    CountedPtr<IPRunnable> task(&timer);
    ASSERT_TRUE(kernel.AddTask(task));
    now += 10 * kMs;
    kernel.Pass();
    // The 5000 ms between suspend and resume are skipped, so the total is 0.010 + 0.016 = 0.026.
    kernel.SuspendTask(task);
    now += 5000 * kMs; // minimised
    kernel.ResumeTask(task);
    EXPECT_FLOAT_EQ(g_frameTime, 0.01f); // Resume leaves the frame time as it was
    now += 16 * kMs;
    kernel.Pass();
    EXPECT_FLOAT_EQ(g_frameTime, 0.016f);
    EXPECT_NEAR(g_totalTime, 0.026, 1e-6);
}

TEST_F(TimerTest, ASecondStartIsRefusedButRestartsTheMeasurement)
{
    ASSERT_TRUE(timer.Start());
    now += 40 * kMs;
    timer.Update();
    now += 25 * kMs;
    // Refused while the timer runs, yet it still zeroes the frame time and restarts the
    // measurement, so the next update sees 5 ms, not 30.
    EXPECT_FALSE(timer.Start());
    EXPECT_EQ(g_frameTime, 0.0f);
    EXPECT_TRUE(timer.IsRunning());
    now += 5 * kMs;
    timer.Update();
    EXPECT_FLOAT_EQ(g_frameTime, 0.005f);
}

TEST_F(TimerTest, StartAfterStopKeepsTheTotals)
{
    ASSERT_TRUE(timer.Start());
    for (int i = 0; i < 3; ++i) {
        now += 10 * kMs;
        timer.Update();
    }
    timer.Stop();
    EXPECT_TRUE(timer.IsKilled());
    now += 1000 * kMs; // paused by a script
    // The 1000 ms stop is skipped and the totals are kept, so one 10 ms update gives frame 4 and a
    // total of 0.04.
    EXPECT_TRUE(timer.Start());
    EXPECT_EQ(g_frameNumber, 3);
    EXPECT_NEAR(g_totalTime, 0.03, 1e-6);
    now += 10 * kMs;
    timer.Update();
    EXPECT_EQ(g_frameNumber, 4);
    EXPECT_NEAR(g_totalTime, 0.04, 1e-6);
}

TEST(GlobalTimer, SteadyClockByDefault)
{
    CPGlobalTimer timer;
    ASSERT_TRUE(timer.Start());
    timer.Update();
    EXPECT_GE(g_frameTime, 0.0f);
    EXPECT_LT(g_frameTime, 60.0f);
}

TEST(GlobalTimer, TheGlobalIsClearedOnDestruction)
{
    {
        CPGlobalTimer timer;
        EXPECT_EQ(GetGlobalTimer(), &timer);
    }
    EXPECT_EQ(GetGlobalTimer(), nullptr);
}

} // namespace
