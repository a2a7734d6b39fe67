// The data readers that a level load runs through: morph animations and keyframe files (binary, read through the
// bounded reader), the settings file (text numbers) and a pack's directory. Each sits beside a reference run on the
// same bytes (loading the file whole, or copying its bytes), so the figure to watch is the ratio between the two.

#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Core/PackArchive.h"
#include "Core/PackWriter.h"
#include "Core/Scrambler.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/Animation.h"
#include "Scene/PartAnimation.h"
#include "scenewriters/AnimationWriters.h"
#include "scenewriters/SceneWriters.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A game folder in the temporary folder with one file of each kind.
class ReaderFolder {
public:
    ReaderFolder()
    {
        // mkdtemp replaces the trailing XXXXXX of the buffer in place and returns null on failure,
        // so the folder name is read back from pattern only after success; a benchmark run without
        // its folder would measure nothing, hence the abort.
        std::string pattern = (fs::temp_directory_path() / "vortaxa-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;

        // 8 frames of 2,000 vertices.
        scenewriters::Mesh base;
        // Vertices lie on a 50-wide grid: vertex 123 sits at x 23, y 2, all at z 1.
        for (int i = 0; i < 2000; ++i)
            base.vertices.push_back(scenewriters::VertexBuilder().Position(float(i % 50), float(i / 50), 1));
        // Each index triple takes three consecutive vertices; the loop stops at i 1998, since 1998
        // + 2 would step past vertex 1999, leaving 666 triangles.
        for (int i = 0; i + 2 < 2000; i += 3)
            base.indices.insert(base.indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        scenewriters::SaveFile(m_root / "Data/Meshes/bench.anm",
                               scenewriters::WriteMorphAnimation(scenewriters::MovingFrames(base, 8, {0, 0, 0.1f})).bytes);

        // 200 tracks of 50 keys.
        std::vector<scenewriters::KeyframeTrack> tracks;
        for (int t = 0; t < 200; ++t) {
            scenewriters::KeyframeTrack track{"part" + std::to_string(t), {}};
            for (int k = 0; k < 50; ++k)
                track.keys.push_back({0.1f, MatrixTranslation(float(k), float(t), 0)});
            tracks.push_back(std::move(track));
        }
        scenewriters::SaveFile(m_root / "Data/Animations/bench.kfa", scenewriters::WriteKeyframeFile(tracks).bytes);

        // Every setting 60 times over, in the forms a hand-edited file holds.
        std::string settings;
        // Each pass adds seven lines, 420 in all, with CRLF endings; only screenWidth changes per
        // pass (640 to 699), so the same keys are read again and again as in a file edited by
        // hand.
        for (int i = 0; i < 60; ++i) {
            settings += "screenWidth = " + std::to_string(640 + i) + "\r\nsoundVolume = 0.25\r\nplane=1.5e-1\r\n";
            settings += "+bloom\r\ntexlod = -1\r\nfriction = 0.2\r\nmyOwnKey = some text\r\n";
        }
        scenewriters::SaveFile(m_root / "bench.cfg", settings);

        // A pack of 10,000 entries.
        PackNode data{"Data", true, {}, {}};
        // 100 folders of 100 files give the 10,000 entries that BM_PackDirectoryRead checks for;
        // every file holds the same four bytes, so the image's size comes mostly from the
        // directory.
        for (int folder = 0; folder < 100; ++folder) {
            PackNode sub{"Folder" + std::to_string(folder), true, {}, {}};
            for (int file = 0; file < 100; ++file)
                sub.children.push_back({"Model" + std::to_string(file) + ".rdf", false, {1, 2, 3, 4}, {}});
            data.children.push_back(std::move(sub));
        }
        std::vector<uint8_t> image;
        std::string error;
        if (!BuildPackImage(data, image, error))
            std::abort();
        std::ofstream(m_root / "Data/game1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

        // The readers below take game-relative backslash paths such as "Data\\Meshes\\bench.anm",
        // which resolve against this root.
        GetPathResolver().SetRoot(m_root);
        ClearPackArchives();
    }
    ~ReaderFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(m_root, ignored);
    }
    const fs::path& Root() const { return m_root; }

private:
    fs::path m_root;
};

// Built on the first call and destroyed at program exit, so every benchmark shares one folder;
// each benchmark calls this before opening a file so the files exist by then.
ReaderFolder& Folder()
{
    static ReaderFolder folder;
    return folder;
}

/// The file loaded whole: what every reader below pays before it parses anything.
void LoadOnly(benchmark::State& state, const char* path)
{
    Folder();
    // The same size limit serves every file this reference loads.
    DataFile file(path, kMeshFileLimit);
    for (auto _ : state) {
        if (file.Load() != S_OK)
            state.SkipWithError("the file is missing");
        benchmark::DoNotOptimize(file.GetData());
    }
    // Bytes per second here is the baseline that the matching reader's figure is compared against.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.GetLength());
}

void BM_MorphAnimationRead(benchmark::State& state)
{
    Folder();
    DataFile file("Data\\Meshes\\bench.anm", kAnimationFileLimit);
    for (auto _ : state) {
        // Loading is taken out of the timing, so the figure covers building the animation from
        // bytes already in memory; the pause and resume calls add a small cost of their own to
        // each iteration.
        state.PauseTiming();
        file.Load();
        state.ResumeTiming();
        CPAnimation animation("bench");
        if (!animation.Load(file))
            state.SkipWithError("the animation did not load");
        benchmark::DoNotOptimize(animation.GetFrames().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.GetLength());
}
BENCHMARK(BM_MorphAnimationRead)->Unit(benchmark::kMicrosecond);

/// Reference: the same bytes copied once.
void BM_MorphAnimationCopyReference(benchmark::State& state)
{
    Folder();
    DataFile file("Data\\Meshes\\bench.anm", kAnimationFileLimit);
    file.Load();
    // The buffer is sized once from the loaded file, so the loop times only the copy.
    std::vector<uint8_t> copy(static_cast<size_t>(file.GetLength()));
    for (auto _ : state) {
        std::memcpy(copy.data(), file.GetData(), copy.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.GetLength());
}
BENCHMARK(BM_MorphAnimationCopyReference)->Unit(benchmark::kMicrosecond);

void BM_KeyframeFileRead(benchmark::State& state)
{
    Folder();
    for (auto _ : state) {
        // The whole file is opened and parsed each iteration; 200 tracks are expected, one per
        // track written by ReaderFolder.
        auto tracks = LoadPartAnimations("bench.kfa");
        if (tracks.size() != 200)
            state.SkipWithError("the tracks did not load");
        // Outside a load the caller owns the tracks: released first, then deleted.
        std::vector<CPPartAnimation*> owned;
        for (const auto& [name, track] : tracks)
            owned.push_back(track.Get());
        tracks.clear();
        for (CPPartAnimation* track : owned)
            delete track;
    }
}
BENCHMARK(BM_KeyframeFileRead)->Unit(benchmark::kMicrosecond);

void BM_KeyframeFileLoadReference(benchmark::State& state)
{
    LoadOnly(state, "Data\\Animations\\bench.kfa");
}
BENCHMARK(BM_KeyframeFileLoadReference)->Unit(benchmark::kMicrosecond);

void BM_ConfigFileRead(benchmark::State& state)
{
    Folder();
    // One registry is reused, so from the second iteration on every key read is already present.
    ConfigRegistry registry;
    for (auto _ : state) {
        if (!registry.ReadFile("bench.cfg"))
            state.SkipWithError("the settings file did not load");
    }
}
BENCHMARK(BM_ConfigFileRead)->Unit(benchmark::kMicrosecond);

void BM_ConfigFileLoadReference(benchmark::State& state)
{
    LoadOnly(state, "bench.cfg");
}
BENCHMARK(BM_ConfigFileLoadReference)->Unit(benchmark::kMicrosecond);

void BM_PackDirectoryRead(benchmark::State& state)
{
    // The pack is opened by its real path on disk, while its game-relative name is passed beside
    // it.
    const fs::path pack = Folder().Root() / "Data/game1.dat";
    for (auto _ : state) {
        PackEntry entry;
        // A pack that is accepted but holds the wrong entry count is treated as refused too, since
        // the count shows whether the whole directory was read.
        if (!ReadPackArchive(pack, "Data\\game1.dat", entry).accepted || entry.index.size() != 10000)
            state.SkipWithError("the pack was refused");
        benchmark::DoNotOptimize(entry.index.size());
    }
}
BENCHMARK(BM_PackDirectoryRead)->Unit(benchmark::kMicrosecond);

/// Reference: the pack's bytes loaded and unscrambled, without the directory's index.
void BM_PackDirectoryUnscrambleReference(benchmark::State& state)
{
    const fs::path pack = Folder().Root() / "Data/game1.dat";
    // Sized once from the file on disk; each iteration opens the file again and reads all of it
    // before unscrambling.
    std::vector<uint8_t> bytes(fs::file_size(pack));
    for (auto _ : state) {
        std::ifstream(pack, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        UnscrambleBytes(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_PackDirectoryUnscrambleReference)->Unit(benchmark::kMicrosecond);

} // namespace
