#include "Platform/Process/ProcessSpawner.h"

#include "Base/Log.h"

#include <signal.h>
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
    return true;
}

bool IsExecutableFile(const std::filesystem::path& program)
{
    std::error_code error;
    return std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
}
