#pragma once
// The CPU time the calling thread has used: what a piece of work costs, however busy other programs keep the machine.
// Tests that a reader is linear in its input bound this, with budgets far between linear and quadratic work.

#include <time.h>

inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
