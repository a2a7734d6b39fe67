// Particles and the sky, each beside a copy of the same bytes it writes: a full race's effects (10,000 particles
// over 4 types, one with an atlas, one with colour keys) move and fill in 1 ms or less; 2,000 skid marks age and
// fill in 60 us or less; the sky dome (64 segments, 2 bodies) renders on the in-memory device in 80 us or less.

#include "Core/Random.h"
#include "Core/Timer.h"
#include "DynamicSky/SkyScape.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/RenderDevice.h"
#include "Scene/ParticleBatchObject.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Scene/SpotBatchObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Types are assigned by i % 4, so the 10,000 particles split into 2,500 per type; the buffers
// below hold 4 vertices and 6 indices for each particle.
constexpr int kParticles = 10000;
constexpr int kSpots = 2000;

/// Four types of 2,500 long-lived particles each: plain, faded, atlas-cut and colour-keyed.
struct ParticleScene {
    // The four batches are registered here under the same names that each spawn gives as its
    // typeName.
    CPParticlesManager manager;
    ParticleBatchObject types[4];
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;

    ParticleScene()
    {
        // 4 columns by 2 rows make 8 cells, each 0.25 wide and 0.5 high; the loop puts cell c at u
        // = 0.25 * (c % 4), v = 0.5 * (c / 4), so cell 5 sits at (0.25, 0.5).
        ParticleBatchObject& atlas = types[2];
        atlas.m_atlas = true;
        atlas.m_columns = 4;
        atlas.m_rows = 2;
        atlas.m_frames = 2;
        atlas.m_cellCount = 8;
        atlas.m_cellWidth = 0.25f;
        atlas.m_cellHeight = 0.5f;
        for (int c = 0; c < 8; ++c) {
            atlas.m_cellU.push_back(0.25f * static_cast<float>(c % 4));
            atlas.m_cellV.push_back(0.5f * static_cast<float>(c / 4));
        }
        types[3].m_useKeys = true;
        types[3].m_colourKeys = {{1, 1, 0.8f, 0.3f, 0.3f}, {0.6f, 1, 0.3f, 0, 0.8f}, {0, 0.2f, 0.2f, 0.2f, 1.2f}};
        const char* names[4] = {"plain", "faded", "atlas", "keyed"};
        for (int t = 0; t < 4; ++t)
            manager.SetBatch(names[t], &types[t]);
        // A fixed seed gives every run the same positions and velocities, so timings compare
        // across runs.
        RandomSeed(1);
        for (int i = 0; i < kParticles; ++i) {
            ParticleSpawn spawn;
            spawn.typeName = names[i % 4];
            spawn.position = {RandomFraction() * 100, RandomFraction() * 100, RandomFraction() * 10};
            spawn.velocity = {RandomFraction() - 0.5f, RandomFraction() - 0.5f, RandomFraction()};
            spawn.acceleration = {0, 0, -9.8f};
            spawn.size = 0.3f;
            spawn.growth = 0.1f;
            // The long life keeps the particles alive while the benchmark runs, so each pass works
            // on all 10,000.
            spawn.life = 1e6f;
            // Only i % 4 == 1, the "faded" type, fades.
            spawn.fade = i % 4 == 1;
            manager.AddParticle(spawn);
        }
        // 40,000 vertices and 60,000 indices; the largest vertex number, 39,999, still fits a
        // uint16_t index.
        vertices.resize(kParticles * 4);
        indices.resize(kParticles * 6);
    }
    // The body runs before any member is destroyed, and types is destroyed before manager, which
    // was handed pointers into it, so the manager is emptied while those batches still exist.
    ~ParticleScene() { manager.ClearAll(); }
};

void BM_ParticlesUpdateAndFill(benchmark::State& state)
{
    ParticleScene scene;
    // A fixed step of one 60 Hz frame makes each Update advance the same amount.
    g_frameTime = 1.0f / 60;
    for (auto _ : state) {
        scene.manager.Update();
        MeshVertex* v = scene.vertices.data();
        uint16_t* i = scene.indices.data();
        // The batches fill back to back: v and i move on by each batch's counts, so with all four
        // active at 2,500 each, every batch takes 10,000 vertices and 15,000 indices after the one
        // before.
        for (const auto& batch : scene.manager.ActiveBatches()) {
            batch->FillBuffers(v, i, 0, 0);
            v += batch->GetVertexCount();
            i += batch->GetIndexCount();
        }
        benchmark::DoNotOptimize(scene.vertices.data());
    }
    // Only vertex bytes are counted, as in the reference copy, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * kParticles * 4 * static_cast<int64_t>(sizeof(MeshVertex)));
}
BENCHMARK(BM_ParticlesUpdateAndFill)->Unit(benchmark::kMicrosecond);

/// The reference: copying the vertex and index bytes the fill writes.
void BM_ParticlesReferenceCopy(benchmark::State& state)
{
    // The argument is the particle count: kParticles for the full effects and kSpots for the skid
    // marks.
    const int count = static_cast<int>(state.range(0));
    std::vector<MeshVertex> from(static_cast<size_t>(count) * 4), to(from.size());
    std::vector<uint16_t> fromIndices(static_cast<size_t>(count) * 6), toIndices(fromIndices.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(MeshVertex));
        std::memcpy(toIndices.data(), fromIndices.data(), toIndices.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::DoNotOptimize(toIndices.data());
    }
    state.SetBytesProcessed(state.iterations() * count * 4 * static_cast<int64_t>(sizeof(MeshVertex)));
}
BENCHMARK(BM_ParticlesReferenceCopy)->Arg(kParticles)->Arg(kSpots)->Unit(benchmark::kMicrosecond);

void BM_SpotsUpdateAndFill(benchmark::State& state)
{
    SpotBatchObject spots;
    RandomSeed(2);
    // Spots are spread over an 18 by 18 square centred on the origin; the z of the velocity falls
    // in [0, 6.28).
    for (int i = 0; i < kSpots; ++i) {
        Particle spot;
        spot.position = {RandomFraction() * 18 - 9, RandomFraction() * 18 - 9, 0};
        spot.velocity = {0, 0, RandomFraction() * 6.28f};
        spot.size = 0.4f;
        spot.life = 1e6f;
        spot.fade = true;
        spots.PushParticle(std::move(spot));
    }
    // 2,000 spots take 8,000 vertices and 12,000 indices.
    std::vector<MeshVertex> vertices(kSpots * 4);
    std::vector<uint16_t> indices(kSpots * 6);
    g_frameTime = 1.0f / 60;
    for (auto _ : state) {
        spots.UpdateParticles();
        spots.FillBuffers(vertices.data(), indices.data(), 0, 0);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetBytesProcessed(state.iterations() * kSpots * 4 * static_cast<int64_t>(sizeof(MeshVertex)));
}
BENCHMARK(BM_SpotsUpdateAndFill)->Unit(benchmark::kMicrosecond);

/// A game folder with a sky of 64 segments, 3 keys, 2 states and 2 bodies, and a fixed-function effect.
class SkyFolder {
public:
    SkyFolder()
    {
        // /dev/shm, where present, keeps the folder in memory; mkdtemp replaces XXXXXX in place
        // with a unique name.
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "vortaxa-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        fs::create_directories(m_root / "Data" / "Clouds");
        fs::create_directories(m_root / "Data" / "Effects");
        std::ofstream(m_root / "Data" / "Effects" / "sky.fx")
            << "fx 1\nparam texture tex0\ntechnique t\n  pass p\n    fixed\n";
        std::string sky = "t 4\ns 0\nr 500\nh 0.6\nn 64\nc 0 0 0\nt none.tga\ne Data\\Effects\\sky.fx\nk 3\ns 2\nb 2\n"
                          "b1 Data\\Effects\\sky.fx\nb2 Data\\Effects\\sky.fx\nm 0\nw none.txt\n";
        // The same state block is appended twice; the loop variable only counts the copies.
        for (int state = 0; state < 2; ++state) {
            sky += "d 100\na 255\nr 10\nch 3\nk 200 220 250\nk 100 140 220\nk 40 80 190\n";
            sky += "sun 255 240 210\namb 90 90 100\ns2 0 0 0\ns1 0 0 0\nfog 170 190 210\nf 0\nf 0\nf 0\nb 0\n";
            sky += "p 40\ne 0\ns 1\nt 0\np 220\ne 1\ns 1\nt 0\n";
        }
        // Two body blocks follow the states, and BM_SkyRender checks that exactly 2 bodies load.
        sky += "axis 0 1 0.3\nh 40\no 400\nb 0\nt 0\naxis 0 1 -0.2\nh 25\no 400\nb 30\nt 0\n";
        std::ofstream(m_root / "Data" / "Clouds" / "skyscape0.txt") << sky;
    }
    ~SkyFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    const fs::path& Root() const { return m_root; }

private:
    fs::path m_root;
};

void BM_SkyRender(benchmark::State& state)
{
    SkyFolder folder;
    GetPathResolver().SetRoot(folder.Root());
    NullDevice* device = NullDevice::Create();
    // With logging off, the timed render calls write no log output.
    device->SetLogging(false);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 64;
    p.Windowed = 1;
    GfxDevice* opened = nullptr;
    // The device is opened at 64 by 64, the returned interface is released at once, and the
    // NullDevice itself is then installed for the renderer and for the sky.
    device->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &opened);
    opened->Release();
    SetRenderDevice(device);
    SkyDevice::Set(device);
    {
        SkyScape sky;
        sky.Load("skyscape0.txt");
        // After SkipWithError the library runs no iterations of the loop below.
        if (!sky.Loaded() || sky.Bodies().size() != 2)
            state.SkipWithError("the sky did not load");
        for (auto _ : state)
            sky.Render(1.0f / 60);
        // The rate is the dome's source vertex bytes per render, the same unit as the reference
        // copy.
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sky.SourceVertices().size() *
                                                                           sizeof(MeshVertex)));
    }
    // Both installs are cleared before the device is released, so neither keeps a pointer to it.
    SkyDevice::Set(nullptr);
    SetRenderDevice(nullptr);
    device->Release();
}
BENCHMARK(BM_SkyRender)->Unit(benchmark::kMicrosecond);

/// The reference: copying the dome's vertex bytes once (the render copies and uploads them).
void BM_SkyReferenceCopy(benchmark::State& state)
{
    std::vector<MeshVertex> from(1105), to(1105);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(MeshVertex));
        benchmark::DoNotOptimize(to.data());
    }
    // Counted in the same vertex bytes as BM_SkyRender so the two rates compare.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(to.size() * sizeof(MeshVertex)));
}
BENCHMARK(BM_SkyReferenceCopy)->Unit(benchmark::kMicrosecond);

} // namespace
