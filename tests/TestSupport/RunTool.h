#pragma once
// Runs one of the project's command-line programs as a user would, for the tests of what it prints and its exit
// code.

#include "TestSupport/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

struct ToolRun {
    int exitCode = -1; ///< -1 when the program did not start or did not exit by itself
    std::string out, err;
};

/// Runs `program` with `args` in `workingDir` (this process's folder when empty) and waits for it. Its output and
/// errors pass through files in `scratch`, which are removed again.
inline ToolRun RunTool(const char* program, std::vector<std::string> args, const TempDir& scratch,
                       const std::filesystem::path& workingDir = {})
{
    const std::filesystem::path outFile = scratch.Path() / "tool.out", errFile = scratch.Path() / "tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = scratch.Read("tool.out");
    run.err = scratch.Read("tool.err");
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return run;
}
