#include "Platform/FileSystem/PathResolver.h"

#include "Base/Log.h"
#include "Platform/FileSystem/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

/// The game's names differ only in ASCII case; other bytes must match exactly.
void LowerInto(std::string_view text, std::string& out)
{
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

/// Splits a game path into components, applying "." and ".." lexically. Returns false when a ".." would climb
/// above the game folder.
bool SplitComponents(std::string_view path, std::vector<std::string_view>& parts)
{
    parts.clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

/// Why a path is refused, or nullptr. The game's names come from data files and scripts and are taken literally:
/// a name holding a pattern character would be read as a pattern by a listing, so no path may hold one, unless
/// `patternAtEnd` lets its last component (a listing's own pattern) hold them.
const char* RefusalReason(std::string_view path, bool patternAtEnd = false)
{
    if (path.find('\0') != std::string_view::npos)
        return "it holds a NUL byte";
    const size_t cut = path.find_last_of("\\/");
    const std::string_view literal = patternAtEnd ? path.substr(0, cut == std::string_view::npos ? 0 : cut) : path;
    if (literal.find_first_of("*?") != std::string_view::npos)
        return "it holds a pattern character ('*' or '?')";
    if (!path.empty() && IsSeparator(path[0]))
        return "it is absolute";
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return "it names a drive";
    std::vector<std::string_view> parts;
    if (!SplitComponents(path, parts))
        return "it leaves the game folder";
    return nullptr;
}

timespec ModificationTime(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return timespec{-1, 0};
    return info.st_mtim;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

/// Where an absolute disk path really leads: every link is followed as the kernel would follow it, as far as the
/// path exists; components below the first missing one are taken as written (nothing there can be a link yet).
/// A dangling link is followed too, so that creating a file through it is judged by where the file would appear.
/// `real` is a real path (no links; "" for "/") that the relative `path` continues. Nothing when links loop or
/// cannot be read.
std::optional<std::string> FollowLinks(std::string real, std::string path)
{
    constexpr int kMaxLinks = 40; // the kernel's own bound
    int links = 0;
    bool missing = false;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            real.erase(std::min(real.size(), real.rfind('/')));
            continue;
        }
        std::string next = real + '/' + part;
        struct stat info {};
        if (!missing && ::lstat(next.c_str(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return std::nullopt;
            missing = true;
        }
        if (missing || !S_ISLNK(info.st_mode)) {
            real = std::move(next);
            continue;
        }
        if (++links > kMaxLinks)
            return std::nullopt;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length <= 0 || size_t(length) >= target.size())
            return std::nullopt;
        target.resize(size_t(length));
        if (target[0] == '/')
            real.clear();
        path = target + '/' + (pos < path.size() ? path.substr(pos) : std::string());
        pos = 0;
    }
    return real.empty() ? std::string("/") : real;
}

bool IsWithin(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

/// Logs a refused path once: callers often probe the same name repeatedly, and the path is remembered only up to
/// a bound so that a stream of bad names cannot grow memory without end.
void ReportRefusal(std::string_view gamePath, const char* reason)
{
    static std::unordered_set<std::string> logged;
    std::string key(gamePath);
    if (logged.count(key))
        return;
    if (logged.size() >= 1024)
        logged.clear();
    std::string shown = key;
    std::replace(shown.begin(), shown.end(), '\0', '?');
    LogError("PathResolver: refused path \"%s\": %s", Excerpt(shown).c_str(), reason);
    logged.insert(std::move(key));
}

} // namespace

struct PathResolver::Folder {
    struct Variant {
        std::string name; ///< as on disk
        bool isFolder = false;
    };

    bool listed = false;
    size_t entries = 0;                                       ///< names held in byLowerName
    timespec modified{};                                      ///< the folder's change time when it was listed
    time_t listedAt = 0;                                      ///< wall-clock second of the listing
    std::unordered_map<std::string, std::vector<Variant>> byLowerName; ///< variants sorted by name
    std::unordered_map<std::string, std::unique_ptr<Folder>> children; ///< by disk name

    /// Lists the folder afresh (a folder past the entry bound as empty). False, with the folder as it was, when the
    /// frame's listing allowance runs out first: nothing is learnt, so nothing is taken as missing for later frames.
    bool List(const std::string& diskPath)
    {
        const timespec changed = ModificationTime(diskPath);
        const time_t now = std::time(nullptr);
        std::vector<DiskEntry> onDisk;
        if (ReadFolderEntries(diskPath, onDisk) == FolderRead::FrameAllowanceSpent)
            return false;
        byLowerName.clear();
        entries = 0;
        listed = true;
        modified = changed;
        listedAt = now;
        std::string lower;
        for (DiskEntry& entry : onDisk) {
            LowerInto(entry.name, lower);
            byLowerName[lower].push_back({std::move(entry.name), entry.isFolder});
            ++entries;
        }
        for (auto& [key, variants] : byLowerName)
            std::sort(variants.begin(), variants.end(),
                      [](const Variant& a, const Variant& b) { return a.name < b.name; });
        // Folders that vanished lose their cached subtree; the others keep it.
        std::erase_if(children, [this](const auto& child) {
            std::string key;
            LowerInto(child.first, key);
            const auto found = byLowerName.find(key);
            return found == byLowerName.end() ||
                   std::none_of(found->second.begin(), found->second.end(), [&](const Variant& v) {
                       return v.isFolder && v.name == child.first;
                   });
        });
        return true;
    }

    /// A miss is worth a new listing only when the folder may have changed since the last one. Folder times
    /// tick coarsely, so a listing taken within a couple of seconds of the last change is never trusted. A folder
    /// whose time is ahead of the clock is the exception: any change made now would set its time to now, so an
    /// unchanged time there means an unchanged folder.
    bool MayBeStale(const std::string& diskPath) const
    {
        if (!listed)
            return true;
        const timespec now = ModificationTime(diskPath);
        return !SameTime(now, modified) ||
               (modified.tv_sec + 2 >= listedAt && modified.tv_sec <= std::time(nullptr) + 2);
    }

    const Variant* Find(const std::string& lower, std::string_view asWritten, bool needFolder) const
    {
        const auto found = byLowerName.find(lower);
        if (found == byLowerName.end())
            return nullptr;
        const Variant* first = nullptr;
        for (const Variant& v : found->second) {
            if (needFolder && !v.isFolder)
                continue;
            if (v.name == asWritten)
                return &v;
            if (!first)
                first = &v;
        }
        return first;
    }

    Folder& Child(const std::string& name)
    {
        auto& slot = children[name];
        if (!slot)
            slot = std::make_unique<Folder>();
        return *slot;
    }
};

PathResolver::PathResolver()
{
    std::error_code error;
    m_root = std::filesystem::current_path(error);
    if (error)
        m_root = ".";
}

PathResolver::~PathResolver() = default;

void PathResolver::SetRoot(const std::filesystem::path& root)
{
    m_root = root;
    ClearCache();
}

void PathResolver::ClearCache()
{
    m_tree.reset();
    m_cachedEntries = 0;
    m_realRoot.reset();
}

bool PathResolver::ListInto(Folder& folder, const std::string& diskPath)
{
    const size_t before = folder.entries;
    if (!folder.List(diskPath))
        return false;
    m_cachedEntries = m_cachedEntries - std::min(m_cachedEntries, before) + folder.entries;
    return true;
}

bool PathResolver::IsAcceptable(std::string_view gamePath)
{
    return RefusalReason(gamePath) == nullptr;
}

bool PathResolver::AcceptPattern(std::string_view gamePattern)
{
    const char* reason = RefusalReason(gamePattern, true);
    if (reason)
        ReportRefusal(gamePattern, reason);
    return reason == nullptr;
}

PathResolver::Folder& PathResolver::RootFolder()
{
    if (!m_tree)
        m_tree = std::make_unique<Folder>();
    return *m_tree;
}

std::optional<std::filesystem::path> PathResolver::Resolve(std::string_view gamePath)
{
    return Walk(gamePath, false);
}

std::optional<std::filesystem::path> PathResolver::ResolveFile(std::string_view gamePath)
{
    auto disk = Walk(gamePath, false);
    struct stat info {};
    if (!disk || ::stat(disk->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return disk;
}

std::optional<std::filesystem::path> PathResolver::ResolveForWrite(std::string_view gamePath)
{
    return Walk(gamePath, true);
}

std::optional<std::filesystem::path> PathResolver::Walk(std::string_view gamePath, bool forWrite)
{
    if (const char* reason = RefusalReason(gamePath)) {
        ReportRefusal(gamePath, reason);
        return std::nullopt;
    }

    // Only a cache: past its bound it is forgotten and filled again as lookups need, before this walk holds on
    // to any of its folders.
    if (m_cachedEntries > kMaxCachedEntriesPerBound * FolderEntryBound()) {
        m_tree.reset();
        m_cachedEntries = 0;
    }

    std::vector<std::string_view> parts;
    SplitComponents(gamePath, parts);

    std::string disk = m_root.string();
    std::string relative; // the matched names below the root, each after a '/'
    Folder* folder = &RootFolder();
    std::string lower;
    // A link is a new folder to the walk, and its target is checked only once the walk is done: a link leading
    // back to its own folder, written many times over, would have one path list a full folder at every level.
    // The names of the folders on the way are therefore bounded as a whole, counted whether listed now or cached
    // (so the answer does not depend on what earlier lookups left). Game paths pass a handful of folders.
    const size_t walkBound = kMaxListedEntriesPerBound * FolderEntryBound();
    size_t walked = 0;
    const auto walkedPast = [&] {
        walked += folder->entries;
        if (walked <= walkBound)
            return false;
        char reason[96];
        std::snprintf(reason, sizeof reason, "its folders hold more than %zu names between them", walkBound);
        ReportRefusal(gamePath, reason);
        return true;
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        LowerInto(parts[i], lower);
        // Past the frame's listing allowance, a folder not yet listed holds nothing for now.
        if (!folder->listed && !ListInto(*folder, disk))
            return std::nullopt;
        if (walkedPast())
            return std::nullopt;
        const Folder::Variant* match = folder->Find(lower, parts[i], !last);
        if (!match && folder->MayBeStale(disk)) {
            if (!ListInto(*folder, disk))
                return std::nullopt;
            if (walkedPast())
                return std::nullopt;
            match = folder->Find(lower, parts[i], !last);
        }
        if (!match) {
            if (!forWrite)
                return std::nullopt;
            // Components that do not exist keep the case the engine wrote.
            std::string rest;
            for (size_t j = i; j < parts.size(); ++j) {
                rest += '/';
                rest.append(parts[j]);
            }
            return Checked(gamePath, disk + rest, relative + rest);
        }
        disk += '/';
        disk += match->name;
        relative += '/';
        relative += match->name;
        if (!last)
            folder = &folder->Child(match->name);
    }
    return Checked(gamePath, std::move(disk), relative);
}

std::optional<std::filesystem::path> PathResolver::Checked(std::string_view gamePath, std::string disk,
                                                           const std::string& relative)
{
    if (relative.empty())
        return std::filesystem::path(std::move(disk));
    if (!m_realRoot) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(m_root, error);
        m_realRoot = error ? std::nullopt : FollowLinks(std::string(), absolute.string());
    }
    // A game folder comes from whoever made the game: its links may point anywhere, and its scripts must not
    // reach the player's other files through them.
    const auto real = m_realRoot ? FollowLinks(*m_realRoot == "/" ? std::string() : *m_realRoot, relative)
                                 : std::nullopt;
    if (!real || !IsWithin(*real, *m_realRoot)) {
        ReportRefusal(gamePath, "it leads out of the game folder through a link");
        return std::nullopt;
    }
    return std::filesystem::path(std::move(disk));
}

PathResolver& GetPathResolver()
{
    static PathResolver resolver;
    return resolver;
}
