// The level's nearby-object query, which every explosion and every frame of a flamethrower asks: radius 20 over a
// level of 2,000 objects (target 5 us). The level lists every object as a level object, as a load does, so a query
// near the player also runs through that list; one far from the player does not. The reference answers the same
// question with a bare loop: each object's own sphere test.

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Level/Level.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 2000;
constexpr float kHalfLevel = 1000;
constexpr float kRadius = 20;

class QueryLevel {
public:
    QueryLevel()
    {
        Config::quadlevels = 0;
        Config::staticGeometry = 0;
        m_player = Box(std::make_unique<RacerObject>(), {0, 0, 1});
        for (int i = 0; i < kObjects; ++i)
            m_list.push_back(Box(std::make_unique<CPGameObject>("object" + std::to_string(i)),
                                 {Coordinate(), Coordinate(), 0}));
        m_level = std::make_unique<CPLevel>();
        m_level->levelWidth = m_level->levelHeight = 3000;
        m_level->gridColumns = m_level->gridRows = 300;
        m_level->gridCells.assign(300 * 300, {});
        m_level->branchTree = std::make_unique<CPLevelBranch>();
        m_level->branchTree->AddObjects(m_list);
        m_level->branchTree->Build(0);
        m_level->levelObjects = m_list;
        m_level->playerRacer = static_cast<RacerObject*>(m_player);
    }
    ~QueryLevel()
    {
        m_level.reset();
        m_list.clear();
    }

    /// 256 centres: around the player (within 30) or anywhere in the level.
    std::vector<Vector3> Centres(bool nearPlayer)
    {
        std::vector<Vector3> centres(256);
        for (Vector3& c : centres)
            c = nearPlayer ? Vector3{Coordinate() * 0.03f, Coordinate() * 0.03f, 1}
                           : Vector3{Coordinate(), Coordinate(), 1};
        return centres;
    }

    std::unique_ptr<CPLevel> m_level;
    std::vector<CountedPtr<CPGameObject>> m_list;

private:
    template <class T>
    CPGameObject* Box(std::unique_ptr<T> object, Vector3 position)
    {
        object->SetShadow(false);
        object->SetStatic(true);
        object->SetBoundingVolume(BoundingVolume({0, 0, 0}, {2, 2, 3}));
        object->GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{2, 2, 3});
        object->SetPosition(position);
        object->UpdateTransform();
        m_owned.push_back(std::move(object));
        return m_owned.back().get();
    }
    /// A fixed generator: every run sees the same level.
    float Coordinate()
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return (float((m_seed >> 8) % (1u << 20)) / float(1 << 20) * 2 - 1) * (kHalfLevel - 10);
    }

    uint32_t m_seed = 12345;
    std::vector<std::unique_ptr<CPGameObject>> m_owned; ///< outlive the level's references
    CPGameObject* m_player = nullptr;
};

void BM_CollectObjectsNear(benchmark::State& state)
{
    QueryLevel level;
    const std::vector<Vector3> centres = level.Centres(state.range(0) != 0);
    GameObjectSet found;
    size_t next = 0;
    int64_t total = 0;
    for (auto _ : state) {
        found.Clear();
        level.m_level->CollectObjectsNear(centres[next++ & 255], kRadius, found);
        total += int64_t(found.Size());
    }
    state.counters["found"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_CollectObjectsNear)->ArgName("near_player")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ReferenceSphereTestOfEveryObject(benchmark::State& state)
{
    QueryLevel level;
    const std::vector<Vector3> centres = level.Centres(state.range(0) != 0);
    std::vector<CPGameObject*> found;
    found.reserve(kObjects);
    size_t next = 0;
    for (auto _ : state) {
        found.clear();
        const Vector3& centre = centres[next++ & 255];
        for (const CountedPtr<CPGameObject>& object : level.m_list)
            if (object->GetCollisionBounds().IntersectsSphere(centre, kRadius))
                found.push_back(object.Get());
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_ReferenceSphereTestOfEveryObject)->ArgName("near_player")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
