#pragma once
// The global timer: the task that runs first in every pass and publishes the time since the previous pass,
// scaled, as the frame time that every other task steps by. One instance, reached through GetGlobalTimer().

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"

#include <cstdint>
#include <functional>

/// Seconds since the previous pass, already multiplied by the time scale; 0 while paused or inactive.
extern float g_frameTime;
/// Seconds: the sum of all frame times since the timer's first start.
extern double g_totalTime;
/// Timer updates since the first start.
extern int32_t g_frameNumber;
/// Spark and dust particles emitted this frame; the timer zeroes it every update.
extern int32_t g_sparkBudget;
/// Multiplies every frame time; 1 at start, scripts change it.
extern float g_timeScale;

/// A monotonic counter reading in nanoseconds (the counter runs at 1e9 counts per second).
using TimerClock = std::function<int64_t()>;

class CPGlobalTimer : public IPRunnable {
public:
    /// Without a clock the timer reads std::chrono::steady_clock; tests hand in their own.
    explicit CPGlobalTimer(TimerClock clock = {});
    ~CPGlobalTimer() override;

    /// Re-reads the clock and zeroes the frame time even when refused; the first start also zeroes the totals.
    bool Start() override;
    void Update() override;
    /// Re-reads the clock so that the time spent suspended is not counted.
    void Resume() override;
    int32_t TaskKind() const override { return 3; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPGlobalTimer"; }

private:
    TimerClock m_clock;
    int64_t m_frequency = 1'000'000'000; ///< counts per second of m_clock
    int64_t m_lastReading = 0;
    bool m_firstStartDone = false;
    ScopedRegistration<CPGlobalTimer> m_registration; ///< last: set after the other members, cleared before
};

/// The timer task, or null when none exists.
CPGlobalTimer* GetGlobalTimer();
