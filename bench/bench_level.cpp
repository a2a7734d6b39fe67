// The race path's hot paths: sampling a path into nodes when a level loads (target: 1,000 nodes under 0.5 ms) and
// the nearest-node search that every car runs every frame (target: one node on from the last result under 200 ns).
// Each has a reference beside it: copying the nodes' bytes, and one bare atan2 and sqrt.

#include "Level/Spline.h"
#include "levelwriter/LevelWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

/// A stadium whose sampling makes about 1,000 nodes (10,500 units round).
SplineRecord ThousandNodePath()
{
    const auto stadium = levelwriter::Stadium("c_path", 3000, 1000);
    SplineRecord record{stadium.name, stadium.closed, {}};
    for (const auto& g : stadium.segments)
        record.segments.push_back({g.p0, g.c1, g.c2, g.p3});
    return record;
}

void BM_SampleThousandNodes(benchmark::State& state)
{
    const SplineRecord record = ThousandNodePath();
    size_t nodes = 0;
    for (auto _ : state) {
        CPSpline spline;
        spline.Build(record);
        nodes = spline.RingSize();
        benchmark::DoNotOptimize(spline.firstNode);
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_SampleThousandNodes)->Unit(benchmark::kMicrosecond);

void BM_ReferenceCopyThousandNodes(benchmark::State& state)
{
    std::vector<CPLine> from(1000), to(1000);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(to.data()), from.data(), sizeof(CPLine) * from.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceCopyThousandNodes)->Unit(benchmark::kMicrosecond);

void BM_NearestPointOneNodeOn(benchmark::State& state)
{
    CPSpline spline;
    spline.Build(ThousandNodePath());
    std::vector<CPLine*> ring;
    for (const auto& n : spline.nodes)
        ring.push_back(n.get());
    // A car moving one node a frame a little beside the path, starting each search from its last result.
    CPLine* node = ring[0];
    size_t i = 0;
    for (auto _ : state) {
        i = (i + 1) % ring.size();
        const Vector3 car = ring[i]->centre + Vector3{0.5f, 0.5f, 0};
        float distance = 40;
        benchmark::DoNotOptimize(spline.NearestPoint(car, distance, 2, node, false));
        benchmark::DoNotOptimize(distance);
    }
}
BENCHMARK(BM_NearestPointOneNodeOn);

void BM_ReferenceAtan2Sqrt(benchmark::State& state)
{
    float x = 1.5f, y = 0.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(std::atan2(y, x) + std::sqrt(x * x + y * y));
    }
}
BENCHMARK(BM_ReferenceAtan2Sqrt);

} // namespace

// The sample level's whole load (target: 200 ms, so that a race starts at once) on the null device, beside
// reading the bytes of every file the load opens.

#include "SampleLevelEngine.h"

#include "Level/Level.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

void BM_LoadSampleLevel(benchmark::State& state)
{
    SampleLevelEngine engine;
    bool loaded = true;
    for (auto _ : state) {
        CPLevel level;
        loaded = loaded && level.Load("level1", false, false);
        benchmark::DoNotOptimize(level.levelObjects.data());
    }
    if (!loaded)
        state.SkipWithError("the sample level did not load");
}
BENCHMARK(BM_LoadSampleLevel)->Unit(benchmark::kMillisecond);

void BM_ReferenceReadLevelFiles(benchmark::State& state)
{
    const std::filesystem::path game = VX_GAME_FOLDER;
    std::vector<std::filesystem::path> files{game / "Data" / "Levels" / "level1.lvl"};
    for (const auto& entry : std::filesystem::directory_iterator(game / "Data" / "Meshes"))
        files.push_back(entry.path());
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> data((std::istreambuf_iterator<char>(in)), {});
            bytes += data.size();
            benchmark::DoNotOptimize(data.data());
        }
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReferenceReadLevelFiles)->Unit(benchmark::kMillisecond);

} // namespace
