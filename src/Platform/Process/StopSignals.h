#pragma once
// The end of a run asked for from outside the program (SIGINT, SIGTERM, SIGHUP). The main loop reads a flag at each
// pass and winds down as if the window were closed. When the main thread does not come back (a script or a library
// call stuck), a watchdog thread gives the application's last words a chance, then ends the process.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class StopWatchdog {
public:
    /// Catches SIGINT, SIGTERM and SIGHUP while it lives; installed before the window system, which then leaves them
    /// to it. After a stop signal, `grace` without progress counts as stuck.
    explicit StopWatchdog(std::chrono::milliseconds grace);
    /// Restores the signals' default actions.
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

private:
    void Watch();

    std::chrono::milliseconds m_grace;
    struct Thread;
    std::unique_ptr<Thread> m_thread;
};

/// True once a stop signal has arrived while a watchdog was installed.
bool StopRequested();

/// The main thread is alive: a pass of the main loop or a step of the shutdown.
void NoteProgress();

/// What the watchdog runs on its own thread, before it ends a stuck process (the application writes its settings;
/// the main thread is stuck elsewhere). Empty: nothing.
void SetLastWords(std::function<void()> lastWords);

/// Clears the last words and holds them back while the caller keeps the lock: the main thread takes it for its own
/// writes, so the watchdog neither writes at the same time nor cuts those writes short (it waits a moment).
std::unique_lock<std::timed_mutex> ClaimLastWords();
