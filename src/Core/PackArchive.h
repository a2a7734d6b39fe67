#pragma once
// The numbered pack archives ("gameN.dat" in the data folder): their index, built once at start-up, and the
// bounded reader of one pack's directory that the engine and packtool share.
//
// A pack: magic C4 27 16 AF, D (u32), D bytes of scrambled directory, then the files back to back, each scrambled
// by itself. The directory is one node written depth-first: name length, name, offset (i32; negative for a
// folder, else relative to 8 + D), size (u32), child count (i32), then a folder's children.

#include "Base/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr uint32_t kPackMagic = 0xAF1627C4u;
constexpr int kPackMaxDepth = 64; ///< folders nested deeper reject the pack

struct PackFileRef {
    int64_t offset = 0; ///< absolute, in the pack file
    uint32_t size = 0;
};

struct PackEntry {
    std::unordered_map<std::string, PackFileRef> index; ///< lower-cased path with '\' → data
    int32_t number = 0;
    std::string path;                 ///< "Data\" and the name as listed
    std::filesystem::path diskPath;   ///< where it was opened
};

/// What indexing one pack found.
struct PackReadReport {
    bool accepted = false;     ///< false: the pack is unusable (its index stays empty)
    std::string error;         ///< why it was rejected
    size_t skipped = 0;        ///< entries whose data lie outside the file
};

/// Reads and indexes one pack file. Problems are logged with the pack's name.
PackReadReport ReadPackArchive(const std::filesystem::path& diskPath, const std::string& name, PackEntry& entry);

/// The pack number of a listed file name, or nothing when the name is not a pack's ("game" ... "dat", exact case).
std::optional<int32_t> PackNumberFromName(std::string_view name);

/// Indexes every pack of the data folder, replacing any earlier index; S_OK, or E_FAIL when a pack could not be
/// opened or was rejected (indexing goes on with the others).
HRESULT LoadPackArchives();

/// Forgets every pack (tests that build a new game folder).
void ClearPackArchives();

/// The packs, highest number first.
const std::vector<PackEntry>& GetPackIndex();

/// The index key of a game path: lower-case with '\' separators.
std::string PackKey(std::string_view gamePath);
