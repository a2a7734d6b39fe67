#include "App/Launches.h"

#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Process/ProcessSpawner.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

constexpr size_t kMaxUrlBytes = 2048;
constexpr std::uintmax_t kMaxShortcutBytes = 64 * 1024; // a shortcut is a few lines; more is not one

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsOpenableUrl(std::string_view url)
{
    if (url.size() > kMaxUrlBytes)
        return false;
    size_t schemeLength = 0;
    if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else
        return false;
    if (url.size() == schemeLength)
        return false;
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> PlayUrlFromText(std::string_view fileText)
{
    while (!fileText.empty()) {
        const size_t end = fileText.find('\n');
        std::string_view line = fileText.substr(0, end);
        fileText = end == std::string_view::npos ? std::string_view{} : fileText.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (StartsWithNoCase(line, "url=")) {
            const std::string_view url = line.substr(4);
            if (IsOpenableUrl(url))
                return std::string(url);
            return std::nullopt; // only the first URL line counts
        }
    }
    return std::nullopt;
}

void LaunchPlayUrl(ProcessSpawner& spawner)
{
    const auto path = GetPathResolver().Resolve("play.url");
    if (!path)
        return; // the file is optional
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(*path, error);
    if (error || size > kMaxShortcutBytes) {
        LogError("Launch: play.url cannot be read as a shortcut; skipped\n");
        return;
    }
    std::ifstream in(*path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::optional<std::string> url = PlayUrlFromText(text);
    if (!url) {
        LogError("Launch: play.url holds no http or https URL that may be opened; skipped\n");
        return;
    }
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
    const std::filesystem::path program = std::filesystem::absolute(*path, error);
    if (error || !std::filesystem::is_regular_file(program, error) || access(program.c_str(), X_OK) != 0) {
        LogError("Launch: fscommand\\kalmo.exe is not an executable file; skipped\n");
        return;
    }
    if (!spawner.Spawn({program.string(), false, {"kalmo.exe"}, program.parent_path().string()}))
        LogError("Launch: fscommand\\kalmo.exe could not start; skipped\n");
}
