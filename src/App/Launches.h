#pragma once
// The two launches after a run: the web page named by "play.url", and the game folder's own program
// "fscommand\kalmo.exe". Both are checked before anything starts, and both go through a spawner, never a shell.

#include "Core/UrlText.h"

#include <optional>
#include <string>
#include <string_view>

class ProcessSpawner;

/// Opens play.url's URL with xdg-open when the file is there; a file without an acceptable URL is logged and skipped.
void LaunchPlayUrl(ProcessSpawner& spawner);

/// Starts fscommand\kalmo.exe in its folder when it is a regular file with execute permission; otherwise, or when
/// it cannot start, logged and skipped.
void LaunchFolderProgram(ProcessSpawner& spawner);
