#pragma once
// Starting another program without a shell and without waiting for it. The application's two launches after a run
// go through this interface; tests install a recording one, so nothing is ever started by a test.

#include <filesystem>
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

/// Starts programs with posix_spawn / posix_spawnp; the child is not waited for.
class PosixSpawner final : public ProcessSpawner {
public:
    bool Spawn(const SpawnRequest& request) override;
};

/// True for a regular file that this process may run.
bool IsExecutableFile(const std::filesystem::path& program);
