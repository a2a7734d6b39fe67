// The chase camera's per-frame update and the texture animators' per-vertex pass, both on every frame's path
// (targets: an animator over 10,000 vertices under 30 us; CPCamera::Update with both matrix rebuilds under 2 us).

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Render/Camera.h"
#include "Render/LevelView.h"
#include "Render/TextureAnimator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<MeshVertex> MakeVertices(int count)
{
    std::vector<MeshVertex> vertices(count);
    for (int i = 0; i < count; ++i) {
        vertices[i].position = {float(i % 100), float(i / 100), 0};
        vertices[i].normal = {0, 0, 1};
        vertices[i].diffuse = 0xFFFFFFFF;
        vertices[i].uv0 = {float(i % 2), float((i / 2) % 2)};
    }
    return vertices;
}

// Out of place, as the batcher applies it: from the object's vertices into the locked batch buffer.
void BM_AnimatorApply(benchmark::State& state, const char* kind, std::vector<std::string> parameters)
{
    auto animator = CreateTextureAnimator(kind, parameters);
    std::vector<MeshVertex> source = MakeVertices(10000);
    std::vector<MeshVertex> destination(source.size());
    g_frameTime = 1.0f / 60;
    for (auto _ : state) {
        animator->Apply(destination.data(), source.data(), int32_t(source.size()));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK_CAPTURE(BM_AnimatorApply, movingtex, "movingtex", {"0.5", "0.25"});
BENCHMARK_CAPTURE(BM_AnimatorApply, anim, "anim", {"4", "2", "8"});

class SteadyLevel : public LevelView {
public:
    Vector3 CarDirection() const override { return {0.6f, 0.8f, 0}; }
    bool FollowsPath() const override { return false; }
    float PathHeading() const override { return 0; }
    float PlayerSteering() const override { return 0.1f; }
};

void BM_CameraUpdate(benchmark::State& state)
{
    Config::screenWidth = 1024;
    Config::screenHeight = 768;
    SteadyLevel level;
    SetLevelView(&level);
    CPCamera camera;
    camera.SetDistance(7);
    camera.m_elevationAngle = 0.3f;
    camera.m_elevationDivisor = camera.m_distanceDivisor = 10;
    camera.m_targetFov = 50;
    g_frameTime = 1.0f / 60;
    float speed = 0;
    for (auto _ : state) {
        // A moving car: the look-at point and speed change every frame, so both matrices are rebuilt.
        speed = speed > 40 ? 0 : speed + 0.5f;
        camera.m_speed = speed;
        camera.m_lookAt.x += 0.1f;
        camera.Update();
        benchmark::DoNotOptimize(camera.GetMainCamera()->m_planes);
    }
    SetLevelView(nullptr);
}
BENCHMARK(BM_CameraUpdate);

} // namespace
