// Shot and weapon costs per frame. Target: a launch that reuses an idle shot <= 1 us. Reference: a bare heap
// allocation and free of a shot-sized block, the least a launch without a pool would pay.

#include "Vehicles/LightningShot.h"
#include "Vehicles/ShotPool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kBolt = {"player", "60", "5", "0.05", "razlom.dds", "light_nofog.fx", "103", "sparks",
                                        "none,3d"};

// Each iteration launches a bolt from the idle list and files it back as finished (no race runs, so the pass
// recycles it): the launch plus the pool's pass, which is what every fired bolt costs at least.
void BM_SpawnReusingIdleShot(benchmark::State& state)
{
    CPShotPool pool;
    auto prototype = std::make_unique<CPLightningShot>("trasser11");
    prototype->SetParams(kBolt);
    pool.Register("trasser11", std::move(prototype));
    pool.Spawn("trasser11", {}, {0, 1, 0}, 1, nullptr);
    pool.Update();
    for (auto _ : state) {
        CPShot* shot = pool.Spawn("trasser11", {1, 2, 3}, {0.6f, 0.8f, 0}, 1, nullptr);
        benchmark::DoNotOptimize(shot);
        pool.Update();
    }
}
BENCHMARK(BM_SpawnReusingIdleShot);

void BM_ReferenceAllocateShotSizedBlock(benchmark::State& state)
{
    for (auto _ : state) {
        auto* block = new char[sizeof(CPLightningShot)];
        benchmark::DoNotOptimize(block);
        delete[] block;
    }
}
BENCHMARK(BM_ReferenceAllocateShotSizedBlock);

} // namespace
