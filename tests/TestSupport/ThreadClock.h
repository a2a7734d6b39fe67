#pragma once
// Clocks for tests that bound how long work takes, which read the same on a busy machine as on an idle one.
// - ThreadCpuSeconds: the CPU time the calling thread has used, what a piece of work costs. Tests that a reader is
//   linear in its input bound this, with budgets far between linear and quadratic work.
// - ProcessCpuSeconds: the same for every thread of this process, for work that the calling thread hands to others
//   and waits for (a software rasterizer's threads).
// - LoadFreeClock: a steady clock that stands still while a thread is ready to run but waits for a processor that
//   other programs hold. What it shows is the thread's running and its waits of its own (a file, a sleep, another
//   thread), so a bound on it is still a bound on how long the thread stood its work still, but not a race between
//   that work and how many other programs share the machine.

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// The nanoseconds a thread has spent ready to run but waiting for a processor, as the system counts them in its
/// schedstat file (the second of its three numbers); -1 where the system does not say (or the thread is gone).
inline int64_t RunQueueWaitNanoseconds(const std::string& schedstat)
{
    FILE* file = std::fopen(schedstat.c_str(), "r");
    if (!file)
        return -1;
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
    std::fclose(file);
    return read ? static_cast<int64_t>(waiting) : -1;
}

/// A steady clock that leaves out the time one thread waited for a processor. Readings of one clock (one thread)
/// are compared with each other only. Made on the thread it follows, or for the main thread of another process.
/// Where the system does not count the waits it is the steady clock itself; once the thread is gone it leaves out
/// the waits last counted.
class LoadFreeClock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    /// Follows the calling thread.
    LoadFreeClock() : m_schedstat("/proc/self/task/" + std::to_string(gettid()) + "/schedstat") {}
    /// Follows the main thread of the process `pid` (a child of the test's).
    explicit LoadFreeClock(pid_t pid)
        : m_schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat")
    {
    }

    time_point Now()
    {
        const time_point now = std::chrono::steady_clock::now();
        const int64_t waited = RunQueueWaitNanoseconds(m_schedstat);
        if (waited >= 0)
            m_waited = waited;
        return now - std::chrono::duration_cast<duration>(std::chrono::nanoseconds(m_waited));
    }

private:
    std::string m_schedstat;
    int64_t m_waited = 0;
};
