/*
 * Serves timeGetTime from the installed source when one is set, otherwise from CLOCK_MONOTONIC in
 * milliseconds, keeping only the low 32 bits so it wraps.
 */
#include "Core/MilliClock.h"

#include <time.h>

namespace {
MilliClockSource g_source = nullptr;
} // namespace

void SetMilliClockSource(MilliClockSource source) { g_source = source; }

uint32_t timeGetTime()
{
    if (g_source)
        return g_source();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
    return static_cast<uint32_t>(milliseconds);
}
