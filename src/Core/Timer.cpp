/*
 * Holds the frame-time globals and the timer task that fills them. Start takes a clock reading,
 * each Update converts the difference from the previous reading into scaled seconds, and Resume
 * re-reads the clock so that time spent suspended is skipped.
 */
#include "Core/Timer.h"

#include <chrono>

float g_frameTime = 0.0f;
double g_totalTime = 0.0;
int32_t g_frameNumber = 0;
int32_t g_sparkBudget = 0;
float g_timeScale = 1.0f;

namespace {

CPGlobalTimer* g_globalTimer = nullptr;

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// An empty clock falls back to SteadyNanoseconds, so m_clock is always callable.
CPGlobalTimer::CPGlobalTimer(TimerClock clock)
    : m_clock(clock ? std::move(clock) : TimerClock(SteadyNanoseconds)),
      m_registration(&g_globalTimer, this, "CPGlobalTimer")
{
}

CPGlobalTimer::~CPGlobalTimer() = default;

bool CPGlobalTimer::Start()
{
    // The totals survive a stop and a new start (scripts pause the game that way); only the first start zeroes them.
    if (!m_firstStartDone) {
        g_frameNumber = 0;
        g_sparkBudget = 0;
        g_totalTime = 0.0;
    }
    m_firstStartDone = true;
    m_lastReading = m_clock();
    g_frameTime = 0.0f;
    return IPRunnable::Start();
}

void CPGlobalTimer::Update()
{
    g_sparkBudget = 0;
    ++g_frameNumber;
    const int64_t reading = m_clock();
    // Readings 16,000,000 counts apart at 1e9 counts per second give 0.016 s; a time scale of 0.5
    // then makes it 0.008.
    float frameTime = static_cast<float>(static_cast<double>(reading - m_lastReading) / static_cast<double>(m_frequency));
    m_lastReading = reading;
    frameTime *= g_timeScale;
    g_frameTime = frameTime;
    g_totalTime += frameTime;
}

void CPGlobalTimer::Resume()
{
    m_lastReading = m_clock();
}

CPGlobalTimer* GetGlobalTimer()
{
    return g_globalTimer;
}
