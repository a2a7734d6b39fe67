// Animation and particle costs per frame: morph frames written into the batch buffers and the frame lookup,
// particle batches filled and moved, keyframe tracks stepped, and scripts handing their objects to the frame.
// Targets: fill <= 6 ns per vertex; frame lookup <= 50 ns at any play time; particle fill <= 40 ns per particle
// (plain, atlas), <= 60 ns stretched; particle update <= 20 ns; track update <= 150 ns; DrawDynamicObject from a
// script into the render block <= 1 us per call.

#include "Core/DataFile.h"
#include "Core/GameObject.h"
#include "Core/PackArchive.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Scene/AnimatedObject.h"
#include "Scene/AnimationCache.h"
#include "Scene/ParticleBatchObject.h"
#include "Scene/PartAnimation.h"
#include "Scene/RenderObject.h"
#include "Scene/SceneServices.h"
#include "Script/LuaScript.h"
#include "Script/ScriptServices.h"
#include "scenewriters/AnimationWriters.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

/// A morph animation of 8 frames of `vertices` vertices each, read through the cache from a temporary file.
class AnimationFixture {
public:
    explicit AnimationFixture(int vertices)
    {
        // mkdtemp replaces the trailing XXXXXX of the pattern in place, so the string's own buffer
        // must be writable and the name is read back from it. Nothing can run without the folder,
        // so a failure aborts.
        std::string pattern = (std::filesystem::temp_directory_path() / "vortaxa-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        // The resolver root moves to the new folder before the file is written and read. The
        // destructor only removes the folder and does not set the root back.
        GetPathResolver().SetRoot(m_folder);
        ClearPackArchives();
        scenewriters::Mesh base;
        for (int i = 0; i < vertices; ++i)
            base.vertices.push_back(scenewriters::VertexBuilder().Position(float(i % 50), float(i / 50), 1));
        // Each consecutive triple becomes one triangle, and a leftover one or two vertices stay
        // unindexed. For 2000 vertices that gives 666 triangles and 1998 indices; for 30 vertices,
        // 10 triangles.
        for (int i = 0; i + 2 < vertices; i += 3)
            base.indices.insert(base.indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        // Eight frames are made from the base mesh, and the whole morph file is built in memory
        // before it is saved.
        const auto bytes =
            scenewriters::WriteMorphAnimation(scenewriters::MovingFrames(base, 8, {0, 0, 0.1f})).bytes;
        scenewriters::SaveFile(m_folder / "Data" / "Meshes" / "bench.anm", bytes);
        // The path is given with backslashes, as the engine writes it, and must match where
        // SaveFile put the file under the new root. The read is capped by kAnimationFileLimit.
        DataFile file("Data\\Meshes\\bench.anm", kAnimationFileLimit);
        file.Load();
        // The cache hands back a counted pointer under the name "bench". The benchmarks keep this
        // pointer and never touch the cache again.
        animation = m_cache.Get("bench", file);
    }
    ~AnimationFixture()
    {
        // The error_code overload reports a failed removal instead of throwing from the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    CountedPtr<CPAnimation> animation;

private:
    std::filesystem::path m_folder;
    AnimationCache m_cache;
};

// The owner gets a rotated and moved parent matrix, and its transform is updated before the object
// is attached. Items are counted per vertex, so the reported rate can be set against the
// per-vertex target.
void BM_AnimatedObjectFill(benchmark::State& state)
{
    constexpr int kVertices = 2000;
    AnimationFixture fixture(kVertices);
    CPGameObject owner("figure");
    owner.SetParentMatrix(MatrixRotationZ(0.5f) * MatrixTranslation(10, 20, 30));
    owner.UpdateTransform();
    CPAnimatedObject object;
    object.SetOwner(&owner);
    object.AddAnimation("run", fixture.animation);
    std::vector<MeshVertex> vertices(kVertices);
    // 2000 index slots are enough for the 1998 indices of the 666 triangles.
    std::vector<uint16_t> indices(kVertices);
    // The play time is global: it picks the frame that is filled, and it is set back to 0
    // afterwards so later benchmarks start from zero.
    g_totalTime = 0.35;
    // A skip before the loop stops the loop from running at all, so a failed load reports an error
    // instead of a timing.
    if (object.GetVertexCount() != kVertices)
        state.SkipWithError("the frame was not loaded");
    for (auto _ : state) {
        object.FillBuffers(vertices.data(), indices.data(), 0, 0);
        benchmark::ClobberMemory();
    }
    g_totalTime = 0.0;
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_AnimatedObjectFill);

/// The frame lookup behind the counts, after one second and after a million seconds of play.
void BM_AnimationFrameLookup(benchmark::State& state)
{
    // Only the lookup is measured, so a 30-vertex animation is enough. No owner is needed here.
    AnimationFixture fixture(30);
    CPAnimatedObject object;
    object.AddAnimation("idle", fixture.animation);
    // range(0) is the play time in seconds, 1 or 1,000,000. The two runs should match if the
    // lookup does not grow with play time.
    g_totalTime = static_cast<double>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(object.GetVertexCount());
    g_totalTime = 0.0;
}
BENCHMARK(BM_AnimationFrameLookup)->Arg(1)->Arg(1000000);

enum class Mode { Plain, Atlas, Stretched };

/// 10,000 live particles of one batch, facing a camera.
struct ParticleFixture {
    explicit ParticleFixture(Mode mode)
    {
        // The global camera points into the fixture and is cleared in the destructor, so every
        // fill and update must happen while the fixture lives.
        camera.m_viewInverse = MatrixRotationZ(0.3f) * MatrixTranslation(0, -50, 10);
        camera.m_eye = {0, -50, 10};
        g_currentCamera = &camera;
        // The atlas is a 4 x 4 grid of cells, each 0.25 across. Cell i starts at u = (i % 4) *
        // 0.25 and v = (i / 4) * 0.25, so cell 6 starts at (0.5, 0.25).
        if (mode == Mode::Atlas) {
            batch.m_atlas = true;
            batch.m_cellCount = 16;
            for (int i = 0; i < 16; ++i) {
                batch.m_cellU.push_back(float(i % 4) * 0.25f);
                batch.m_cellV.push_back(float(i / 4) * 0.25f);
            }
            batch.m_cellWidth = batch.m_cellHeight = 0.25f;
        }
        batch.m_useKeys = true;
        batch.m_colourKeys = {{1, 1, 1, 1, 1}, {0.5f, 1, 0.5f, 0.2f, 2}, {0, 0.2f, 0.2f, 0.2f, 3}};
        for (int i = 0; i < kParticles; ++i) {
            Particle p;
            // Particles start on a 100 x 100 grid: particle 1234 is at (34, 12, 0).
            p.position = {float(i % 100), float(i / 100), 0};
            p.velocity = {1, 0.5f, 2};
            p.acceleration = {0, 0, -9.8f};
            p.size = 0.5f;
            p.growth = 0.1f;
            // The huge life keeps every particle alive through any run, which BM_UpdateParticles
            // checks. The ages cycle through 0..6 so the particles do not all sit at the same
            // point of the colour keys.
            p.life = 1e9f;
            p.age = float(i % 7);
            p.stretched = mode == Mode::Stretched;
            batch.PushParticle(std::move(p));
        }
        // Each particle takes 4 vertices and 6 indices: 40,000 and 60,000 in all. 40,000 vertices
        // still fit in 16-bit indices.
        vertices.resize(4 * kParticles);
        indices.resize(6 * kParticles);
    }
    ~ParticleFixture() { g_currentCamera = nullptr; }

    static constexpr int kParticles = 10000;
    CPPerspectiveCamera camera;
    ParticleBatchObject batch;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

void BM_ParticleFill(benchmark::State& state)
{
    // range(0) is the Mode value passed by the registration below: 0, 1 or 2.
    ParticleFixture fixture(static_cast<Mode>(state.range(0)));
    g_frameTime = 1.0f / 60.0f;
    fixture.batch.UpdateParticles(); // the stretched quads get a direction
    for (auto _ : state) {
        fixture.batch.FillBuffers(fixture.vertices.data(), fixture.indices.data(), 0, 0);
        benchmark::ClobberMemory();
    }
    g_frameTime = 0.0f;
    state.SetItemsProcessed(state.iterations() * ParticleFixture::kParticles);
}
BENCHMARK(BM_ParticleFill)->Arg(int(Mode::Plain))->Arg(int(Mode::Atlas))->Arg(int(Mode::Stretched));

void BM_UpdateParticles(benchmark::State& state)
{
    // Only the stretched mode is updated, and the update runs on the same global frame time that
    // the fill benchmark uses.
    ParticleFixture fixture(Mode::Stretched);
    g_frameTime = 1.0f / 60.0f;
    for (auto _ : state)
        fixture.batch.UpdateParticles();
    g_frameTime = 0.0f;
    // The count is checked after the loop, so particles lost during the timed updates make the
    // result an error.
    if (fixture.batch.GetParticles().size() != ParticleFixture::kParticles)
        state.SkipWithError("particles were lost");
    state.SetItemsProcessed(state.iterations() * ParticleFixture::kParticles);
}
BENCHMARK(BM_UpdateParticles);

void BM_PartAnimationUpdate(benchmark::State& state)
{
    CPGameObject root("root");
    CPGameObject part("arm");
    root.AddChild(&part);
    root.UpdateTransform();
    std::vector<Matrix> keys;
    // Key i rotates 0.3 * i about Z and moves to (i, 0, 1), so key 7 turns 2.1 radians at (7, 0,
    // 1).
    for (int i = 0; i < 8; ++i)
        keys.push_back(MatrixRotationZ(0.3f * static_cast<float>(i)) * MatrixTranslation(float(i), 0, 1));
    CPPartAnimation track;
    // The eight keys each get the value 0.25. The track loops and drives the child part.
    track.SetKeys(keys, std::vector<float>(8, 0.25f));
    track.SetLoop(true);
    track.SetTarget(&part);
    g_frameTime = 1.0f / 60.0f;
    for (auto _ : state)
        track.Update();
    g_frameTime = 0.0f;
    // One track update per iteration is one item.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartAnimationUpdate);

/// A script loop handing a 10-node object (a root and nine mesh parts) to the render block of a running renderer on
/// the in-memory device; the block is emptied after every 1,000 calls, as a frame would.
void BM_DrawDynamicObjectFromScript(benchmark::State& state)
{
    // This must match the 1000 in the Lua loop below, because the items count multiplies by it.
    constexpr int kCallsPerPass = 1000;
    std::string pattern = (std::filesystem::temp_directory_path() / "vortaxa-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path folder = pattern;
    GetPathResolver().SetRoot(folder);
    ClearPackArchives();
    scenewriters::SaveFile(folder / "Data" / "Effects" / "simple.fx",
                           std::string_view("fx 1\nparam texture tex0\ntechnique t\n  pass p0\n    fixed\n"));
    auto materials = std::make_unique<MaterialManager>();
    // The renderer creates its device through this factory. If Start fails, the benchmark returns
    // before any objects exist.
    auto render = std::make_unique<CPRender>(
        []() -> GfxDevice* { return NullDevice::Create(NullDevice::DefaultCaps()); });
    if (!render->Start()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    CountedPtr<CPMaterial> material = materials->GetMaterial(20, "simple.fx", {});
    std::vector<std::unique_ptr<CPGameObject>> nodes;
    std::vector<std::unique_ptr<CPRenderObject>> parts;
    auto root = std::make_unique<CPGameObject>("root");
    // Each of the nine mesh nodes gets its own render part, all sharing one material, and becomes
    // a child of the root: ten nodes in all.
    for (int i = 0; i < 9; ++i) {
        nodes.push_back(std::make_unique<CPGameObject>("part"));
        parts.push_back(std::make_unique<CPRenderObject>(nodes.back().get()));
        parts.back()->SetMaterial(material);
        nodes.back()->SetKind(GameObjectKind::Mesh);
        nodes.back()->SetRenderPart(parts.back().get());
        root->AddChild(nodes.back().get());
    }
    InstallSceneServices();
    CPLuaScript script;
    // The script loops forever. The items count assumes that each script.Update runs exactly one
    // pass of the 1,000 calls, up to the script's own Update().
    script.LoadCode("draw", "while true do for i = 1, 1000 do DrawDynamicObject(h) end Update() end");
    // The root is cast to IPObject* before it becomes light userdata, so the global holds the
    // base-class address.
    lua_pushlightuserdata(script.GetState(), static_cast<IPObject*>(root.get()));
    lua_setglobal(script.GetState(), "h");
    script.Start();
    CountedPtr<CPRenderBlock> block = render->GetRenderBlock();
    for (auto _ : state) {
        script.Update();
        block->Clear();
    }
    // A finished script means the loop stopped drawing, so the timing does not measure the calls.
    if (script.IsFinished())
        state.SkipWithError("the script stopped");
    // The script services are reset to their defaults before the objects they could reach go away.
    GetScriptServices() = ScriptServices{};
    block = nullptr;
    render.reset(); // before the objects it may still refer to
    // Each holder goes before what it points to: the root before its child nodes, and the nodes
    // before the render parts set on them.
    root.reset();
    nodes.clear();
    parts.clear();
    // The last counted reference to the material is dropped before the manager that owns it.
    material = nullptr;
    materials.reset(); // the manager deletes its materials
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.SetItemsProcessed(state.iterations() * kCallsPerPass);
}
BENCHMARK(BM_DrawDynamicObjectFromScript);

} // namespace
