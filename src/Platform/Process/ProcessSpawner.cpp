#include "Platform/Process/ProcessSpawner.h"

#include "Base/Log.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

// A program that has ended stays in the process table until its parent waits for it; a game that opens pages all
// evening would gather them by the hundred. Each child is waited for by its own id and without blocking, so a child
// that other code of the process started, and waits for itself, is never taken from it. Nothing reads how the
// programs ended, so a look every so often while any is left is soon enough.
class PosixSpawner::Reaper {
public:
    ~Reaper()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Add(pid_t child)
    {
        std::lock_guard lock(m_mutex);
        m_children.push_back(child);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error& error) {
                // The child is kept: the next start tries again to reap it.
                LogError("Spawn: the programs started cannot be reaped for now: %s\n", error.what());
            }
        }
        m_wake.notify_all();
    }

private:
    static constexpr auto kPeriod = std::chrono::milliseconds(200);

    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            std::erase_if(m_children, [](pid_t child) {
                const pid_t result = ::waitpid(child, nullptr, WNOHANG);
                return result == child || (result < 0 && errno == ECHILD);
            });
            if (m_children.empty())
                m_wake.wait(lock, [this] { return m_quit || !m_children.empty(); });
            else
                m_wake.wait_for(lock, kPeriod, [this] { return m_quit; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<pid_t> m_children; ///< started here and not yet reaped
    bool m_quit = false;
    std::thread m_thread;          ///< started with the first program
};

PosixSpawner::PosixSpawner() : m_reaper(std::make_unique<Reaper>()) {}

PosixSpawner::~PosixSpawner() = default;

bool PosixSpawner::Spawn(const SpawnRequest& request)
{
    if (request.program.empty() || request.arguments.empty()) {
        LogError("Spawn: nothing to start\n");
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        LogError("Spawn: cannot prepare the start of %s\n", request.program.c_str());
        return false;
    }
    // The game ignores SIGPIPE (a closed output pipe must not end it); a program it starts gets the default back,
    // as any program expects to be started with.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        LogError("Spawn: cannot prepare the start of %s\n", request.program.c_str());
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (error == 0 && !request.workingFolder.empty())
        error = posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    pid_t child = 0;
    if (error == 0)
        error = request.searchPath
                    ? posix_spawnp(&child, request.program.c_str(), &actions, &attributes, argv.data(), environ)
                    : posix_spawn(&child, request.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        LogError("Spawn: cannot start %s: %s\n", request.program.c_str(), std::strerror(error));
        return false;
    }
    m_reaper->Add(child);
    return true;
}

bool IsExecutableFile(const std::filesystem::path& program)
{
    std::error_code error;
    return std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
}
