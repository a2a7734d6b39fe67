#pragma once
// A steady clock that stands still while one thread is ready to run but waits for a processor that other programs
// hold. What it shows is the thread's running and its waits of its own (the disk, a sleep, another thread), so a
// deadline on it still bounds how long the thread stands its work still, but a busy machine does not make honest
// work meet it. Readable from any thread.

#include <atomic>
#include <cstdint>
#include <string>

class ThreadLoadFreeClock {
public:
    /// Follows the calling thread. Where the system does not count a thread's waits for a processor, it is the
    /// steady clock.
    static ThreadLoadFreeClock OfCallingThread();

    ThreadLoadFreeClock() = default;
    ThreadLoadFreeClock(const ThreadLoadFreeClock& other);
    ThreadLoadFreeClock& operator=(const ThreadLoadFreeClock& other);

    /// Nanoseconds from an arbitrary start; never less than an earlier reading of the same clock.
    int64_t Nanoseconds() const;

private:
    std::string m_schedstat; ///< the system's count of the thread's waits; empty: the steady clock
    /// The system adds a wait to its count only once the wait ends, so a reading taken during one counts it until
    /// then; the clock holds the highest reading so far rather than going back.
    mutable std::atomic<int64_t> m_highest{0};
};
