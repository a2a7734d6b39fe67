// Hot paths of file access: every open resolves a path, level loads look up thousands of pack entries, and every
// byte that comes out of a pack is unscrambled.

#include "Core/PackArchive.h"
#include "Core/PackWriter.h"
#include "Core/Scrambler.h"
#include "Platform/FileSystem/PathResolver.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// 100 folders of 100 files each.
constexpr int kPackEntries = 10000;

/// A game folder in the temporary folder: a pack of 10,000 entries and a few crowded disk folders.
class GameFolder {
public:
    GameFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vortaxa-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;

        // The pack tree is Data/FolderN/ModelM.rdf, each entry holding four bytes.
        PackNode data{"Data", true, {}, {}};
        for (int folder = 0; folder < 100; ++folder) {
            PackNode sub{"Folder" + std::to_string(folder), true, {}, {}};
            for (int file = 0; file < kPackEntries / 100; ++file)
                sub.children.push_back({"Model" + std::to_string(file) + ".rdf", false, {1, 2, 3, 4}, {}});
            data.children.push_back(std::move(sub));
        }
        std::vector<uint8_t> image;
        std::string error;
        if (!BuildPackImage(data, image, error))
            std::abort();
        fs::create_directories(m_root / "Data/Meshes/Cars");
        // The pack is written as Data/game1.dat beside 200 empty disk files, 100 in Data/Meshes
        // and 100 in Data/Meshes/Cars.
        std::ofstream(m_root / "Data/game1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        for (int i = 0; i < 100; ++i) {
            std::ofstream(m_root / ("Data/Meshes/mesh" + std::to_string(i) + ".p3d"));
            std::ofstream(m_root / ("Data/Meshes/Cars/car" + std::to_string(i) + ".rdf"));
        }

        GetPathResolver().SetRoot(m_root);
        // The folder is built only if the first pack's index holds exactly 10,000 entries.
        if (LoadPackArchives() != S_OK || GetPackIndex().empty() || GetPackIndex()[0].index.size() != kPackEntries)
            std::abort();
    }
    ~GameFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

private:
    fs::path m_root;
};

GameFolder& Game()
{
    // The folder is built on the first call, shared by every benchmark, and removed at program
    // exit.
    static GameFolder game;
    return game;
}

void BM_PackLookup(benchmark::State& state)
{
    Game();
    // Paths as the engine writes them, in mixed case, cycling through the whole index.
    std::vector<std::string> paths;
    // Taking every 7th entry gives 1429 paths: i = 707 gives Data\Folder7\Model7.RDF. Each one
    // exists in the pack.
    for (int i = 0; i < kPackEntries; i += 7)
        paths.push_back("Data\\Folder" + std::to_string(i % 100) + "\\Model" + std::to_string(i / 100) + ".RDF");
    size_t next = 0;
    for (auto _ : state) {
        // The key is made inside the loop so its normalisation is timed. The first pack that holds
        // the key wins.
        const std::string key = PackKey(paths[next]);
        const PackFileRef* found = nullptr;
        for (const PackEntry& pack : GetPackIndex()) {
            const auto it = pack.index.find(key);
            if (it != pack.index.end()) {
                found = &it->second;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        next = next + 1 == paths.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_PackLookup);

void BM_ResolveCachedFourComponents(benchmark::State& state)
{
    Game();
    // The first resolve happens outside the loop, so the loop times repeated resolves of a path
    // already resolved once. The file exists as Data/Meshes/Cars/car42.rdf.
    if (!GetPathResolver().Resolve("DATA\\MESHES\\cars\\CAR42.RDF"))
        state.SkipWithError("fixture missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetPathResolver().Resolve("DATA\\MESHES\\cars\\CAR42.RDF"));
}
BENCHMARK(BM_ResolveCachedFourComponents);

void BM_Unscramble(benchmark::State& state)
{
    // The runs use 4 KiB and 1 MiB, unscrambled in place on every iteration.
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        UnscrambleBytes(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Unscramble)->Arg(4 << 10)->Arg(1 << 20);

} // namespace
