#include "Platform/Process/ProcessSpawner.h"

#include "Base/Log.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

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
    int error = 0;
    if (!request.workingFolder.empty())
        error = posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    pid_t child = 0;
    if (error == 0)
        error = request.searchPath
                    ? posix_spawnp(&child, request.program.c_str(), &actions, nullptr, argv.data(), environ)
                    : posix_spawn(&child, request.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        LogError("Spawn: cannot start %s: %s\n", request.program.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

bool IsExecutableFile(const std::filesystem::path& program)
{
    std::error_code error;
    return std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
}
