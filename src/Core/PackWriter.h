#pragma once
// Builds pack archives (see PackArchive.h for the layout): used by packtool and by tests that need packs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// One node of a pack's directory tree as it is to be written.
struct PackNode {
    std::string name;
    bool isFolder = false;
    std::vector<uint8_t> data;        ///< a file's bytes, unscrambled
    std::vector<PackNode> children;   ///< a folder's nodes, written in this order
};

/// The bytes of a pack holding this tree; files are stored back to back in directory order.
/// False with a reason when the tree does not fit the format's 32-bit fields.
bool BuildPackImage(const PackNode& root, std::vector<uint8_t>& image, std::string& error);

/// Reads a folder into a tree whose root is named like the folder, children in byte order of their names.
bool ReadPackTree(const std::filesystem::path& folder, PackNode& root, std::string& error);
