#include "Platform/FileSystem/FolderListing.h"

#include "Platform/FileSystem/PathResolver.h"

#include "Base/Log.h"

#include <algorithm>
#include <unordered_set>

namespace {

size_t g_boundForTest = 0;
size_t g_frameAllowance = kFrameListedEntries;
size_t g_frameLeft = kFrameListedEntries;
bool g_frameSpentReported = false;

/// Logs the frame's allowance running out once a frame: a load that meets it looks up many more names after.
void ReportFrameAllowanceSpent(const std::filesystem::path& diskFolder)
{
    if (g_frameSpentReported)
        return;
    g_frameSpentReported = true;
    LogError("FolderListing: this frame's folder listings have read %zu names, all they may; \"%s\" and the files "
             "looked up through any folder not yet listed are missing until the next frame",
             g_frameAllowance, Excerpt(diskFolder.string()).c_str());
}

/// Logs an oversized folder once: the same folder is looked into on every probe of a name in it. The folders are
/// remembered only up to a bound so that no number of them grows memory without end.
void ReportOversized(const std::filesystem::path& diskFolder)
{
    static std::unordered_set<std::string> logged;
    std::string key = diskFolder.string();
    if (logged.count(key))
        return;
    if (logged.size() >= 1024)
        logged.clear();
    LogError("FolderListing: folder \"%s\" holds more than %zu entries; its files are not looked at",
             Excerpt(key).c_str(), FolderEntryBound());
    logged.insert(std::move(key));
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// Plain glob with one backtracking point: on a mismatch the last '*' takes one more character.
bool Glob(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

size_t FolderEntryBound() { return g_boundForTest ? g_boundForTest : kMaxFolderEntries; }

void SetFolderEntryBoundForTest(size_t bound) { g_boundForTest = bound; }

void BeginFolderListingFrame()
{
    g_frameLeft = g_frameAllowance;
    g_frameSpentReported = false;
}

void SetFrameListedEntriesForTest(size_t names)
{
    g_frameAllowance = names ? names : kFrameListedEntries;
    BeginFolderListingFrame();
}

size_t FolderListingLeft() { return g_frameLeft; }

FolderRead ReadFolderEntries(const std::filesystem::path& diskFolder, std::vector<DiskEntry>& entries)
{
    entries.clear();
    if (g_frameLeft == 0) {
        ReportFrameAllowanceSpent(diskFolder);
        return FolderRead::FrameAllowanceSpent;
    }
    const size_t bound = FolderEntryBound();
    std::error_code error;
    std::filesystem::directory_iterator it(diskFolder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (entries.size() == bound) {
            entries.clear();
            ReportOversized(diskFolder);
            return FolderRead::TooFull;
        }
        // The entry just read is paid for; reading on past the allowance would cost the frame what it may not spend.
        if (g_frameLeft == 0) {
            entries.clear();
            ReportFrameAllowanceSpent(diskFolder);
            return FolderRead::FrameAllowanceSpent;
        }
        --g_frameLeft;
        std::error_code typeError;
        entries.push_back({it->path().filename().string(), it->is_directory(typeError), it->is_symlink(typeError)});
    }
    return FolderRead::Listed;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name)
{
    if (Glob(pattern, name))
        return true;
    // A trailing ".*" also stands for "no extension at all", so "*.*" lists dotless names as well.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           Glob(pattern.substr(0, pattern.size() - 2), name);
}

std::vector<FolderEntry> ListFolder(std::string_view gamePattern)
{
    std::vector<FolderEntry> entries;
    const size_t cut = gamePattern.find_last_of("\\/");
    const std::string_view folderPart = cut == std::string_view::npos ? std::string_view() : gamePattern.substr(0, cut);
    const std::string_view namePattern = cut == std::string_view::npos ? gamePattern : gamePattern.substr(cut + 1);
    if (!PathResolver::AcceptPattern(gamePattern))
        return entries;
    const auto folder = GetPathResolver().Resolve(folderPart);
    if (!folder)
        return entries;

    std::vector<DiskEntry> onDisk;
    if (ReadFolderEntries(*folder, onDisk) != FolderRead::Listed)
        return entries;
    for (DiskEntry& entry : onDisk) {
        if (!MatchesWildcard(namePattern, entry.name))
            continue;
        // A link that leads out of the game folder is not there for the game (the resolver logs it).
        if (entry.isLink &&
            !GetPathResolver().Resolve(folderPart.empty() ? entry.name : std::string(folderPart) + '/' + entry.name))
            continue;
        entries.push_back({std::move(entry.name), entry.isFolder});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}
