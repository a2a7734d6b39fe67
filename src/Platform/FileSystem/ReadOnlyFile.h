#pragma once
// A file opened for reading, closed when the object goes. Reads are positional and retried until their range is
// complete, so one open file serves reads in any order. The engine's readers check a file's kind and size on the
// open file itself, so that what they measured is what they read even if the path is replaced meanwhile.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

/// What a file is now: its kind and size.
struct FileStatus {
    bool regular = false; ///< a plain file: not a folder, a device or a pipe
    int64_t size = 0;
};

/// Which file a path reaches, whatever links or spelling led there: the file system's device and the file's number
/// on it. Two paths with one identity read the same bytes, so a cache of what is decoded from files keys by it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
/// The identity of the file at a disk path, its links followed; nothing when nothing is there.
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& diskPath);

class ReadOnlyFile {
public:
    /// Opens a disk path; IsOpen tells whether it worked and Error why not. A pipe is opened without waiting for a
    /// writer, so a pipe planted under a file's name never stalls the reader.
    explicit ReadOnlyFile(const std::filesystem::path& diskPath);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    /// The open descriptor, for a library that reads through one; it stays this object's to close (-1 when not
    /// open).
    int Descriptor() const { return m_fd; }
    /// The system's error number of the last call that failed (the open or Status); 0 while none has.
    int Error() const { return m_error; }
    /// True when the open failed because nothing is at the path.
    bool Missing() const;
    /// The open file's kind and size, or nothing (see Error).
    std::optional<FileStatus> Status();
    /// Reads [offset, offset + size) into out; returns how many bytes arrived (fewer at the file's end, on an
    /// error, or when the file is not open).
    size_t ReadAt(uint8_t* out, size_t size, int64_t offset) const;

private:
    int m_fd = -1;
    int m_error = 0;
};

/// What the files read on the calling thread have cost so far: the opens tried and the bytes that arrived. Every read
/// of the engine's files goes through ReadOnlyFile, so a caller that takes the tally before some work and after it
/// knows what that work read, whatever layers it went through (the script host charges long engine work by it).
struct FileReadTally {
    uint64_t opens = 0;
    uint64_t bytes = 0;
};
FileReadTally ThreadFileReads();

/// The whole regular file at a disk path, when it is at most `maxBytes` long and reads whole; nothing otherwise
/// (missing, a folder or a pipe, too long, unreadable). Nothing is logged: the caller knows what the file was for.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::filesystem::path& diskPath, uint64_t maxBytes);
