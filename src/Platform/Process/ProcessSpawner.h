#pragma once
// Starting another program without a shell and without waiting for it. The application's two launches after a run
// and the scripts' web pages go through this interface; tests install a recording one, so nothing they did not
// choose is ever started.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SpawnRequest {
    std::string program;            ///< an absolute path, or a bare name looked up in PATH when searchPath is set
    bool searchPath = false;
    std::vector<std::string> arguments; ///< argument 0 first
    std::string workingFolder;      ///< empty: the caller's own
};

class ProcessSpawner {
public:
    virtual ~ProcessSpawner() = default;
    /// Starts the program; false (logged) when it could not be started.
    virtual bool Spawn(const SpawnRequest& request) = 0;
};

/// Starts programs with posix_spawn / posix_spawnp. The caller never waits: the programs this spawner started are
/// reaped in the background while it lives, and no other child of the process is ever waited for here.
class PosixSpawner final : public ProcessSpawner {
public:
    PosixSpawner();
    /// Stops reaping; a program still running then is left to the system, which reaps it once the game has ended.
    ~PosixSpawner() override;
    PosixSpawner(const PosixSpawner&) = delete;
    PosixSpawner& operator=(const PosixSpawner&) = delete;

    bool Spawn(const SpawnRequest& request) override;

private:
    class Reaper;
    std::unique_ptr<Reaper> m_reaper;
};

/// True for a regular file that this process may run.
bool IsExecutableFile(const std::filesystem::path& program);
