#include "Script/PassWatch.h"

#include "Platform/Process/ThreadCpuClock.h"
#include "Platform/Process/ThreadLoadFreeClock.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

// The scripts' thread publishes what the watch thread reads through atomics, and takes the lock only where a thread
// the watch could nudge may go away: at a coroutine switch (after a resume returns, the coroutine may be collected)
// and when a state closes. Beginning and ending a pass take no lock: a pass's own coroutine lives as long as its
// state, and every coroutine the pass resumed has returned by its end. A nudge that lands late, or on a thread no longer running, only makes a hook look at the clock once more.

namespace {

/// The clock a test holds, or null for the scripts' thread's load-free clock. Read only where time is read: at the
/// watch's looks and around long work, never at a pass's beginning or end.
std::atomic<PassWatchClock> g_clock{nullptr};

/// The thread that runs the scripts, timed without its waits for a processor that other programs hold: a busy
/// machine stretches an honest pass or frame on the wall clock, but not on this one, so only the scripts' own work
/// and waits meet the deadlines. Set on that thread before the watch's thread starts (until then it is the steady
/// clock); read by both after.
ThreadLoadFreeClock g_scriptsTime;

int64_t Now()
{
    if (const PassWatchClock clock = g_clock.load(std::memory_order_acquire))
        return clock();
    return g_scriptsTime.Nanoseconds();
}

/// How often the watch looks at the pass under way: the deadline is met within about this much.
constexpr std::chrono::milliseconds kLookPeriod{50};
/// How often it looks once the frame's time is spent: a slice is short, and each later pass is timed within this.
constexpr std::chrono::milliseconds kSliceLookPeriod{10};

class Watch {
public:
    ~Watch()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool Configure(PassNudge nudge, const PassWatchBounds& bounds)
    {
        const auto ns = [](std::chrono::milliseconds ms) { return std::chrono::nanoseconds(ms).count(); };
        m_nudge.store(nudge, std::memory_order_relaxed);
        m_deadline.store(ns(bounds.deadline), std::memory_order_relaxed);
        m_allowance.store(ns(bounds.longWorkAllowance), std::memory_order_relaxed);
        m_frameDeadline.store(ns(bounds.frameDeadline), std::memory_order_relaxed);
        m_frameSlice.store(ns(bounds.frameSlice), std::memory_order_relaxed);
        m_frameLongWorkCounted.store(ns(bounds.frameLongWorkCounted), std::memory_order_relaxed);
        if (m_thread.joinable())
            return true;
        // Configured on the thread that runs the scripts, before the watch's thread that reads it starts.
        m_scriptsCpu = ThreadCpuClock::OfCallingThread();
        g_scriptsTime = ThreadLoadFreeClock::OfCallingThread();
        try {
            m_thread = std::thread([this] { Run(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    /// The outermost pass only stores: the serial turns odd.
    lua_State* Begin(lua_State* thread)
    {
        if (m_depth++ != 0) {
            lua_State* outer = m_running.load(std::memory_order_relaxed);
            Switch(thread);
            return outer;
        }
        m_running.store(thread, std::memory_order_relaxed);
        m_pausedTotal.store(0, std::memory_order_relaxed);
        m_longestPause.store(0, std::memory_order_relaxed);
        m_serial.store(m_serial.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return nullptr;
    }

    /// The running thread stays as it was after the outermost pass: no pass is under way to nudge, and a state
    /// forgets its threads before it closes.
    void End(lua_State* outer)
    {
        if (--m_depth != 0) {
            Switch(outer);
            return;
        }
        m_serial.store(m_serial.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    void Switch(lua_State* thread)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_running.store(thread, std::memory_order_relaxed);
    }

    /// The allocator's user data tells a state's threads apart from any other's.
    void Forget(const void* owner)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        lua_State* thread = m_running.load(std::memory_order_relaxed);
        void* threadOwner = nullptr;
        if (thread) {
            lua_getallocf(thread, &threadOwner);
            if (threadOwner == owner)
                m_running.store(nullptr, std::memory_order_relaxed);
        }
    }

    bool OverTime() const
    {
        const uint64_t serial = m_serial.load(std::memory_order_relaxed);
        return InPass(serial) && m_overTime.load(std::memory_order_acquire) == serial;
    }

    bool FrameSpent() const { return OverTime() && m_overTimeByFrame.load(std::memory_order_acquire); }

    bool FrameTimeSpent() const
    {
        return m_spentFrame.load(std::memory_order_acquire) == m_frame.load(std::memory_order_relaxed);
    }

    /// Outside every pass: the frame's longest pause starts again, and the watch sees the new frame at its next look.
    void BeginFrame()
    {
        m_frameLongestPause.store(0, std::memory_order_relaxed);
        m_frame.store(m_frame.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    void WaitForLook()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_thread.joinable())
            return;
        const uint64_t after = m_looks + 1;
        m_lookAsked = true;
        m_wake.notify_all();
        m_looked.wait(lock, [&] { return m_looks >= after || m_stopping; });
    }

    void NudgeRunning()
    {
        lua_State* thread = m_running.load(std::memory_order_relaxed);
        PassNudge nudge = m_nudge.load(std::memory_order_relaxed);
        if (thread && nudge && InPass(m_serial.load(std::memory_order_relaxed)))
            nudge(thread);
    }

    /// Long work inside long work (a load that runs a script that loads) is one pause, the outermost.
    void Pause()
    {
        if (m_pauseDepth++ == 0)
            m_pauseStart.store(Now(), std::memory_order_release);
    }

    /// The totals first, then the mark: a look between the two counts the pause twice (the pass gets more time),
    /// never not at all.
    void Resume()
    {
        if (m_pauseDepth == 0 || --m_pauseDepth != 0)
            return;
        const int64_t took = Now() - m_pauseStart.load(std::memory_order_relaxed);
        m_pausedTotal.store(m_pausedTotal.load(std::memory_order_relaxed) + took, std::memory_order_release);
        if (took > m_longestPause.load(std::memory_order_relaxed))
            m_longestPause.store(took, std::memory_order_release);
        if (took > m_frameLongestPause.load(std::memory_order_relaxed))
            m_frameLongestPause.store(took, std::memory_order_release);
        m_pauseStart.store(0, std::memory_order_release);
    }

private:
    static bool InPass(uint64_t serial) { return (serial & 1) != 0; }

    /// What the pass's pauses take off its time: the longest whole, and the others as far as the allowance reaches,
    /// the pause under way included.
    int64_t PauseCredit(int64_t now) const
    {
        const int64_t start = m_pauseStart.load(std::memory_order_acquire);
        const int64_t current = start != 0 ? now - start : 0;
        const int64_t total = m_pausedTotal.load(std::memory_order_acquire) + current;
        const int64_t longest = std::max(m_longestPause.load(std::memory_order_acquire), current);
        return longest + std::min(total - longest, m_allowance.load(std::memory_order_relaxed));
    }

    /// What the frame's longest pause takes off its time, the pause under way included: all of it but the part that
    /// counts.
    int64_t FramePauseCredit(int64_t now) const
    {
        const int64_t start = m_pauseStart.load(std::memory_order_acquire);
        const int64_t current = start != 0 ? now - start : 0;
        const int64_t longest = std::max(m_frameLongestPause.load(std::memory_order_acquire), current);
        return std::max<int64_t>(0, longest - m_frameLongWorkCounted.load(std::memory_order_relaxed));
    }

    /// A pass is timed from the first look that sees it, so it gets up to one look period more than its deadline (and
    /// its pauses before that look are taken off all the same). The frame's time is what the looks saw of its passes,
    /// from each pass's first look to its last.
    void Run()
    {
        uint64_t seen = 0;
        int64_t seenAt = 0;
        int64_t lastLook = 0;
        int64_t sliceSeenAt = 0; ///< SliceNow at the pass's first look
        uint64_t frame = 0;
        int64_t frameRan = 0; ///< the frame's passes' time as the looks saw it, pauses included
        bool frameSpent = false;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait_for(lock, frameSpent ? kSliceLookPeriod : kLookPeriod,
                            [this] { return m_stopping || m_lookAsked; });
            if (m_stopping)
                break;
            m_lookAsked = false;
            Look(seen, seenAt, sliceSeenAt, lastLook, frame, frameRan, frameSpent);
            ++m_looks;
            m_looked.notify_all();
        }
        m_looked.notify_all();
    }

    /// A slice is timed on the processor time of the thread that runs the scripts (the held clock where a test holds
    /// one): an honest pass that a busy machine keeps waiting for a processor has used none of its slice.
    int64_t SliceNow() const
    {
        if (!g_clock.load(std::memory_order_acquire)) {
            const int64_t used = m_scriptsCpu.Nanoseconds();
            if (used >= 0)
                return used;
        }
        return Now();
    }

    void Look(uint64_t& seen, int64_t& seenAt, int64_t& sliceSeenAt, int64_t& lastLook, uint64_t& frame,
              int64_t& frameRan, bool& frameSpent)
    {
        const uint64_t currentFrame = m_frame.load(std::memory_order_acquire);
        if (currentFrame != frame) {
            frame = currentFrame;
            frameRan = 0;
            frameSpent = false;
        }
        const uint64_t serial = m_serial.load(std::memory_order_acquire);
        if (!InPass(serial))
            return;
        const int64_t now = Now();
        if (serial != seen) {
            seen = serial;
            seenAt = lastLook = now;
            sliceSeenAt = SliceNow();
            return;
        }
        frameRan += now - lastLook;
        lastLook = now;
        const int64_t ran = (now - seenAt) - PauseCredit(now);
        const int64_t deadline = m_deadline.load(std::memory_order_relaxed);
        const int64_t frameDeadline = m_frameDeadline.load(std::memory_order_relaxed);
        frameSpent = frameDeadline != 0 && frameRan - FramePauseCredit(now) >= frameDeadline;
        if (frameSpent)
            m_spentFrame.store(frame, std::memory_order_release);
        const bool passOver = deadline != 0 && ran >= deadline;
        const bool sliceOver =
            frameSpent && SliceNow() - sliceSeenAt >= m_frameSlice.load(std::memory_order_relaxed);
        if (!passOver && !sliceOver)
            return;
        m_overTimeByFrame.store(!passOver, std::memory_order_relaxed);
        m_overTime.store(serial, std::memory_order_release);
        // Again at every look while the pass goes on: a nudge can be lost to the interpreter's own count.
        NudgeRunning();
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_looked; ///< a look has ended
    uint64_t m_looks = 0;             ///< looks ended, under the lock
    bool m_lookAsked = false;         ///< a caller waits for a look now, under the lock
    std::thread m_thread;
    bool m_stopping = false;
    int m_depth = 0; ///< passes begun and not ended: only the outermost is timed
    int m_pauseDepth = 0; ///< long work begun and not ended

    std::atomic<lua_State*> m_running{nullptr};
    std::atomic<PassNudge> m_nudge{nullptr};
    std::atomic<int64_t> m_deadline{0};
    std::atomic<int64_t> m_allowance{0}; ///< the pauses besides its longest that a pass may leave out of its time
    std::atomic<int64_t> m_frameDeadline{0};
    std::atomic<int64_t> m_frameSlice{0};
    std::atomic<int64_t> m_frameLongWorkCounted{0};
    ThreadCpuClock m_scriptsCpu; ///< set before the watch's thread starts, read only by it after
    std::atomic<uint64_t> m_frame{0};             ///< counts the frames begun
    std::atomic<uint64_t> m_spentFrame{UINT64_MAX}; ///< the last frame whose time the looks saw spent
    std::atomic<int64_t> m_frameLongestPause{0};  ///< the longest pause of the frame's passes that has ended
    std::atomic<bool> m_overTimeByFrame{false};   ///< what ended the pass of m_overTime is the frame's deadline
    std::atomic<uint64_t> m_serial{0};   ///< counts the outermost passes' beginnings and ends: odd in a pass
    std::atomic<uint64_t> m_overTime{0}; ///< the serial of a pass found past its deadline
    std::atomic<int64_t> m_pauseStart{0};   ///< when the pause under way began; 0 without one
    std::atomic<int64_t> m_pausedTotal{0};  ///< the outermost pass's pauses that have ended
    std::atomic<int64_t> m_longestPause{0}; ///< the longest of them
};

// One for the process, built before main: a pass runs every few microseconds, and a function's static would be
// checked for its construction at each.
Watch g_watch;

Watch& TheWatch()
{
    return g_watch;
}

} // namespace

bool ConfigurePassWatch(PassNudge nudge, const PassWatchBounds& bounds)
{
    return TheWatch().Configure(nudge, bounds);
}

void BeginWatchedFrame()
{
    TheWatch().BeginFrame();
}

bool WatchedFrameIsSpent()
{
    return TheWatch().FrameSpent();
}

bool WatchedFrameTimeIsSpent()
{
    return TheWatch().FrameTimeSpent();
}

void SetPassWatchClock(PassWatchClock clock)
{
    g_clock.store(clock, std::memory_order_release);
}

void WaitForPassWatchLook()
{
    TheWatch().WaitForLook();
}

lua_State* BeginWatchedPass(lua_State* thread)
{
    return TheWatch().Begin(thread);
}

void EndWatchedPass(lua_State* outer)
{
    TheWatch().End(outer);
}

void SwitchWatchedThread(lua_State* thread)
{
    TheWatch().Switch(thread);
}

void ForgetWatchedState(const void* owner)
{
    TheWatch().Forget(owner);
}

bool WatchedPassIsOverTime()
{
    return TheWatch().OverTime();
}

void NudgeWatchedThread()
{
    TheWatch().NudgeRunning();
}

void PauseWatchedPass()
{
    TheWatch().Pause();
}

void ResumeWatchedPass()
{
    TheWatch().Resume();
}
