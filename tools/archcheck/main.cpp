// Checks the source tree's layering: every #include of an engine folder must point down the layers, and the
// headers of the platform's libraries stay in the folders that wrap them. Prints one line per offending include
// and exits with 1 when there is any, so the build's tests fail on the first upward include.
//
//   archcheck SOURCE_FOLDER

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Each folder with the folders it builds on directly; a folder may include what these build on in turn. The
/// order is Base, Platform, Core, Script, Render, Scene, Vehicles, Level, Game with App on top; Input and Sound
/// stand on Script, Interface on Scene and Input, DynamicSky on Render, as the libraries link.
const std::map<std::string, std::vector<std::string>> kLayers = {
    {"Base", {}},
    {"Platform", {"Base"}},
    {"Core", {"Platform"}},
    {"Script", {"Core"}},
    {"Render", {"Script"}},
    {"Scene", {"Render"}},
    {"Vehicles", {"Scene"}},
    {"Level", {"Vehicles"}},
    {"Input", {"Script"}},
    {"Interface", {"Scene", "Input"}},
    {"Sound", {"Script"}},
    {"DynamicSky", {"Render"}},
    {"Game", {"Level", "Interface", "Sound"}},
    {"App", {"Game", "DynamicSky"}},
};

// substr clamps to the text's length, so a prefix longer than the header never compares equal.
bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool AnyPrefix(std::string_view header, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return StartsWith(header, p); });
}

// The whole name has to match exactly, unlike AnyPrefix.
bool AnyOf(std::string_view header, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), header) != names.end();
}

/// A family of library headers and the folders (below the source folder) that may include them.
struct LibraryRule {
    const char* library;
    // Returns true when the header belongs to the library.
    bool (*matches)(std::string_view header);
    // Each folder allows itself and everything beneath it, through Under.
    std::vector<std::string> folders;
};

const std::vector<LibraryRule> kLibraryRules = {
    {"SDL", [](std::string_view h) { return StartsWith(h, "SDL"); },
     {"Platform/Window", "Platform/Gfx", "Platform/Input"}},
    {"OpenGL", [](std::string_view h) { return AnyPrefix(h, {"epoxy/", "GL/", "EGL/", "GLES"}); }, {"Platform/Gfx"}},
    {"OpenAL", [](std::string_view h) { return StartsWith(h, "AL/"); }, {"Platform/Audio", "Platform/Video"}},
    {"FFmpeg", [](std::string_view h) { return AnyPrefix(h, {"libav", "libsw"}); },
     {"Platform/Video", "Platform/VideoFixture"}},
    {"libsndfile", [](std::string_view h) { return AnyOf(h, {"sndfile.h", "sndfile.hh"}); }, {"Platform/Audio"}},
    {"GTK", [](std::string_view h) { return AnyPrefix(h, {"gtk/", "gdk/", "gio/", "glib"}); }, {"Platform/Dialogs"}},
    {"Bullet",
     [](std::string_view h) {
         // This requires a capital letter after "bt". "btVector3.h" matches, but "btree.h" does
         // not.
         const bool btType = StartsWith(h, "bt") && h.size() > 2 && std::isupper(static_cast<unsigned char>(h[2]));
         return btType || AnyPrefix(h, {"Bullet", "LinearMath/"});
     },
     {"Platform/Physics"}},
    {"Lua",
     [](std::string_view h) {
         return AnyOf(h, {"lua.h", "lua.hpp", "lualib.h", "lauxlib.h", "luaconf.h"}) || StartsWith(h, "lua5.");
     },
     {"Script"}},
    {"the operating system",
     [](std::string_view h) {
         // The allowed folder is all of Platform, so any of its subfolders may include these
         // headers.
         return StartsWith(h, "sys/") || AnyOf(h, {"unistd.h", "fcntl.h", "dirent.h", "dlfcn.h", "spawn.h",
                                                    "pthread.h", "poll.h", "termios.h", "pwd.h"});
     },
     {"Platform"}},
};

/// The header named by an #include line, or nothing for any other line.
std::optional<std::string> IncludedHeader(const std::string& line)
{
    // The line may have spaces or tabs before and after the '#'. For example, "  #  include
    // <SDL.h>" yields "SDL.h".
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<'))
        return std::nullopt;
    // The closing mark is searched for from just after the opening one. An include with no closing
    // mark yields nothing.
    const size_t close = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return line.substr(at + 1, close - at - 1);
}

/// Backends that only the application picks, so that the layers below it run on whatever device they are given.
const std::map<std::string, std::vector<std::string>> kChosenByTheApplication = {
    {"Platform/Gfx/GlDevice.h", {"App", "Platform/Gfx"}},
};

// Walks kLayers depth first and collects every folder reachable below the given one. The set skips
// folders already visited. For example, Below("Interface") is Base, Core, Input, Platform, Render,
// Scene, Script. The folder itself is not included; main allows it separately.
std::set<std::string> Below(const std::string& folder)
{
    std::set<std::string> below;
    std::vector<std::string> open = kLayers.at(folder);
    while (!open.empty()) {
        const std::string next = open.back();
        open.pop_back();
        if (below.insert(next).second)
            for (const std::string& lower : kLayers.at(next))
                open.push_back(lower);
    }
    return below;
}

bool Under(const std::string& relative, const std::string& folder)
{
    // Adding the trailing '/' keeps sibling names apart. "Platform/Gfx" matches
    // "Platform/Gfx/GlDevice.cpp" but not "Platform/GfxTools/a.h".
    return relative.compare(0, folder.size() + 1, folder + "/") == 0;
}

std::string Join(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    // Base builds on nothing, so the message reads "nothing" instead of an empty list.
    return text.empty() ? "nothing" : text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: archcheck SOURCE_FOLDER\n", stderr);
        // Exit code 2 marks a usage or input problem, apart from 1, which means faults were found.
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() && (extension == ".cpp" || extension == ".h" || extension == ".hpp"))
            files.push_back(it->path().lexically_relative(root).generic_string());
    }
    if (error || files.empty()) {
        std::fprintf(stderr, "archcheck: no sources under %s\n", root.c_str());
        return 2;
    }
    // Sorting makes the order of the report independent of the order in which the directory is
    // listed.
    std::sort(files.begin(), files.end());

    int faults = 0;
    for (const std::string& file : files) {
        // A file directly in the root has no '/', so its whole name becomes the folder. It is
        // reported as having no layer.
        const std::string folder = file.substr(0, file.find('/'));
        if (!kLayers.count(folder)) {
            std::printf("%s: the folder %s has no place in the layers (add it to archcheck's table)\n", file.c_str(),
                        folder.c_str());
            ++faults;
            continue;
        }
        const std::set<std::string> below = Below(folder);
        std::ifstream in(root / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<std::string> included = IncludedHeader(line);
            if (!included)
                continue;
            const std::string& header = *included;
            const std::string target = header.substr(0, header.find('/'));
            // Only a header with a '/' whose first component is a layer counts as an engine
            // include. A header like <vector>, or "SDL2/SDL.h", goes to the library rules instead.
            if (header.find('/') != std::string::npos && kLayers.count(target)) {
                // The backend check comes first, so a backend is rejected even from a folder that
                // lies above its layer. The else branch keeps it to one message per include.
                const auto chosen = kChosenByTheApplication.find(header);
                if (chosen != kChosenByTheApplication.end() &&
                    std::none_of(chosen->second.begin(), chosen->second.end(),
                                 [&](const std::string& f) { return Under(file, f); })) {
                    std::printf("%s:%d: includes %s, a backend that only the application chooses\n", file.c_str(),
                                number, header.c_str());
                    ++faults;
                } else if (target != folder && !below.count(target)) {
                    std::printf("%s:%d: %s includes %s, above it: %s builds on %s\n", file.c_str(), number,
                                folder.c_str(), header.c_str(), folder.c_str(), Join(below).c_str());
                    ++faults;
                }
                // Engine includes are never also checked against the library rules.
                continue;
            }
            for (const LibraryRule& rule : kLibraryRules) {
                if (!rule.matches(header))
                    continue;
                const bool allowed = std::any_of(rule.folders.begin(), rule.folders.end(),
                                                 [&](const std::string& f) { return Under(file, f); });
                if (!allowed) {
                    // The folders are copied into a set so that Join can print them sorted.
                    std::set<std::string> where;
                    for (const std::string& f : rule.folders)
                        where.insert(f);
                    std::printf("%s:%d: includes %s, a header of %s; only %s may\n", file.c_str(), number,
                                header.c_str(), rule.library, Join(where).c_str());
                    ++faults;
                }
                break;
            }
        }
    }
    std::printf("archcheck: %zu files, %d faults\n", files.size(), faults);
    // Any fault makes the exit code 1, which fails the build's tests.
    return faults ? 1 : 0;
}
