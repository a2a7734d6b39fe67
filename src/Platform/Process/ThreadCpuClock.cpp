/*
 * Captures the calling thread's CPU-time clock id once and reads it later; a failed lookup leaves
 * the clock invalid.
 */
#include "Platform/Process/ThreadCpuClock.h"

#include <pthread.h>
#include <time.h>

ThreadCpuClock ThreadCpuClock::OfCallingThread()
{
    ThreadCpuClock result;
    clockid_t clock{};
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) {
        result.m_valid = true;
        result.m_clock = static_cast<int>(clock);
    }
    return result;
}

int64_t ThreadCpuClock::Nanoseconds() const
{
    timespec now{};
    if (!m_valid || clock_gettime(static_cast<clockid_t>(m_clock), &now) != 0)
        return -1;
    // Seconds and nanoseconds folded into one count: 2 s and 5 ns give 2000000005.
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
