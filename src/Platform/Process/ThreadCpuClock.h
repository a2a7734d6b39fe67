#pragma once
// The processor time one thread has used, readable from another thread: a bound on what a thread's work costs that
// does not shrink when other programs share the machine, as a bound on the wall clock does.

#include <cstdint>

/// A thread's processor-time clock; made on the thread it follows.
class ThreadCpuClock {
public:
    /// Follows the calling thread. Where the system gives no such clock, Nanoseconds reads -1.
    static ThreadCpuClock OfCallingThread();
    /// The processor time the thread has used, in nanoseconds; -1 where it cannot be read.
    int64_t Nanoseconds() const;

private:
    bool m_valid = false;
    int m_clock = 0; ///< a clockid_t
};
