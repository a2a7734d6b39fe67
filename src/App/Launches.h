#pragma once
// The two launches after a run: the web page named by "play.url", and the game folder's own program
// "fscommand\kalmo.exe". Both are checked before anything starts, and both go through a spawner, never a shell.

#include <optional>
#include <string>
#include <string_view>

class ProcessSpawner;

/// The URL of a "URL=" line (the Internet-shortcut form) when it may be opened: an http:// or https:// URL (scheme
/// in any case) with something after the scheme, without blanks or control characters, at most 2048 bytes.
std::optional<std::string> PlayUrlFromText(std::string_view fileText);

/// Opens play.url's URL with xdg-open when the file is there; a file without an acceptable URL is logged and skipped.
void LaunchPlayUrl(ProcessSpawner& spawner);

/// Starts fscommand\kalmo.exe in its folder when it is a regular file with execute permission; otherwise, or when
/// it cannot start, logged and skipped.
void LaunchFolderProgram(ProcessSpawner& spawner);
