/*
 * Runs the two launches made after a run, each in the same shape: resolve a relative name through
 * the path resolver, check what was found, and only then hand a spawn request to the spawner. Any
 * failed step logs one line and returns without launching.
 */
#include "App/Launches.h"

#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Process/ProcessSpawner.h"

void LaunchPlayUrl(ProcessSpawner& spawner)
{
    const auto path = GetPathResolver().Resolve("play.url");
    if (!path)
        return; // the file is optional
    const std::optional<std::string> text = ReadShortcutFile(*path);
    if (!text) {
        LogError("Launch: play.url cannot be read as a shortcut; skipped\n");
        return;
    }
    const std::optional<std::string> url = PlayUrlFromText(*text);
    if (!url) {
        LogError("Launch: play.url holds no http or https URL that may be opened; skipped\n");
        return;
    }
    // The URL goes to xdg-open as an argument of its own, so spaces or quotes in it cannot split
    // it.
    spawner.Spawn({"xdg-open", true, {"xdg-open", *url}, {}});
}

void LaunchFolderProgram(ProcessSpawner& spawner)
{
    const auto path = GetPathResolver().Resolve("fscommand\\kalmo.exe");
    if (!path) {
        GetLogFile()->Print(1, "Launch: fscommand\\kalmo.exe is not there; skipped\n");
        return;
    }
    std::error_code error;
    // This overload of absolute reports failure through error instead of throwing; the absolute
    // path also gives the folder the program starts in.
    const std::filesystem::path program = std::filesystem::absolute(*path, error);
    if (error || !IsExecutableFile(program)) {
        LogError("Launch: fscommand\\kalmo.exe is not an executable file; skipped\n");
        return;
    }
    // The program starts in its own folder, with the bare file name as its first argument.
    if (!spawner.Spawn({program.string(), false, {"kalmo.exe"}, program.parent_path().string()}))
        LogError("Launch: fscommand\\kalmo.exe could not start; skipped\n");
}
