// The race's per-frame rules and queries. A race frame at 150 times real time has 111 us, most of it the cars'
// physics, so the rules stay small. The level tree over 2,000 objects: Collect with a quarter of the level in view
// (target 50 us, every frame) and RayTest of a 100-unit segment (target 5 us, every shot and weapon probe). Each
// has its reference beside it: the same question answered by a bare loop over every object (the frustum test of
// each box, and each object's own hit test). Lap progress for the player and five computer cars on a ring of 160
// nodes (target 2 us) and the whole per-frame rules with eight racers, their race steps and the drawing left out
// (target 5 us), beside six bare nearest-node passes over the same ring.

#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/GameObject.h"
#include "Core/Timer.h"
#include "Level/Level.h"
#include "Level/LevelBranch.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Render/RenderObjectBase.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 2000;
constexpr int kMaterials = 12;
constexpr float kHalfLevel = 1000;

/// A mesh part: what the tree asks of one is its counts and its material.
class MeshPart : public RenderObjectBase {
public:
    explicit MeshPart(CPMaterial* material) : m_material(material) {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "MeshPart"; }
    bool IsStatic() const override { return true; }
    void SetStatic(bool) override {}
    int32_t GetVertexCount() override { return 24; }
    int32_t GetIndexCount() override { return 36; }
    void FillBuffers(MeshVertex*, uint16_t*, uint16_t, int32_t) override {}
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}
    void GetMaterial(CountedPtr<CPMaterial>& material) const override { material = m_material; }

private:
    CPMaterial* m_material;
};

/// Queues as cheaply as a render block can: one append per object.
class CountingSink : public LevelTreeSink {
public:
    void AddObjectTree(CPGameObject* object) override { queued.push_back(object); }
    void AddStaticTree(CPGameObject*) override {}
    void CountConsidered(int32_t count) override { considered += count; }
    std::vector<CPGameObject*> queued;
    int64_t considered = 0;
};

/// 2,000 static meshes of a dozen materials scattered over the 2000 x 2000 level square by a fixed generator, so
/// that every run sees the same level, and the tree built over them.
class Level {
public:
    Level()
    {
        Config::distance = 5000; // nothing culled by distance: the tree's own work is measured
        Config::staticGeometry = 0;
        for (int i = 0; i < kMaterials; ++i)
            m_materials.push_back(std::make_unique<CPMaterial>(16, nullptr, nullptr));
        for (int i = 0; i < kObjects; ++i) {
            m_parts.push_back(std::make_unique<MeshPart>(m_materials[Next(kMaterials)].get()));
            auto object = std::make_unique<CPGameObject>("object" + std::to_string(i));
            object->SetShadow(false);
            object->SetKind(GameObjectKind::Mesh);
            object->SetRenderPart(m_parts.back().get());
            object->SetBoundingVolume(BoundingVolume({0, 0, 0}, {2, 2, 3}));
            object->GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{2, 2, 3});
            object->SetPosition({Coordinate(), Coordinate(), 0});
            object->UpdateTransform();
            m_list.push_back(object.get());
            m_objects.push_back(std::move(object));
        }
        m_tree = std::make_unique<CPLevelBranch>(&m_sink);
        m_tree->AddObjects(m_list);
        m_tree->Build(0);
    }
    ~Level()
    {
        m_tree.reset();
        m_list.clear();
        m_objects.clear();
    }

    /// 0 .. n-1.
    int Next(int n)
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return int((m_seed >> 8) % uint32_t(n));
    }
    float Coordinate() { return (float(Next(1 << 20)) / float(1 << 20) * 2 - 1) * (kHalfLevel - 10); }

    uint32_t m_seed = 12345;
    CountingSink m_sink;
    std::vector<std::unique_ptr<CPMaterial>> m_materials;
    std::vector<std::unique_ptr<MeshPart>> m_parts;
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    std::vector<CountedPtr<CPGameObject>> m_list;
    std::unique_ptr<CPLevelBranch> m_tree;
};

/// From the middle of the level along +x, 90 degrees wide: about a quarter of the level.
void QuarterView(CPPerspectiveCamera& camera)
{
    camera.m_eye = {0, 0, 10};
    camera.m_target = {1, 0, 10};
    camera.m_up = {0, 0, 1};
    camera.m_fov = std::numbers::pi_v<float> / 2;
    camera.m_near = 1;
    camera.m_far = 3000;
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
}

void BM_LevelTreeCollect(benchmark::State& state)
{
    Level level;
    CPPerspectiveCamera camera;
    QuarterView(camera);
    level.m_sink.queued.reserve(kObjects);
    for (auto _ : state) {
        level.m_sink.queued.clear();
        level.m_tree->Collect(&camera, level.m_sink);
        benchmark::DoNotOptimize(level.m_sink.queued.data());
    }
    state.counters["queued"] = double(level.m_sink.queued.size());
    state.counters["fraction"] = double(level.m_sink.queued.size()) / kObjects;
}
BENCHMARK(BM_LevelTreeCollect)->Unit(benchmark::kMicrosecond);

void BM_ReferenceFrustumTestOfEveryObject(benchmark::State& state)
{
    Level level;
    CPPerspectiveCamera camera;
    QuarterView(camera);
    std::vector<CPGameObject*> queued;
    queued.reserve(kObjects);
    for (auto _ : state) {
        queued.clear();
        for (const CountedPtr<CPGameObject>& object : level.m_list) {
            const BoundingBox& box = object->GetVisibilityBounds();
            if (camera.IsBoxVisible(box.m_minimum, box.m_maximum))
                queued.push_back(object.Get());
        }
        benchmark::DoNotOptimize(queued.data());
    }
    state.counters["queued"] = double(queued.size());
}
BENCHMARK(BM_ReferenceFrustumTestOfEveryObject)->Unit(benchmark::kMicrosecond);

/// 256 segments of 100 units from points over the level in directions along the ground, cycled through.
std::vector<RayQuery> Segments(Level& level)
{
    std::vector<RayQuery> segments(256);
    for (RayQuery& query : segments) {
        const float angle = float(level.Next(360)) * std::numbers::pi_v<float> / 180;
        query.origin = {level.Coordinate(), level.Coordinate(), 1};
        query.direction = {std::cos(angle), std::sin(angle), 0};
        query.distance = 100;
    }
    return segments;
}

void BM_LevelTreeRayTest(benchmark::State& state)
{
    Level level;
    const std::vector<RayQuery> segments = Segments(level);
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        RayQuery query = segments[next++ & 255];
        hits += level.m_tree->RayTest(query);
        benchmark::DoNotOptimize(query.distance);
    }
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_LevelTreeRayTest)->Unit(benchmark::kMicrosecond);

void BM_ReferenceHitTestOfEveryObject(benchmark::State& state)
{
    Level level;
    const std::vector<RayQuery> segments = Segments(level);
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        RayQuery query = segments[next++ & 255];
        bool hit = false;
        for (const CountedPtr<CPGameObject>& object : level.m_list)
            hit |= object->HitTest(query);
        hits += hit;
        benchmark::DoNotOptimize(query.distance);
    }
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_ReferenceHitTestOfEveryObject)->Unit(benchmark::kMicrosecond);

/// A race of the sample's size built in code: a ring of 160 nodes (the stadium's node count, about its 1,941
/// units round), the player and `opponents` computer racers spread over it, each moved one node on per frame.
class Race {
public:
    static constexpr int kNodes = 160;

    explicit Race(int opponents)
    {
        m_data.lapCount = 1000; // nobody finishes while measured
        auto spline = std::make_unique<CPSpline>();
        spline->nodes.clear();
        for (int k = 0; k < kNodes; ++k) {
            auto node = std::make_unique<CPLine>();
            const double a = 2 * std::numbers::pi * k / kNodes;
            node->centre = {float(309 * std::cos(a)), float(309 * std::sin(a)), 0};
            node->angle = float(a + std::numbers::pi / 2);
            spline->nodes.push_back(std::move(node));
        }
        for (int k = 0; k < kNodes; ++k) {
            spline->nodes[size_t(k)]->next = spline->nodes[size_t((k + 1) % kNodes)].get();
            spline->nodes[size_t(k)]->prev = spline->nodes[size_t((k + kNodes - 1) % kNodes)].get();
        }
        spline->firstNode = spline->nodes[0].get();
        m_level.rolling = false;
        m_level.pathSpline = std::move(spline);
        m_level.pathStartNode = m_level.pathSpline->firstNode;
        m_level.startLineCentre = {309, 0, 1};
        m_level.startLineVector = {24, 0, 0};
        m_level.chaseCamera = std::make_unique<CPCamera>();
        for (int i = 0; i <= opponents; ++i) {
            m_racers.push_back(std::make_unique<RacerObject>(i == 0 ? "PLAYER" : "enemy" + std::to_string(i)));
            if (i > 0)
                m_level.raceCars.emplace_back(m_racers.back().get());
        }
        m_level.playerRacer = m_racers[0].get();
        m_level.focusRacer = m_racers[0].get();
        m_level.InitProgress();
    }
    ~Race()
    {
        m_level.focusRacer = nullptr;
        m_level.playerRacer = nullptr;
        m_level.raceCars.clear();
    }

    /// Every racer one node further round.
    void Move()
    {
        ++m_frame;
        for (size_t i = 0; i < m_racers.size(); ++i)
            m_racers[i]->SetPosition(m_level.pathNodes[(m_frame + 7 * i) % kNodes]->centre);
    }

    CPGameData m_data;
    CPLevel m_level;
    std::vector<std::unique_ptr<RacerObject>> m_racers;
    size_t m_frame = 0;
};

void BM_UpdateProgressSixRacers(benchmark::State& state)
{
    Race race(5);
    for (auto _ : state) {
        race.Move();
        race.m_level.UpdateProgress();
        benchmark::DoNotOptimize(race.m_level.playerProgress);
    }
}
BENCHMARK(BM_UpdateProgressSixRacers)->Unit(benchmark::kMicrosecond);

void BM_LevelUpdateEightRacers(benchmark::State& state)
{
    Race race(7);
    g_frameTime = 1.0f / 60.0f;
    for (auto _ : state) {
        race.Move();
        race.m_level.Update();
        benchmark::DoNotOptimize(race.m_level.focusHeading);
    }
}
BENCHMARK(BM_LevelUpdateEightRacers)->Unit(benchmark::kMicrosecond);

/// The reference: the nearest-node search of six racers as bare loops over the ring's centres.
void BM_ReferenceSixNearestNodeLoops(benchmark::State& state)
{
    Race race(5);
    for (auto _ : state) {
        race.Move();
        int32_t sum = 0;
        for (const auto& racer : race.m_racers) {
            const Vector3 p = racer->GetPosition();
            float best = 100000.0f;
            int32_t found = -1;
            for (size_t i = 0; i < race.m_level.pathNodes.size(); ++i) {
                const float dx = race.m_level.pathNodes[i]->centre.x - p.x;
                const float dy = race.m_level.pathNodes[i]->centre.y - p.y;
                if (dx * dx + dy * dy <= best) {
                    best = dx * dx + dy * dy;
                    found = int32_t(i);
                }
            }
            sum += found;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReferenceSixNearestNodeLoops)->Unit(benchmark::kMicrosecond);

} // namespace
