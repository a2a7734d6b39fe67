#pragma once
// Lists a game folder's entries whose names match a wildcard pattern with the rules the game's data expects:
// '*' any run of characters, '?' one character, letters in any case, and a pattern ending in ".*" also
// matching names that have no dot ("*.*" matches everything). "." and ".." are never listed.

#include <string>
#include <string_view>
#include <vector>

struct FolderEntry {
    std::string name;      ///< the name as it is on disk, without its folder
    bool isFolder = false;
};

/// Entries matching a game-relative pattern such as "data\*.*" or "Data/Textures/car.tga", read fresh from the disk,
/// in byte order of their names. A missing or refused folder gives an empty list; links that lead out of the game
/// folder are left out.
std::vector<FolderEntry> ListFolder(std::string_view gamePattern);

/// Whether a name matches a wildcard pattern (rules above).
bool MatchesWildcard(std::string_view pattern, std::string_view name);
