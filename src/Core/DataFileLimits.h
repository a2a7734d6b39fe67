#pragma once
// The largest file of each kind the game reads whole. A data file is read into memory at once and parsed there, so
// without a bound a planted file of any size would be allocated and walked in full; a file past its kind's limit is
// refused before anything is allocated, as a missing or malformed file of that kind is. Each limit stands far above
// what real data of its kind holds, and together with the parsing they allow they keep one file's cost to a few
// hundred megabytes at most.

#include <cstdint>

/// A kind of data file: its name for the log and the most bytes a file of it may hold.
struct DataFileLimit {
    const char* kind;
    int64_t bytes;
};

namespace data_file_limits {
constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * kKiB;
} // namespace data_file_limits

// Settings and lists of a few lines each.
inline constexpr DataFileLimit kActionsFileLimit{"key binding file", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kConfigFileLimit{"settings file", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kScriptListFileLimit{"script list", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kSoundListFileLimit{"sound list", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kFontListFileLimit{"font list", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kFontFileLimit{"font", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kSkyFileLimit{"sky file", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kMissionFileLimit{"mission file", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kShotFileLimit{"shot list", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kGameTableFileLimit{"game table", 1 * data_file_limits::kMiB};

// The game's texts and tables, which grow with its content and its translations.
inline constexpr DataFileLimit kStringsFileLimit{"text table", 4 * data_file_limits::kMiB};
inline constexpr DataFileLimit kCatalogueFileLimit{"part catalogue", 4 * data_file_limits::kMiB};
inline constexpr DataFileLimit kParticleFileLimit{"particle table", 4 * data_file_limits::kMiB};

// What the game writes itself: a save holds one profile, the score table a fixed number of records.
inline constexpr DataFileLimit kSaveFileLimit{"save", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kScoresFileLimit{"score table", 1 * data_file_limits::kMiB};

// Scripts: well inside the memory a script may use, which its compiled form needs several times over.
inline constexpr DataFileLimit kScriptFileLimit{"script", 4 * data_file_limits::kMiB};

// Text that describes screens, objects and effects. Every line of a description can make an object that is placed
// under one named among those made before it, a search that grows with their number, so descriptions stay small.
inline constexpr DataFileLimit kLayoutFileLimit{"interface layout", 1 * data_file_limits::kMiB};
inline constexpr DataFileLimit kDescriptionFileLimit{"description", 256 * data_file_limits::kKiB};
inline constexpr DataFileLimit kXmlDescriptionFileLimit{"XML description", 1 * data_file_limits::kMiB};
/// As much as the effect compiler takes.
inline constexpr DataFileLimit kEffectFileLimit{"effect file", 64 * data_file_limits::kKiB};

// A level file names its objects and holds its paths; the geometry is in the meshes. Every object it names is made
// when the level loads, at some 50 bytes of file and a good part of a millisecond each, so its size bounds the
// level's whole object tree and the time its load stands the game still: some 2500 objects at most.
inline constexpr DataFileLimit kLevelFileLimit{"level file", 128 * data_file_limits::kKiB};

// Binary geometry, animation and pictures.
inline constexpr DataFileLimit kMeshFileLimit{"mesh", 64 * data_file_limits::kMiB};
inline constexpr DataFileLimit kAnimationFileLimit{"animation", 64 * data_file_limits::kMiB};
/// The largest honest file of the largest picture a load decodes (4096 x 4096 pixels, kMostDecodedPixels): a DDS of
/// four bytes a pixel with its whole mip chain, 85.3 MB; a plain TGA or BMP of it is 64 MB. The decoded size is what
/// bounds a load's memory and time, judged alike for every format; this limit only guards the reading.
inline constexpr DataFileLimit kTextureFileLimit{"texture", 86 * data_file_limits::kMiB};

/// A pack archive's directory, which is read whole and indexed; the files it holds are read one at a time, each
/// under its own kind's limit.
inline constexpr DataFileLimit kPackDirectoryLimit{"pack directory", 16 * data_file_limits::kMiB};
