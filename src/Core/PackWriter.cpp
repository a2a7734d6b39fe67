/*
 * Turns a folder on disk into a pack image in the layout that PackArchive.cpp reads. ReadPackTree
 * loads the folder into a PackNode tree with children sorted by name. BuildPackImage then has
 * WriteNode emit the directory depth-first while appending each file's scrambled bytes to a
 * separate data area; the image is the header, the scrambled directory and that data area. Offsets
 * in the directory are positions within the data area, which is why the reader adds 8 plus the
 * directory size.
 */
#include "Core/PackWriter.h"

#include "Core/PackArchive.h"
#include "Core/Scrambler.h"
#include "Platform/FileSystem/ReadOnlyFile.h"

#include <algorithm>
#include <climits>

namespace {

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Little-endian, lowest byte first, whatever the host's byte order.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

/// Writes one node depth-first and appends a file's bytes to the data area, whose size becomes its offset.
bool WriteNode(const PackNode& node, std::vector<uint8_t>& directory, std::vector<uint8_t>& data, std::string& error)
{
    if (node.name.size() > UINT32_MAX) {
        error = "a name is too long";
        return false;
    }
    AppendU32(directory, static_cast<uint32_t>(node.name.size()));
    directory.insert(directory.end(), node.name.begin(), node.name.end());
    if (node.isFolder) {
        if (node.children.size() > static_cast<size_t>(INT32_MAX)) {
            error = "folder " + node.name + " has too many entries";
            return false;
        }
        // A folder is marked by offset -1 (0xFFFFFFFF) and size 0, which the reader takes as its
        // folder case.
        AppendU32(directory, static_cast<uint32_t>(-1));
        AppendU32(directory, 0);
        AppendU32(directory, static_cast<uint32_t>(node.children.size()));
        for (const PackNode& child : node.children)
            if (!WriteNode(child, directory, data, error))
                return false;
        return true;
    }
    // Offsets are signed 32-bit: the data area cannot pass 2 GiB.
    if (data.size() + node.data.size() > static_cast<size_t>(INT32_MAX)) {
        error = "the files add up to more than a pack can hold";
        return false;
    }
    // The data area's current size is this file's offset: files of 10 and 5 bytes get offsets 0
    // and 10.
    AppendU32(directory, static_cast<uint32_t>(data.size()));
    AppendU32(directory, static_cast<uint32_t>(node.data.size()));
    AppendU32(directory, 0);
    const size_t start = data.size();
    data.insert(data.end(), node.data.begin(), node.data.end());
    // Each file is scrambled on its own, from key position 0, so that it can be read without its neighbours.
    ScrambleBytes(data.data() + start, node.data.size());
    return true;
}

bool ReadFolder(const std::filesystem::path& folder, PackNode& node, int depth, std::string& error)
{
    // Also stops a folder that links back into itself.
    if (depth > kPackMaxDepth) {
        error = folder.string() + ": folders are nested more than " + std::to_string(kPackMaxDepth) + " deep";
        return false;
    }
    std::error_code code;
    std::vector<std::filesystem::directory_entry> entries;
    // Errors while stepping stop the loop and are reported below rather than thrown.
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        entries.push_back(*it);
    if (code) {
        error = folder.string() + ": " + code.message();
        return false;
    }
    // Sorting by name makes the pack's order, and so its bytes, independent of the order in which
    // the file system lists entries.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    for (const auto& entry : entries) {
        PackNode child;
        child.name = entry.path().filename().string();
        std::error_code typeCode;
        // is_directory follows links, so a linked folder is packed as a folder; a failed type
        // check falls through to the skip branch.
        if (entry.is_directory(typeCode)) {
            child.isFolder = true;
            if (!ReadFolder(entry.path(), child, depth + 1, error))
                return false;
        } else if (entry.is_regular_file(typeCode)) {
            // A file the data area could never hold is refused before it is read.
            auto bytes = ReadRegularFile(entry.path(), INT32_MAX);
            if (!bytes) {
                error = entry.path().string() + ": cannot be read, or is larger than a pack can hold";
                return false;
            }
            child.data = std::move(*bytes);
        } else {
            continue; // sockets, pipes and dangling links hold no game data
        }
        node.children.push_back(std::move(child));
    }
    return true;
}

} // namespace

bool BuildPackImage(const PackNode& root, std::vector<uint8_t>& image, std::string& error)
{
    std::vector<uint8_t> directory, data;
    if (!WriteNode(root, directory, data, error))
        return false;
    if (directory.size() > UINT32_MAX) {
        error = "the directory is too large";
        return false;
    }
    // The directory is scrambled as one buffer from key position 0, matching the reader's single
    // UnscrambleBytes over it; file data was already scrambled file by file.
    ScrambleBytes(directory);
    image.clear();
    image.reserve(8 + directory.size() + data.size());
    AppendU32(image, kPackMagic);
    AppendU32(image, static_cast<uint32_t>(directory.size()));
    image.insert(image.end(), directory.begin(), directory.end());
    image.insert(image.end(), data.begin(), data.end());
    return true;
}

bool ReadPackTree(const std::filesystem::path& folder, PackNode& root, std::string& error)
{
    std::error_code code;
    if (!std::filesystem::is_directory(folder, code)) {
        error = folder.string() + ": not a folder";
        return false;
    }
    // "Data/" and "Data" both name the root "Data".
    std::filesystem::path normal = std::filesystem::absolute(folder, code).lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    // The root is reset first, so nothing from an earlier tree is mixed in; ReadFolder still gets
    // the folder as given, and only the root's name comes from the normalised path.
    root = PackNode();
    root.name = normal.filename().string();
    root.isFolder = true;
    return ReadFolder(folder, root, 1, error);
}
