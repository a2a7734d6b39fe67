#include "Platform/Process/StopSignals.h"

#include "Base/Log.h"
#include "Platform/FileSystem/AtomicWrite.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {

// The handler may only touch lock-free atomics and post the semaphore; everything else happens on the watchdog's
// thread.
std::atomic<bool> g_stopRequested{false};
std::atomic<int> g_stopSignal{0};
sem_t g_signalled;

std::atomic<int64_t> g_lastProgress{0}; ///< steady-clock nanoseconds of the main thread's last sign of life

std::timed_mutex g_lastWordsMutex;
LastWords g_lastWords; ///< guarded by g_lastWordsMutex

/// How long the watchdog waits for a main thread that is in the middle of its own writes.
constexpr std::chrono::seconds kClaimWait{2};

void OnStopSignal(int signal)
{
    g_stopSignal.store(signal);
    g_stopRequested.store(true);
    sem_post(&g_signalled);
}

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetStopAction(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Calls the main thread is blocked in go on after the signal; they end by themselves or the watchdog acts.
    action.sa_flags = SA_RESTART;
    // A hang-up (the terminal that started the game closed) asks for the end as a termination does.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

struct StopWatchdog::Thread {
    std::thread thread;
    std::atomic<bool> closing{false};
};

StopWatchdog::StopWatchdog(std::chrono::milliseconds grace) : m_grace(grace), m_thread(std::make_unique<Thread>())
{
    g_stopRequested.store(false);
    sem_init(&g_signalled, 0, 0);
    SetStopAction(OnStopSignal);
    m_thread->thread = std::thread([this] { Watch(); });
}

StopWatchdog::~StopWatchdog()
{
    SetStopAction(SIG_DFL);
    m_thread->closing.store(true);
    sem_post(&g_signalled);
    m_thread->thread.join();
    sem_destroy(&g_signalled);
}

void StopWatchdog::Watch()
{
    while (!g_stopRequested.load()) {
        while (sem_wait(&g_signalled) != 0 && errno == EINTR) {
        }
        if (m_thread->closing.load())
            return;
    }
    NoteProgress(); // the grace counts from the signal at the earliest
    while (Now() - g_lastProgress.load() < std::chrono::nanoseconds(m_grace).count()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_thread->closing.load())
            return;
    }
    LogError("Stop signal %d: the program has not come back for %lld ms (a script or a library call is stuck); "
             "it ends here\n",
             g_stopSignal.load(), static_cast<long long>(m_grace.count()));
    std::unique_lock<std::timed_mutex> claim(g_lastWordsMutex, std::defer_lock);
    if (claim.try_lock_for(kClaimWait) && !g_lastWords.files.empty()) {
        LogError("%s", g_lastWords.note.c_str());
        for (const LastWords::File& file : g_lastWords.files)
            WriteFileAtomic(file.target, file.bytes.data(), file.bytes.size()); // a failure is logged
    }
    // No destructors or exit handlers: the stuck thread still owns whatever they would tear down.
    _exit(1);
}

bool StopRequested()
{
    return g_stopRequested.load();
}

void NoteProgress()
{
    g_lastProgress.store(Now());
}

void SetLastWords(const LastWords& lastWords)
{
    // Copied, and the words they replace freed, outside the lock: the watchdog waits for no more than a swap.
    LastWords copy = lastWords;
    const std::lock_guard<std::timed_mutex> lock(g_lastWordsMutex);
    std::swap(g_lastWords, copy);
}

std::unique_lock<std::timed_mutex> ClaimLastWords()
{
    std::unique_lock<std::timed_mutex> lock(g_lastWordsMutex);
    g_lastWords = {};
    return lock;
}
