/*
 * Indexes the numbered pack archives of the data folder. LoadPackArchives keeps each file name
 * that PackNumberFromName accepts and hands it to ReadPackArchive. ReadPackArchive checks the
 * header against the file's real size, unscrambles the directory and lets DirectoryParser walk it
 * depth-first into the entry's map from lower-cased path to absolute data position. Every pack
 * found is kept in one list, a rejected one with an empty index, sorted highest number first.
 */
#include "Core/PackArchive.h"

#include "Core/BoundedReader.h"
#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/Scrambler.h"
#include "Core/StringUtil.h"
#include "Core/TextNumbers.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/FileSystem/ReadOnlyFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A function-local static, so the list exists from its first use.
std::vector<PackEntry>& Packs()
{
    static std::vector<PackEntry> packs;
    return packs;
}

/// Keys are never longer than this; a longer one marks a damaged directory (and bounds the index's memory).
constexpr size_t kMaxKeyLength = 1024;
/// The smallest node: name length, offset, size and count with an empty name.
constexpr size_t kMinNodeSize = 16;
/// Skipped entries are named up to this many times per pack, then only counted.
constexpr size_t kSkipsNamed = 8;

/// Walks an unscrambled directory, trusting none of its lengths or counts.
class DirectoryParser {
public:
    // Keeps references to the caller's name, entry and report, which must outlive the parser.
    DirectoryParser(const std::vector<uint8_t>& directory, int64_t dataBase, int64_t fileSize, const std::string& pack,
                    PackEntry& entry, PackReadReport& report)
        : m_in(directory.data(), directory.size()), m_dataBase(dataBase), m_fileSize(fileSize), m_pack(pack),
          m_entry(entry), m_report(report)
    {
    }

    // Reads one node and, for a folder, its children recursively; the first malformed field sets
    // report.error and returns false, which ends the whole walk. Keys join names with '\', the
    // root's name included: a root "Data" holding folder "Cars" holding file "Car.X" gives the key
    // "data\cars\car.x".
    bool ParseNode(const std::string& prefix, int depth)
    {
        uint32_t length = 0;
        if (!U32(length))
            return false;
        const uint8_t* name = m_in.Take(length);
        if (!name)
            return Reject("a name length of " + std::to_string(length) + " runs past the directory");
        std::string path = prefix;
        path.append(reinterpret_cast<const char*>(name), length);
        uint32_t offsetBits = 0, size = 0, countBits = 0;
        if (!U32(offsetBits) || !U32(size) || !U32(countBits))
            return false;
        // The offset and count are read unsigned and reinterpreted as signed, so 0xFFFFFFFF, which
        // the writer stores for folders, becomes -1.
        const auto offset = static_cast<int32_t>(offsetBits);
        const auto count = static_cast<int32_t>(countBits);
        if (path.size() > kMaxKeyLength)
            return Reject("a path is longer than " + std::to_string(kMaxKeyLength) + " bytes");

        if (offset < 0) {
            if (depth > kPackMaxDepth)
                return Reject("folders are nested more than " + std::to_string(kPackMaxDepth) + " deep");
            path += '\\';
            // Each child takes at least kMinNodeSize bytes, so a count that the remaining bytes
            // cannot hold is rejected before the loop rather than deep in the recursion; a zero or
            // negative count gives an empty folder.
            if (count > 0 && !m_in.Fits(count, kMinNodeSize))
                return Reject("a folder's count of " + std::to_string(count) + " runs past the directory");
            for (int32_t i = 0; i < count; ++i)
                if (!ParseNode(path, depth + 1))
                    return false;
            return true;
        }

        ToLower(path);
        const int64_t start = m_dataBase + offset;
        // Offset is non-negative here, so start is at least the data base; an entry whose end
        // passes the file size, or whose size exceeds INT32_MAX, is skipped rather than rejected,
        // and the rest of the pack stays usable.
        if (start + static_cast<int64_t>(size) > m_fileSize || size > static_cast<uint32_t>(INT32_MAX)) {
            if (m_report.skipped++ < kSkipsNamed)
                LogError("Pack %s: entry %s lies outside the file; skipped", m_pack.c_str(), Excerpt(path).c_str());
            return true;
        }
        // A duplicate key replaces the earlier entry, so the node read last wins.
        m_entry.index[std::move(path)] = PackFileRef{start, size};
        return true;
    }

private:
    bool U32(uint32_t& value)
    {
        const uint8_t* bytes = m_in.Take(4);
        if (!bytes)
            return Reject("the directory ends inside a node");
        value = BoundedReader::LoadU32(bytes);
        return true;
    }

    bool Reject(std::string why)
    {
        m_report.error = std::move(why);
        return false;
    }

    BoundedReader m_in;
    int64_t m_dataBase;
    int64_t m_fileSize;
    const std::string& m_pack;
    PackEntry& m_entry;
    PackReadReport& m_report;
};

// Clears the index again because the parser may have added keys before failing, so a rejected pack
// never keeps a partial index.
PackReadReport Rejected(const std::string& name, PackEntry& entry, std::string why)
{
    entry.index.clear();
    LogError("Pack %s rejected: %s", name.c_str(), why.c_str());
    PackReadReport report;
    report.error = std::move(why);
    return report;
}

} // namespace

PackReadReport ReadPackArchive(const std::filesystem::path& diskPath, const std::string& name, PackEntry& entry)
{
    // The disk path is set even when the pack is rejected later, so the kept entry still shows
    // which file failed.
    entry.index.clear();
    entry.diskPath = diskPath;

    ReadOnlyFile file(diskPath);
    if (!file.IsOpen())
        return Rejected(name, entry, std::string("cannot open it: ") + std::strerror(file.Error()));
    const std::optional<FileStatus> status = file.Status();
    if (!status)
        return Rejected(name, entry, std::string("cannot read its size: ") + std::strerror(file.Error()));
    if (!status->regular)
        return Rejected(name, entry, "it is not a regular file");
    const int64_t fileSize = status->size;

    uint8_t header[8];
    if (fileSize < 8 || file.ReadAt(header, 8, 0) != 8)
        return Rejected(name, entry, "the header is short");
    if (BoundedReader::LoadU32(header) != kPackMagic)
        return Rejected(name, entry, "wrong magic");
    const uint32_t directorySize = BoundedReader::LoadU32(header + 4);
    // Checked before anything is allocated, so a forged size cannot ask for more memory than the file holds.
    if (8 + static_cast<int64_t>(directorySize) > fileSize)
        return Rejected(name, entry, "the directory size " + std::to_string(directorySize) + " runs past the end");
    if (directorySize > kPackDirectoryLimit.bytes)
        return Rejected(name, entry, "its directory is " + std::to_string(directorySize) + " bytes, over the " +
                                         std::to_string(kPackDirectoryLimit.bytes) + " bytes a " +
                                         kPackDirectoryLimit.kind + " may hold");

    std::vector<uint8_t> directory(directorySize);
    if (file.ReadAt(directory.data(), directory.size(), 8) != directory.size())
        return Rejected(name, entry, "the directory cannot be read");
    UnscrambleBytes(directory);

    PackReadReport report;
    DirectoryParser parser(directory, 8 + static_cast<int64_t>(directorySize), fileSize, name, entry, report);
    // The root is read at depth 1, the depth ReadPackTree gives the writer's root, so both cap
    // nesting alike.
    if (!parser.ParseNode(std::string(), 1))
        return Rejected(name, entry, report.error);
    if (report.skipped > kSkipsNamed)
        LogError("Pack %s: %zu entries lie outside the file and were skipped", name.c_str(), report.skipped);
    report.accepted = true;
    return report;
}

std::optional<int32_t> PackNumberFromName(std::string_view name)
{
    // Only exactly these lower-case letters mark a pack: GAME3.DAT is some other file.
    if (name.size() < 4 || name.substr(0, 4) != "game" || name.size() < 3 || name.substr(name.size() - 3) != "dat")
        return std::nullopt;
    // A name like "gamedat", with no room between "game" and the last four characters, is pack 0;
    // "game12.dat" passes "12", the text between the four-letter prefix and the last four
    // characters.
    if (name.size() < 8)
        return 0;
    // Read like the C library's text-to-integer conversion: blanks, a sign, digits, stop at anything else.
    return TextToInt(name.substr(4, name.size() - 8));
}

HRESULT LoadPackArchives()
{
    ClearPackArchives();
    FileFinder finder("data\\*.*");
    // A data folder that cannot be listed leaves no packs and is not an error.
    if (Failed(finder.FindFirst()))
        return S_OK;
    const auto dataFolder = GetPathResolver().Resolve("data");
    HRESULT result = S_OK;
    do {
        if (finder.IsFolder())
            continue;
        const auto number = PackNumberFromName(finder.GetName());
        if (!number)
            continue;
        PackEntry entry;
        entry.number = *number;
        entry.path = "Data\\" + finder.GetName();
        // A pack whose folder cannot be resolved, or that is rejected, is still stored with an
        // empty index and only marks the result as failed.
        if (!dataFolder || !ReadPackArchive(*dataFolder / finder.GetName(), entry.path, entry).accepted)
            result = E_FAIL;
        Packs().push_back(std::move(entry));
    } while (finder.FindNext());
    // stable_sort keeps the listing order among equal numbers; game1, game3, game2 become 3, 2, 1.
    std::stable_sort(Packs().begin(), Packs().end(),
                     [](const PackEntry& a, const PackEntry& b) { return a.number > b.number; });
    return result;
}

void ClearPackArchives()
{
    Packs().clear();
}

const std::vector<PackEntry>& GetPackIndex()
{
    return Packs();
}

std::string PackKey(std::string_view gamePath)
{
    std::string key(gamePath);
    ToLower(key);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}
