// The scene quadtree over a level of 10,000 objects at depth 6 (targets: SubmitVisible with about a quarter of the
// level in view under 0.3 ms, as it runs every race frame; Build under 10 ms, once per level).

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Render/PerspectiveCamera.h"
#include "Render/SceneQuadtree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 10000;
constexpr float kHalfLevel = 1000;

/// Small boxes scattered over the 2000 x 2000 level square by a fixed generator, so every run sees the same level.
class Level {
public:
    Level()
    {
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24); // 0..1
        };
        for (int i = 0; i < kObjects; ++i) {
            auto object = std::make_unique<CPGameObject>("object" + std::to_string(i));
            object->SetShadow(false);
            object->SetPosition({(next() * 2 - 1) * (kHalfLevel - 10), (next() * 2 - 1) * (kHalfLevel - 10), 0});
            object->SetBoundingVolume(BoundingVolume({0, 0, 0}, {2, 2, 3}));
            object->UpdateTransform();
            m_list.push_back(object.get());
            m_objects.push_back(std::move(object));
        }
    }
    ~Level() { m_list.clear(); }

    std::unique_ptr<SceneQuadtree> Build() const
    {
        auto tree = std::make_unique<SceneQuadtree>();
        tree->Root()->SetBounds({0, 0, 0}, {kHalfLevel, kHalfLevel, 100});
        tree->Build(m_list, 0);
        return tree;
    }

private:
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    std::vector<CountedPtr<CPGameObject>> m_list;
};

/// What the render block's queue costs at least: one append per object.
class CountingSink : public VisibleObjectSink {
public:
    void AddObjectTree(CPGameObject* object) override { m_queued.push_back(object); }
    std::vector<CPGameObject*> m_queued;
};

void UseSettings()
{
    Config::quadlevels = 6;
    Config::distance = 1000;
    Config::screenWidth = 1024;
    Config::screenHeight = 768;
}

void BM_QuadtreeBuild(benchmark::State& state)
{
    UseSettings();
    Level level;
    for (auto _ : state) {
        std::unique_ptr<SceneQuadtree> tree = level.Build();
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming(); // tearing the tree down is the level's unload, not its load
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuadtreeBuild)->Unit(benchmark::kMillisecond);

// From the middle of the level along +x, 90 degrees high and clipped at 1000: about a quarter of the level.
void BM_QuadtreeSubmitVisible(benchmark::State& state)
{
    UseSettings();
    Level level;
    std::unique_ptr<SceneQuadtree> tree = level.Build();
    CPPerspectiveCamera camera;
    camera.m_eye = {0, 0, 10};
    camera.m_target = {1, 0, 10};
    camera.m_up = {0, 0, 1};
    camera.m_fov = std::numbers::pi_v<float> / 2;
    camera.m_near = 1;
    camera.m_far = float(Config::distance);
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
    CountingSink sink;
    sink.m_queued.reserve(kObjects);
    for (auto _ : state) {
        sink.m_queued.clear();
        SceneQuadtree::SubmitVisible(tree->Root(), &camera, sink);
        benchmark::DoNotOptimize(sink.m_queued.data());
    }
    state.counters["queued"] = double(sink.m_queued.size());
    state.counters["fraction"] = double(sink.m_queued.size()) / kObjects;
}
BENCHMARK(BM_QuadtreeSubmitVisible)->Unit(benchmark::kMicrosecond);

} // namespace
