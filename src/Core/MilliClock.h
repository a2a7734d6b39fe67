#pragma once
// The system's 32-bit millisecond clock beside the global timer: milliseconds of the monotonic clock since boot,
// wrapping after 49.7 days. The lens flare fades by it and race code seeds and times with it.

#include <cstdint>

uint32_t timeGetTime();

/// Replaces the clock's source (a headless run steps it with its own frames); null restores the monotonic clock.
using MilliClockSource = uint32_t (*)();
void SetMilliClockSource(MilliClockSource source);
