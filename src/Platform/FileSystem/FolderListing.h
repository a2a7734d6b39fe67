#pragma once
// Lists a game folder's entries whose names match a wildcard pattern with the rules the game's data expects:
// '*' any run of characters, '?' one character, letters in any case, and a pattern ending in ".*" also
// matching names that have no dot ("*.*" matches everything). "." and ".." are never listed.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The most entries ("." and ".." aside) a game folder may hold. A game's folders hold tens to a few hundred files,
/// so this is far above any real need; it is there so that a folder stuffed with files costs no more time or memory
/// to look into than one of this size. A folder past it is treated as empty: none of its files are found, and it is
/// reported once.
inline constexpr size_t kMaxFolderEntries = 8192;

/// The bound in force: kMaxFolderEntries, unless a test lowered it to keep its fixtures small (0 restores it).
size_t FolderEntryBound();
void SetFolderEntryBoundForTest(size_t bound);

/// The entries of a folder on disk ("." and ".." left out) in the order the disk gives them; a missing or unreadable
/// folder has none. Nothing when the folder holds more than FolderEntryBound() entries, logged once per folder;
/// reading stops at the first entry past the bound, so the answer does not depend on the disk's order.
std::optional<std::vector<std::filesystem::directory_entry>> ReadFolderEntries(const std::filesystem::path& diskFolder);

struct FolderEntry {
    std::string name;      ///< the name as it is on disk, without its folder
    bool isFolder = false;
};

/// Entries matching a game-relative pattern such as "data\*.*" or "Data/Textures/car.tga", read fresh from the disk,
/// in byte order of their names. A missing or refused folder gives an empty list, and so does one past the bound above;
/// links that lead out of the game folder are left out.
std::vector<FolderEntry> ListFolder(std::string_view gamePattern);

/// Whether a name matches a wildcard pattern (rules above).
bool MatchesWildcard(std::string_view pattern, std::string_view name);
