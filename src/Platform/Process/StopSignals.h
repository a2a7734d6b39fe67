#pragma once
// The end of a run asked for from outside the program (SIGINT, SIGTERM, SIGHUP). The main loop reads a flag at each
// pass and winds down as if the window were closed. When the main thread does not come back (a script or a library
// call stuck), a watchdog thread writes the application's last words, then ends the process.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

/// What the watchdog writes before it ends a stuck process: files whole, each atomically, after a log line. It runs
/// no code of the application's and reads none of its state, which the stuck main thread may be changing right then
/// (a script loading the bindings again and again): the main thread hands over copies made where its state is whole.
struct LastWords {
    struct File {
        std::filesystem::path target; ///< resolved by the main thread
        std::string bytes;
    };
    std::string note; ///< logged before the files are written
    std::vector<File> files;
};

/// Replaces what the watchdog writes (a copy is kept); no files: nothing.
void SetLastWords(const LastWords& lastWords);

/// Clears the last words and holds them back while the caller keeps the lock: the main thread takes it for its own
/// writes, so the watchdog neither writes at the same time nor cuts those writes short (it waits a moment).
std::unique_lock<std::timed_mutex> ClaimLastWords();
