#include "Platform/Process/ThreadLoadFreeClock.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

namespace {

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double Seconds(int64_t nanoseconds) { return double(nanoseconds) / 1e9; }

bool SchedStatCounted()
{
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

// A thread that shares its one processor with a busy one waits for it about half the time; the clock leaves those
// waits out, so it runs close to the thread's own processor time and far behind the wall clock. Other programs on
// the machine only add waits, which the clock leaves out too.
TEST(ThreadLoadFreeClock, LeavesOutTheWaitsForAProcessorThatAnotherThreadHolds)
{
    if (!SchedStatCounted())
        GTEST_SKIP() << "the system does not count a thread's waits for a processor";
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    std::atomic<bool> stop{false};
    std::thread rival([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });

    const ThreadLoadFreeClock clock = ThreadLoadFreeClock::OfCallingThread();
    const auto wallStart = std::chrono::steady_clock::now();
    const int64_t start = clock.Nanoseconds();
    const double cpuStart = CpuSeconds();
    int64_t last = start;
    while (CpuSeconds() - cpuStart < 0.3) {
        const int64_t now = clock.Nanoseconds();
        ASSERT_GE(now, last) << "the clock went back";
        last = now;
    }
    const double loadFree = Seconds(clock.Nanoseconds() - start);
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    stop = true;
    rival.join();

    EXPECT_GE(loadFree, cpu * 0.9);
    EXPECT_LT(loadFree - cpu, (wall - cpu) / 2) << "wall " << wall << " s, processor " << cpu << " s";
}

// A thread's own waits (a sleep, a file, another thread) stand the work still all the same: they count.
TEST(ThreadLoadFreeClock, CountsTheThreadsOwnWaits)
{
    const ThreadLoadFreeClock clock = ThreadLoadFreeClock::OfCallingThread();
    const int64_t start = clock.Nanoseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(Seconds(clock.Nanoseconds() - start), 0.19);
}
