#pragma once
// The race level file (.lvl): a header, light records that are passed over, the objects with their poses and the
// path splines. It is parsed whole into records and checked before anything of a level is built, so that a damaged
// file fails with one logged reason and leaves nothing half made.

#include "Core/Math.h"
#include "Level/Spline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LevelObjectRecord {
    std::string name;
    Vector3 position;
    Quaternion rotation; ///< as stored
    Vector3 scale{1, 1, 1};
};

struct LevelFileData {
    float header[4] = {};
    int32_t lightCount = 0; ///< as stored; no records follow a count below 1
    std::vector<LevelObjectRecord> objects;
    std::vector<SplineRecord> splines;
    size_t trailingBytes = 0; ///< bytes after the splines, ignored
};

/// Poses, scales and segment points must be finite and within this of zero.
constexpr float kLevelCoordinateLimit = 1.0e6f;

/// Parses a whole file's bytes. False with `reason` (the field and its byte offset) when the data is short, a count
/// or string length is negative or larger than what remains, or a pose, scale or segment point is out of bounds.
bool ParseLevelFile(const uint8_t* data, size_t size, LevelFileData& level, std::string& reason);

/// Whether a level name may name a file: not empty, no folder part, no NUL.
bool IsLevelName(const std::string& name);
/// "Data\Levels\<name>.lvl".
std::string LevelFilePath(const std::string& name);
/// Reads and parses the named level through the game's data files; false, logged with the file's name, when the
/// name is refused or the file is missing or damaged.
bool ReadLevelFile(const std::string& name, LevelFileData& level);
