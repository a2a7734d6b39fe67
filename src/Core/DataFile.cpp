/*
 * Reads game data files whole into one buffer, taken from the disk or else from the pack archives,
 * and hands out their fields in sequence; it also builds files in memory to save, and lists a
 * folder's entries. Load resolves the path, checks the size against the kind's limit, and only
 * then allocates through Fill and reads. Every read goes through Take and the BoundedReader that
 * Fill set up, so one position and one failure flag serve all reads until the next Load. LoadHead
 * caps what Load reads by setting m_headBytes only for the length of one call.
 */
#include "Core/DataFile.h"

#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Core/Scrambler.h"
#include "Core/StringUtil.h"
#include "Platform/FileSystem/AtomicWrite.h"
#include "Platform/FileSystem/FolderListing.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/FileSystem/ReadOnlyFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Writes the lowest byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01,
// the order ReadInt reads back.
void AppendU32(std::vector<uint8_t>& buffer, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    buffer.insert(buffer.end(), bytes, bytes + 4);
}

} // namespace

// --- DataFile ---------------------------------------------------------------------------------------------------

std::string CanonicalGamePath(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The test is `<=` rather than `<` so that the text after the last separator is still taken as
    // a component.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string part(path.substr(start, end - start));
        // A ".." with nothing to climb out of, or following another kept "..", is kept:
        // "a/../../b" gives "..\b", and "../../x" keeps both.
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        // When end is path.size(), start moves one past the end, which ends the loop.
        start = end + 1;
    }
    std::string canonical;
    for (const std::string& part : parts) {
        if (!canonical.empty())
            canonical += '\\';
        canonical += part;
    }
    ToLower(canonical);
    return canonical;
}

std::optional<std::string> DataFileKey(const std::string& path)
{
    // As Load finds the file: the lower-cased path on disk first, then the packs in their order.
    std::string lowered = path;
    ToLower(lowered);
    // A disk file is named by its identity, not its path: a link to it, a path through a folder link and a hard
    // link each reach it by another path, and each would otherwise have it decoded and charged again.
    if (const auto disk = GetPathResolver().ResolveFile(lowered)) {
        const std::optional<FileIdentity> identity = IdentifyFile(*disk);
        if (!identity)
            return std::nullopt; // gone since it was matched: as missing as no file at all
        return "disk:" + std::to_string(identity->device) + ":" + std::to_string(identity->inode);
    }
    // Packs are tried in the same order LoadFromPacks uses, so the first pack whose index holds
    // the key names the entry.
    const std::string key = PackKey(lowered);
    for (const PackEntry& pack : GetPackIndex())
        if (pack.index.count(key))
            return "pack:" + pack.path + ":" + key;
    return std::nullopt;
}

DataFile::DataFile(const std::string& path, DataFileLimit limit, bool scrambled)
    : m_path(path), m_limit(limit), m_scrambled(scrambled)
{
    ToLower(m_path);
    // Gives a fresh object a one-byte zero buffer and an empty reader, so any read before Load
    // fails and yields zeros.
    Fill(0);
}

DataFile::~DataFile() = default;

HRESULT DataFile::LoadHead(size_t maxBytes)
{
    m_headBytes = maxBytes;
    const HRESULT result = Load();
    // Restored before the result is returned, so that a later Load reads the whole file again.
    m_headBytes = SIZE_MAX;
    return result;
}

HRESULT DataFile::Load()
{
    // Drops the last load's bytes and starts a fresh reader, which also clears its failure flag.
    Fill(0);
    m_fileLength = 0;

    const auto disk = GetPathResolver().Resolve(m_path);
    if (!disk)
        return LoadFromPacks();
    ReadOnlyFile file(*disk);
    // A missing disk file is not logged; like any file that does not open, it falls through to the
    // packs.
    if (!file.IsOpen() && !file.Missing())
        LogError("DataFile: cannot open %s: %s", disk->c_str(), std::strerror(file.Error()));
    if (file.IsOpen()) {
        const std::optional<FileStatus> status = file.Status();
        if (!status) {
            LogError("DataFile: cannot read the size of %s: %s", m_path.c_str(), std::strerror(file.Error()));
            return E_FAIL;
        }
        // A folder of that name is no file: the packs may still hold one.
        if (status->regular) {
            // The file's whole size is checked, even under LoadHead, before any buffer is
            // allocated.
            if (!WithinLimit(status->size))
                return E_FAIL;
            m_fileLength = status->size;
            // A 1000-byte file under LoadHead(64) reads 64 bytes, while GetFileLength reports
            // 1000.
            const auto size = std::min(static_cast<size_t>(status->size), m_headBytes);
            Fill(size);
            HRESULT result = S_OK;
            // A short read keeps what arrived and returns E_FAIL; such bytes are not unscrambled.
            if (file.ReadAt(m_buffer.data(), size, 0) != size) {
                LogError("DataFile: %s could not be read whole", m_path.c_str());
                result = E_FAIL;
            } else if (m_scrambled) {
                UnscrambleBytes(m_buffer.data(), size);
            }
            return result;
        }
    }
    return LoadFromPacks();
}

HRESULT DataFile::LoadFromPacks()
{
    const std::string key = PackKey(m_path);
    bool held = false;
    for (const PackEntry& pack : GetPackIndex()) {
        const auto found = pack.index.find(key);
        if (found == pack.index.end())
            continue;
        // Tells "no pack holds it" apart from "holding packs failed to open"; only the first case
        // is logged as not found, because each open failure was already logged.
        held = true;
        const ReadOnlyFile file(pack.diskPath);
        if (!file.IsOpen()) {
            // A lower-numbered pack that holds the path still serves it.
            LogError("DataFile: cannot open %s for %s: %s", pack.path.c_str(), m_path.c_str(),
                     std::strerror(file.Error()));
            continue;
        }
        if (!WithinLimit(found->second.size))
            return E_FAIL;
        m_fileLength = static_cast<int64_t>(found->second.size);
        const size_t size = std::min(static_cast<size_t>(found->second.size), m_headBytes);
        Fill(size);
        HRESULT result = S_OK;
        if (file.ReadAt(m_buffer.data(), size, found->second.offset) != size) {
            LogError("DataFile: %s could not be read whole from %s", m_path.c_str(), pack.path.c_str());
            result = E_FAIL;
        }
        // Packs always store their files scrambled, whatever the reader asked for.
        UnscrambleBytes(m_buffer.data(), size);
        return result;
    }
    if (!held)
        LogError("DataFile: cannot find %s", Excerpt(m_path).c_str());
    return E_FAIL;
}

bool DataFile::WithinLimit(int64_t size) const
{
    // One byte stays free for the terminating zero, and sizes are 32-bit throughout the engine.
    const int64_t limit = std::min<int64_t>(m_limit.bytes, INT32_MAX - 1);
    if (size <= limit)
        return true;
    LogError("DataFile: %s is %lld bytes, over the %lld bytes a file of its kind (%s) may hold; it is not read",
             m_path.c_str(), static_cast<long long>(size), static_cast<long long>(limit), m_limit.kind);
    return false;
}

void DataFile::Fill(size_t size)
{
    // Zero-filled, with one byte more than the reader covers, so GetData is always
    // zero-terminated.
    m_buffer.assign(size + 1, 0);
    m_in = BoundedReader(m_buffer.data(), size);
}

bool DataFile::Take(void* destination, size_t n)
{
    // Only the first overrun is logged. The position is taken before Take because a failing Take
    // moves it to the end.
    const bool failedBefore = m_in.Failed();
    const int32_t position = GetPosition();
    if (const uint8_t* bytes = m_in.Take(n)) {
        std::memcpy(destination, bytes, n);
        return true;
    }
    // The caller gets zeros rather than stale memory, which is what ReadInt and ReadFloat return
    // after a failure.
    std::memset(destination, 0, n);
    if (!failedBefore)
        LogError("DataFile: %s is short: %zu bytes asked at position %d of %d", m_path.c_str(), n, position,
                 GetLength());
    return false;
}

void DataFile::Read(void* destination, int32_t n)
{
    // A negative count fails the reader the way an overrun does, and is logged only if nothing
    // failed before.
    if (n < 0) {
        if (!m_in.Failed())
            LogError("DataFile: %s: a negative length %d was read", m_path.c_str(), n);
        m_in.Fail();
        return;
    }
    Take(destination, static_cast<size_t>(n));
}

int32_t DataFile::ReadInt()
{
    uint8_t b[4];
    Take(b, 4);
    // After a failed Take, b holds zeros, so the result is 0.
    return static_cast<int32_t>(BoundedReader::LoadU32(b));
}

float DataFile::ReadFloat()
{
    // Reinterprets the four bytes, the inverse of WriteFloat.
    return std::bit_cast<float>(ReadInt());
}

std::string DataFile::ReadString()
{
    const int32_t n = ReadInt();
    // The length is checked against the remaining bytes before Take, so a huge or negative length
    // fails without allocating: with 10 bytes left, n = 20 yields an empty string.
    if (n < 0 || static_cast<size_t>(n) > m_in.Remaining()) {
        if (!m_in.Failed())
            LogError("DataFile: %s: a string length of %d at position %d does not fit its %d bytes", m_path.c_str(),
                     n, GetPosition(), GetLength());
        m_in.Fail();
        return std::string();
    }
    const auto* start = reinterpret_cast<const char*>(m_in.Take(static_cast<size_t>(n)));
    // Stops at the first zero byte, but the position still moves past all n bytes: "ab\0c" with n
    // = 4 gives "ab".
    return std::string(start, strnlen(start, static_cast<size_t>(n)));
}

// --- DataFileWriter ---------------------------------------------------------------------------------------------

DataFileWriter::DataFileWriter(const std::string& path, bool scramble) : m_path(path), m_scramble(scramble) {}

DataFileWriter::~DataFileWriter() = default;

int DataFileWriter::Write(const void* bytes, int32_t n)
{
    // A zero or negative count appends nothing.
    if (n > 0) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        m_buffer.insert(m_buffer.end(), p, p + n);
    }
    return 0;
}

int DataFileWriter::WriteInt(int32_t value)
{
    AppendU32(m_buffer, static_cast<uint32_t>(value));
    return 0;
}

int DataFileWriter::WriteFloat(float value)
{
    AppendU32(m_buffer, std::bit_cast<uint32_t>(value));
    return 0;
}

int DataFileWriter::WriteString(const std::string& text)
{
    // Length first, then the bytes with no terminator: the layout ReadString expects.
    WriteInt(static_cast<int32_t>(text.size()));
    return Write(text.data(), static_cast<int32_t>(text.size()));
}

HRESULT DataFileWriter::Save()
{
    bool saved = false;
    if (m_scramble) {
        // A copy is scrambled so that m_buffer stays plain.
        std::vector<uint8_t> copy = m_buffer;
        ScrambleBytes(copy);
        saved = WriteGameFileAtomic(m_path, copy.data(), copy.size());
    } else {
        saved = WriteGameFileAtomic(m_path, m_buffer.data(), m_buffer.size());
    }
    return saved ? S_OK : E_FAIL;
}

// --- FileFinder -------------------------------------------------------------------------------------------------

FileFinder::FileFinder(const std::string& pattern) : m_pattern(pattern) {}

FileFinder::~FileFinder() = default;

HRESULT FileFinder::FindFirst()
{
    m_matches.clear();
    // The listing is taken once here; later changes on disk are not seen until FindFirst runs
    // again.
    for (FolderEntry& entry : ListFolder(m_pattern))
        m_matches.emplace_back(std::move(entry.name), entry.isFolder);
    m_next = 0;
    return FindNext() ? S_OK : E_FAIL;
}

bool FileFinder::FindNext()
{
    // Past the last match, the current name and folder flag keep the last entry's values.
    if (m_next >= m_matches.size())
        return false;
    m_name = m_matches[m_next].first;
    m_isFolder = m_matches[m_next].second;
    ++m_next;
    return true;
}
