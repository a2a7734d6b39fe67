#pragma once
// Runs the game program itself in a game folder on SDL's offscreen driver, with no display (the launcher then falls
// back to starting the game), and collects what it wrote and what it cost.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

/// A copy of the built game folder with the beacon scripts in place of the sample game's: a run that shows one
/// animated object, prints what the engine hands its script and ends by itself after two seconds of game time and
/// at least 20 passes.
inline void CopyBeaconGame(const std::filesystem::path& game)
{
    namespace fs = std::filesystem;
    fs::copy(VX_GAME_FOLDER, game, fs::copy_options::recursive);
    fs::copy(fs::path(VX_SOURCE_DIR) / "tests/App/fixtures/beacon", game,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

struct GameOutcome {
    int status = -1;       ///< exit status, or -1 when the program did not exit by itself in time (or by a signal)
    int signal = 0;        ///< the signal that ended it, if one did
    std::string output;    ///< everything it wrote to standard output
    double cpuSeconds = 0; ///< user and system time of the program and its threads
    double wallSeconds = 0;
    double peakMegabytes = 0; ///< the most memory it held at once (resident)
};

/// This process's environment for the game program: no display, SDL's offscreen driver, no sound card, then the
/// NAME=VALUE entries of `extra`.
inline std::vector<std::string> GameProgramEnvironment(const std::vector<std::string>& extra = {})
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            text.rfind("SDL_VIDEODRIVER=", 0) != 0 && text.rfind("ALSOFT_DRIVERS=", 0) != 0)
            variables.push_back(text);
    }
    variables.push_back("SDL_VIDEODRIVER=offscreen");
    variables.push_back("ALSOFT_DRIVERS=null"); // no sound card: sound plays into nothing
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
}

/// Starts `program` in `folder` as a shell would: the test environment with `environment` added, SIGPIPE at its
/// default action (a test runner may ignore it, and the program would inherit that), and its standard descriptors
/// as `descriptors` sets them up. The child's pid; 0 after a test failure.
inline pid_t SpawnGameProgram(const std::filesystem::path& program, const std::filesystem::path& folder,
                              const std::function<void(posix_spawn_file_actions_t&)>& descriptors,
                              const std::vector<std::string>& environment = {})
{
    std::vector<std::string> variables = GameProgramEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    descriptors(actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned == 0)
        return child;
    ADD_FAILURE() << "cannot start " << path << ": " << std::strerror(spawned);
    return 0;
}

/// Waits for `child` until `deadline`, then kills it (a test failure); its wait status, or none when it had to be
/// killed. `usage`, when given, receives what it used.
inline std::optional<int> AwaitGameProgram(pid_t child, std::chrono::steady_clock::time_point deadline,
                                           rusage* usage = nullptr)
{
    int status = 0;
    rusage used{};
    pid_t ended = 0;
    while ((ended = wait4(child, &status, WNOHANG, &used)) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(50'000);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the program did not end in time";
        return std::nullopt;
    }
    if (usage)
        *usage = used;
    return status;
}

/// Runs `program` in `folder`; its standard error is appended to `errors`. `onLine` sees each line of its output as
/// it comes. `environment` adds NAME=VALUE entries. A run that has not ended after `limit` is killed: the limit only
/// catches a hung program, so it is generous (a sanitizer build on a machine loaded by parallel builds and tests can
/// take minutes to start, and its leak check and exit take long too).
inline GameOutcome RunGameProgram(const std::filesystem::path& program, const std::filesystem::path& folder,
                                  const std::filesystem::path& errors,
                                  const std::function<void(const std::string& line, pid_t child)>& onLine = {},
                                  const std::vector<std::string>& environment = {},
                                  std::chrono::seconds limit = std::chrono::seconds(600))
{
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    // The game drops what its standard output does not take at once rather than wait on a reader, so the pipe holds
    // a megabyte: a test that a busy machine keeps from reading for a while must not lose the lines it counts.
    fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = SpawnGameProgram(program, folder, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }, environment);
    close(out[1]);
    GameOutcome outcome;
    if (child == 0) {
        close(out[0]);
        return outcome;
    }

    const auto deadline = started + limit;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = read(out[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        outcome.output.append(buffer, static_cast<size_t>(n));
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            if (onLine)
                onLine(pending.substr(0, end), child);
    }
    close(out[0]);

    // Its output closed, the program is on its way out; a large sanitizer process takes a while to be torn down.
    rusage usage{};
    const std::optional<int> ended =
        AwaitGameProgram(child, std::max(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(5)), &usage);
    if (!ended)
        return outcome;
    const int status = *ended;
    outcome.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    outcome.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    outcome.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}
