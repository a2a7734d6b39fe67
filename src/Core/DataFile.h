#pragma once
// Whole-file access to the game's data: DataFile reads a file from the disk or else from the pack archives and
// hands out its fields in sequence; DataFileWriter builds a file in memory and saves it in one piece;
// FileFinder walks the disk entries of a folder that match a wildcard pattern.

#include "Base/Result.h"
#include "Core/BoundedReader.h"
#include "Core/DataFileLimits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The file a DataFile of `path` reads, named so that every path that reads one file gives one name: "disk:" and
/// the file's identity on disk (device and file number, so that other cases, links to the file or to a folder on
/// the way and hard links all name it alike), or "pack:" and the entry of the pack that serves it; nothing when
/// neither holds it. Caches of what is decoded from files key by it, so that a file is decoded once. The name is a
/// key, not a path: nothing is to be opened or shown by it.
std::optional<std::string> DataFileKey(const std::string& path);
/// A game path as the file system matches it: lower-cased, '\' between components, empty and "." components
/// dropped and ".." applied (one that would climb above the game folder is kept). Spellings of one path give one
/// text; for names that must read as names (a shared mesh's), where DataFileKey's file identity would not.
std::string CanonicalGamePath(std::string_view path);

class DataFile {
public:
    /// Stores the path (lower-cased), the limit of the file's kind and whether a file from the disk is scrambled;
    /// loads nothing.
    DataFile(const std::string& path, DataFileLimit limit, bool scrambled = false);
    virtual ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    /// Loads the whole file anew: S_OK, or E_FAIL (logged) when it is missing, unreadable, short or larger than its
    /// kind's limit; a file past the limit is refused before anything is allocated for it.
    HRESULT Load();
    /// Loads only the file's first `maxBytes` (all of a shorter file), as Load finds and reads it: for a reader that
    /// needs a header, not the whole file. GetFileLength tells how long the whole file is.
    HRESULT LoadHead(size_t maxBytes);
    /// The length of the whole file last loaded (GetLength is what was read of it).
    int64_t GetFileLength() const { return m_fileLength; }

    const uint8_t* GetData() const { return m_buffer.data(); } ///< followed by one zero byte beyond GetLength()
    int32_t GetLength() const { return static_cast<int32_t>(m_in.Size()); }
    int32_t GetPosition() const { return static_cast<int32_t>(m_in.Position()); }
    const std::string& GetPath() const { return m_path; }

    /// The loaded bytes' reader, for readers that check counts against what remains and pass over what they do not
    /// keep. It is the reads below without their log line: one position and one failure flag for both.
    BoundedReader& Reader() { return m_in; }

    /// Sequential reads, little-endian. A read that would pass the end yields zeros (an empty string), moves the
    /// position to the end and sets the failure flag, which stays set until the next Load.
    void Read(void* destination, int32_t n);
    int32_t ReadInt();
    float ReadFloat();
    /// A 32-bit length n, then n bytes; the string stops at the first zero byte among them.
    std::string ReadString();

    /// Whether any read so far ran past the end (readers test it after parsing to reject a short file).
    bool ReadFailed() const { return m_in.Failed(); }

private:
    bool Take(void* destination, size_t n);
    HRESULT LoadFromPacks();
    bool WithinLimit(int64_t size) const; ///< false (logged) past the kind's limit
    void Fill(size_t size); ///< a buffer of `size` bytes plus the zero, read from the start

    std::string m_path;              ///< lower-cased, as given otherwise
    DataFileLimit m_limit;
    bool m_scrambled = false;        ///< unscramble a file read from the disk
    std::vector<uint8_t> m_buffer;   ///< the file's bytes plus a zero byte
    BoundedReader m_in;              ///< over the file's bytes, the zero byte not included
    size_t m_headBytes = SIZE_MAX;   ///< what Load reads of a file at most
    int64_t m_fileLength = 0;
};

class DataFileWriter {
public:
    /// Only the score table is saved scrambled.
    DataFileWriter(const std::string& path, bool scramble = false);
    virtual ~DataFileWriter();

    int Write(const void* bytes, int32_t n);       ///< appends n bytes; 0
    int WriteInt(int32_t value);                   ///< 4 bytes little-endian; 0
    int WriteFloat(float value);                   ///< 4 bytes little-endian; 0
    int WriteString(const std::string& text);      ///< length, then the bytes without terminator; 0

    /// Writes the file atomically: S_OK, or E_FAIL (logged) with the old file intact. The buffer itself is never
    /// scrambled, so saving twice writes the same bytes.
    HRESULT Save();

    const std::vector<uint8_t>& GetBuffer() const { return m_buffer; }

private:
    std::string m_path;
    bool m_scramble = false;
    std::vector<uint8_t> m_buffer;
};

class FileFinder {
public:
    /// A game-relative pattern such as "data\*.*"; the finder sees only the disk, never the packs.
    explicit FileFinder(const std::string& pattern);
    virtual ~FileFinder();

    /// S_OK with the first match as current entry, or E_FAIL when nothing matches.
    HRESULT FindFirst();
    /// true with the next match as current entry, or false when there is none.
    bool FindNext();

    const std::string& GetName() const { return m_name; } ///< without its folder
    bool IsFolder() const { return m_isFolder; }

private:
    std::string m_pattern;
    std::vector<std::pair<std::string, bool>> m_matches; ///< taken at FindFirst
    size_t m_next = 0;
    std::string m_name;
    bool m_isFolder = false;
};
