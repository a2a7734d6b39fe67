/*
 * Derives a clock as steady time minus the thread's run-queue wait, read from the kernel's
 * per-thread schedstat file. OfCallingThread keeps the file's path only if it parses at that
 * moment, and an empty path makes each reading plain steady time. Readings are pushed up into a
 * shared atomic maximum, so the clock never goes back.
 */
#include "Platform/Process/ThreadLoadFreeClock.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>

namespace {

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The nanoseconds the thread has waited for a processor: the second of the three numbers of its schedstat file.
/// -1 where it cannot be read.
int64_t RunQueueWait(const std::string& schedstat)
{
    const int file = open(schedstat.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[96];
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    char* end = nullptr;
    // The first number is skipped; only where it ends is used, to find the second.
    std::strtoull(text, &end, 10);
    if (end == text)
        return -1;
    const char* waitText = end;
    const unsigned long long waited = std::strtoull(waitText, &end, 10);
    return end == waitText ? -1 : static_cast<int64_t>(waited);
}

} // namespace

ThreadLoadFreeClock ThreadLoadFreeClock::OfCallingThread()
{
    ThreadLoadFreeClock clock;
    // gettid names this thread, so the path still points at it when another thread reads the clock
    // later.
    const std::string path = "/proc/self/task/" + std::to_string(gettid()) + "/schedstat";
    if (RunQueueWait(path) >= 0)
        clock.m_schedstat = path;
    return clock;
}

ThreadLoadFreeClock::ThreadLoadFreeClock(const ThreadLoadFreeClock& other)
    : m_schedstat(other.m_schedstat), m_highest(other.m_highest.load(std::memory_order_relaxed))
{
}

ThreadLoadFreeClock& ThreadLoadFreeClock::operator=(const ThreadLoadFreeClock& other)
{
    m_schedstat = other.m_schedstat;
    m_highest.store(other.m_highest.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

int64_t ThreadLoadFreeClock::Nanoseconds() const
{
    const int64_t now = SteadyNanoseconds();
    if (m_schedstat.empty())
        return now;
    // A thread that is gone leaves the clock where it last stood.
    const int64_t waited = RunQueueWait(m_schedstat);
    if (waited < 0)
        return m_highest.load(std::memory_order_relaxed);
    // Steady time of 10 s with 3 s waited reads 7 s.
    const int64_t reading = now - waited;
    int64_t highest = m_highest.load(std::memory_order_relaxed);
    // Raises the maximum unless another reader already stored a higher one; a failed exchange
    // reloads highest and tries again.
    while (reading > highest && !m_highest.compare_exchange_weak(highest, reading, std::memory_order_relaxed)) {
    }
    return std::max(reading, highest);
}
