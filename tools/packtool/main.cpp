// packtool: builds the game's pack archives from a folder and lists what the engine would index in one.
//   packtool create OUT FOLDER   the root node is named like FOLDER; children in byte order, files back to back
//   packtool list PACK           "key size" per entry, sorted by key, indexed by the engine's own reader

#include "Core/PackArchive.h"
#include "Core/PackWriter.h"
#include "Platform/FileSystem/AtomicWrite.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

int Usage()
{
    std::fputs("usage: packtool create OUT FOLDER\n       packtool list PACK\n", stderr);
    return 2;
}

int Create(const char* out, const char* folder)
{
    PackNode root;
    std::vector<uint8_t> image;
    std::string error;
    if (!ReadPackTree(folder, root, error) || !BuildPackImage(root, image, error)) {
        std::fprintf(stderr, "packtool: cannot pack %s: %s\n", folder, error.c_str());
        return 1;
    }
    if (!WriteFileAtomic(out, image.data(), image.size())) {
        std::fprintf(stderr, "packtool: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int List(const char* pack)
{
    PackEntry entry;
    const PackReadReport report = ReadPackArchive(pack, pack, entry);
    if (!report.accepted) {
        std::fprintf(stderr, "packtool: %s rejected: %s\n", pack, report.error.c_str());
        return 1;
    }
    if (report.skipped > 0)
        std::fprintf(stderr, "packtool: warning: %s: %zu entries lie outside the file and were skipped\n", pack,
                     report.skipped);
    std::vector<std::pair<std::string, uint32_t>> rows;
    rows.reserve(entry.index.size());
    for (const auto& [key, ref] : entry.index)
        rows.emplace_back(key, ref.size);
    std::sort(rows.begin(), rows.end());
    for (const auto& [key, size] : rows)
        std::printf("%s %u\n", key.c_str(), size);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "create" && argc == 4)
        return Create(argv[2], argv[3]);
    if (command == "list" && argc == 3)
        return List(argv[2]);
    return Usage();
}
