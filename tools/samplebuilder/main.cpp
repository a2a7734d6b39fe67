// samplebuilder: assembles the sample game folder from the text sources in sample/.
//   samplebuilder SAMPLE GAME
// GAME/Data is refreshed from SAMPLE/Data at every build, and SAMPLE/packed.lua becomes the only file of the pack
// GAME/Data/game1.dat (as Data\Scripts\packed.lua). config.cfg and Actions.cfg are copied only when GAME has none:
// after the first run they belong to the player.

#include "Core/PackWriter.h"
#include "Platform/FileSystem/AtomicWrite.h"
#include "Render/TgaWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<uint8_t>> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Writes only what changed, so that an unchanged game folder keeps its files' times.
bool Refresh(const fs::path& target, const std::vector<uint8_t>& bytes)
{
    if (const auto old = ReadBytes(target); old && *old == bytes)
        return true;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error || !WriteFileAtomic(target, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "samplebuilder: cannot write %s\n", target.c_str());
        return false;
    }
    return true;
}

bool CopyFile(const fs::path& from, const fs::path& to)
{
    const auto bytes = ReadBytes(from);
    if (!bytes) {
        std::fprintf(stderr, "samplebuilder: cannot read %s\n", from.c_str());
        return false;
    }
    return Refresh(to, *bytes);
}

bool RefreshData(const fs::path& sample, const fs::path& game)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(sample / "Data", error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file() && !CopyFile(it->path(), game / "Data" / fs::relative(it->path(), sample / "Data")))
            return false;
    }
    if (error) {
        std::fprintf(stderr, "samplebuilder: cannot list %s: %s\n", (sample / "Data").c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

bool BuildPack(const fs::path& sample, const fs::path& game)
{
    const auto script = ReadBytes(sample / "packed.lua");
    if (!script) {
        std::fprintf(stderr, "samplebuilder: cannot read %s\n", (sample / "packed.lua").c_str());
        return false;
    }
    PackNode packed{"packed.lua", false, *script, {}};
    PackNode scripts{"Scripts", true, {}, {packed}};
    PackNode root{"Data", true, {}, {scripts}};
    std::vector<uint8_t> image;
    std::string reason;
    if (!BuildPackImage(root, image, reason)) {
        std::fprintf(stderr, "samplebuilder: cannot build game1.dat: %s\n", reason.c_str());
        return false;
    }
    return Refresh(game / "Data" / "game1.dat", image);
}

// Pictures are drawn here rather than kept in the repository, which holds no binary files.
bool DrawTextures(const fs::path& game)
{
    return Refresh(game / "Data" / "Textures" / "error.tga", MakeErrorTexture());
}

bool CopyIfAbsent(const fs::path& sample, const fs::path& game, const char* name)
{
    std::error_code error;
    if (fs::exists(game / name, error))
        return true;
    return CopyFile(sample / name, game / name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: samplebuilder SAMPLE GAME\n", stderr);
        return 2;
    }
    const fs::path sample = argv[1];
    const fs::path game = argv[2];
    const bool built = RefreshData(sample, game) && BuildPack(sample, game) && DrawTextures(game) &&
                       CopyIfAbsent(sample, game, "config.cfg") && CopyIfAbsent(sample, game, "Actions.cfg");
    return built ? 0 : 1;
}
