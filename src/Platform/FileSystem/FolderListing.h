#pragma once
// Lists a game folder's entries whose names match a wildcard pattern with the rules the game's data expects:
// '*' any run of characters, '?' one character, letters in any case, and a pattern ending in ".*" also
// matching names that have no dot ("*.*" matches everything). "." and ".." are never listed.

#include <cstddef>
#include <filesystem>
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

/// What the folder listings of one frame may read together, in names. Each lookup is bounded on its own, but one
/// engine call (a model naming dozens of textures through distinct folders) could make any number of lookups, each
/// listing full folders, and the game would stand still for all of them. So the listings of a frame share this
/// allowance: six full folders, as much as one lookup may walk; the sample game lists a few hundred names in its
/// busiest frame. Names are counted, never timed, so a lookup takes the same path on a busy machine as on an idle one.
/// The renderer begins a frame once every pass of the task kernel; what the game lists before its first frame
/// shares the first allowance. Everything here runs on the game's thread.
inline constexpr size_t kFrameListedEntries = 6 * kMaxFolderEntries;

/// A frame begins: its listings have the whole allowance again.
void BeginFolderListingFrame();
/// Sets the allowance of each frame from now on (a test's own size; 0 restores kFrameListedEntries) and begins a
/// frame.
void SetFrameListedEntriesForTest(size_t names);
/// The names the frame under way may still list.
size_t FolderListingLeft();

/// An entry as a folder's reading found it: its name alone, not its whole path, so that a listing of long paths
/// costs no more than its names.
struct DiskEntry {
    std::string name;
    bool isFolder = false; ///< a folder, or a link to one
    bool isLink = false;
};

/// How reading a folder went.
enum class FolderRead {
    Listed,            ///< the entries are all there (none for a missing or unreadable folder)
    TooFull,           ///< the folder holds more than FolderEntryBound() entries: it is taken as empty
    FrameAllowanceSpent, ///< the frame's allowance ran out before the folder was read whole: try again next frame
};

/// Reads the entries of a folder on disk ("." and ".." left out) into `entries` in the order the disk gives them;
/// a missing or unreadable folder has none. Every entry read is taken from the frame's allowance. Nothing is kept
/// when the folder holds more than FolderEntryBound() entries (logged once per folder; reading stops at the first
/// entry past the bound, so the answer does not depend on the disk's order) or when the allowance runs out first
/// (logged once per frame).
FolderRead ReadFolderEntries(const std::filesystem::path& diskFolder, std::vector<DiskEntry>& entries);

struct FolderEntry {
    std::string name;      ///< the name as it is on disk, without its folder
    bool isFolder = false;
};

/// Entries matching a game-relative pattern such as "data\*.*" or "Data/Textures/car.tga", read fresh from the disk,
/// in byte order of their names. Only the last component may hold the pattern characters '*' and '?'. A missing or
/// refused folder gives an empty list, and so does one past the bound above or past the frame's allowance; links that
/// lead out of the game folder are left out.
std::vector<FolderEntry> ListFolder(std::string_view gamePattern);

/// Whether a name matches a wildcard pattern (rules above).
bool MatchesWildcard(std::string_view pattern, std::string_view name);
