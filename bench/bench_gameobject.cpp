// Game-object trees are updated after every move and ray-tested every frame (targets: UpdateTransform of a
// 100-node tree with one box each under 30 us; HitTest over 100 boxes under 10 us).

#include "Core/GameObject.h"
#include "Core/Geometry.h"
#include "Core/Random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

/// A root with 9 children of 10 grandchildren each: 100 nodes, each with one collision box and its own box.
struct Tree {
    Tree()
    {
        root = std::make_unique<CPGameObject>("root");
        Fill(*root, 0);
        for (int i = 0; i < 9; ++i) {
            CPGameObject* child = nodes.emplace_back(std::make_unique<CPGameObject>("child")).get();
            Fill(*child, i + 1);
            root->AddChild(child);
            for (int j = 0; j < 10; ++j) {
                CPGameObject* leaf = nodes.emplace_back(std::make_unique<CPGameObject>("leaf")).get();
                Fill(*leaf, j);
                child->AddChild(leaf);
            }
        }
        root->UpdateTransform();
    }
    ~Tree()
    {
        while (!nodes.empty())
            nodes.pop_back(); // leaves first, so no parent outlives its list's references
        root.reset();
    }

    static void Fill(CPGameObject& node, int index)
    {
        node.SetPosition({static_cast<float>(index) * 2.0f, 1.0f, 0.5f});
        node.SetRotation(QuaternionRotationYawPitchRoll(0.1f * static_cast<float>(index), 0.2f, 0.0f));
        node.GetCollisionBoxes().emplace_back(Vector3{0, 0, 0.5f}, Vector3{0.5f, 0.5f, 0.5f});
        node.SetBoundingVolume(BoundingVolume({0, 0, 0.5f}, {0.6f, 0.6f, 0.6f}));
    }

    std::unique_ptr<CPGameObject> root;
    std::vector<std::unique_ptr<CPGameObject>> nodes;
};

void BM_UpdateTransform100Nodes(benchmark::State& state)
{
    // A level's shadow projection onto z = 0.5, so the visibility bounds take their shadow as in a race.
    const Matrix saved = g_shadowMatrix;
    g_shadowMatrix = MatrixIdentity();
    g_shadowMatrix.m[2][2] = 0.0f;
    g_shadowMatrix.m[2][0] = 0.5f;
    g_shadowMatrix.m[3][2] = 0.5f;
    Tree tree;
    float x = 0;
    for (auto _ : state) {
        x += 0.001f;
        tree.root->SetPosition({x, 0, 0});
        tree.root->UpdateTransform();
        benchmark::DoNotOptimize(tree.root->GetCollisionBounds());
    }
    g_shadowMatrix = saved;
}
BENCHMARK(BM_UpdateTransform100Nodes);

/// 100 boxes of one object each, side by side along the x axis under one root.
struct Row {
    Row()
    {
        root = std::make_unique<CPGameObject>("row");
        for (int i = 0; i < 100; ++i) {
            auto& box = boxes.emplace_back(std::make_unique<CPGameObject>("box"));
            box->GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{1, 1, 1});
            box->SetPosition({static_cast<float>(i) * 3.0f, static_cast<float>(i % 10) * 3.0f, 0});
            root->AddChild(box.get());
        }
        root->UpdateTransform();
    }
    ~Row()
    {
        boxes.clear();
        root.reset();
    }
    std::unique_ptr<CPGameObject> root;
    std::vector<std::unique_ptr<CPGameObject>> boxes;
};

// The worst case: a ray along the row from its far end. The root holds the boxes farthest first, so every box
// is met nearer than the one before and all 100 are ray-tested.
void BM_HitTest100BoxesAllMet(benchmark::State& state)
{
    Row row;
    for (auto& box : row.boxes)
        box->SetPosition({box->GetPosition().x, 0, 0});
    row.root->SetDirty(true);
    row.root->UpdateTransform();
    size_t hits = 0;
    for (auto _ : state) {
        RayQuery query;
        query.origin = {310, 0.2f, 0.1f};
        query.direction = {-1, 0, 0};
        query.distance = 400;
        hits += row.root->HitTest(query);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitTest100BoxesAllMet);

// Scattered rays over the row, as the level's queries meet a scene: most subtrees are skipped by their bounds.
void BM_HitTest100BoxesScattered(benchmark::State& state)
{
    Row row;
    RandomSeed(3);
    std::vector<RayQuery> rays(256);
    for (RayQuery& ray : rays) {
        ray.origin = {RandomFraction() * 300 - 5, RandomFraction() * 30 - 2, 20};
        ray.direction = Vec3Normalize({RandomFraction() - 0.5f, RandomFraction() - 0.5f, -1});
    }
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        RayQuery query;
        query.origin = rays[i & 255].origin;
        query.direction = rays[i & 255].direction;
        query.distance = 40;
        ++i;
        hits += row.root->HitTest(query);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitTest100BoxesScattered);

} // namespace
