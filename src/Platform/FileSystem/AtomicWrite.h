#pragma once
// Saves a whole file so that the target holds either its old or its complete new content, never a part:
// the bytes go to a temporary file beside the target, every write and the close are checked, the data are
// flushed to the disk, and only then is the temporary renamed over the target.

#include <cstddef>
#include <filesystem>
#include <string_view>

/// Replaces the file at a disk path. On any failure: false, a log line naming the file, the old file intact and
/// no temporary file left behind.
bool WriteFileAtomic(const std::filesystem::path& target, const void* data, size_t size);

/// The same for a game-relative path, resolved for writing (the name keeps the case the caller wrote).
bool WriteGameFileAtomic(std::string_view gamePath, const void* data, size_t size);

/// Whether a file name is that of a save's temporary file for a target matching the wildcard pattern (as
/// MatchesWildcard takes it): ".save0.sav.a1B2c3" for "save?.sav".
bool IsTemporaryFileOf(std::string_view name, std::string_view targetPattern);

/// Removes, from a game folder, the temporary files that saves of targets matching the pattern left behind when the
/// process was killed mid-write; other files, links and folders stay. Returns how many were removed (each logged).
int RemoveStaleTemporaries(std::string_view gameFolder, std::string_view targetPattern);

/// The step of a save at which tests make it fail, as the disk would (full, I/O error, ...).
enum class AtomicWriteFailure { None, Create, Write, Sync, Close, Rename };

/// Test hook: every following save fails at the given step until it is set back to None.
void SetAtomicWriteFailure(AtomicWriteFailure step);
