// Ray and segment tests against boxes: the level runs hundreds of them per frame (targets: IntersectRay under
// 100 ns, IntersectSegment under 10 ns).

#include "Core/BoundingBox.h"
#include "Core/BoundingVolume.h"
#include "Core/Random.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Ray {
    Vector3 origin, direction;
};

// A fixed spread of rays aimed near a box at the origin: about half hit, half pass beside.
std::vector<Ray> MakeRays(int count)
{
    RandomSeed(7);
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        Vector3 target{RandomFraction() * 6 - 3, RandomFraction() * 6 - 3, RandomFraction() * 6 - 3};
        Vector3 origin{RandomFraction() * 40 - 20, RandomFraction() * 40 - 20, RandomFraction() * 40 - 20};
        rays.push_back({origin, Vec3Normalize(target - origin)});
    }
    return rays;
}

void BM_IntersectRay(benchmark::State& state)
{
    BoundingVolume volume({0, 0, 0}, {2, 1, 1.5f});
    volume.m_world = MatrixRotationYawPitchRoll(0.4f, 0.2f, 0.1f) * MatrixTranslation(0.5f, 0, 0);
    volume.Update();
    const std::vector<Ray> rays = MakeRays(1024);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ & 1023];
        float distance = 1000;
        Vector4 plane;
        hits += volume.IntersectRay(ray.origin, ray.direction, distance, plane);
        benchmark::DoNotOptimize(distance);
        benchmark::DoNotOptimize(plane);
    }
    state.counters["hit_ratio"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
}
BENCHMARK(BM_IntersectRay);

void BM_IntersectSegment(benchmark::State& state)
{
    const BoundingBox box({-2, -1, -1.5f}, {2, 1, 1.5f});
    const std::vector<Ray> rays = MakeRays(1024);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& ray = rays[i++ & 1023];
        bool meets = box.IntersectSegment(ray.origin, ray.direction, 30);
        benchmark::DoNotOptimize(meets);
        hits += meets;
    }
    state.counters["hit_ratio"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
}
BENCHMARK(BM_IntersectSegment);

} // namespace
