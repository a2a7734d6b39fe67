// One frame of the renderer on the in-memory device with its call log off: the objects handed to the render block,
// then the frame (flush, fill into the ring, the layers, the end-of-frame clear). A 60 Hz frame must leave most of
// its 16.7 ms to physics, scripts and the driver; 5,000 objects is far above the sample levels.
// Targets: 5,000 dynamic objects of 8 vertices and 12 indices over 50 materials on 3 layers under 1.5 ms and at
// most 4 times the reference, a plain copy of the bytes the frame writes into the ring (the dynamic frame reports
// its ratio to it as xCopy: the machine's load moves both alike); 5,000 static objects drawn one by one under 2 ms.

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/MeshBuffers.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderInstaller.h"
#include "Render/RenderObjectBase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Processor time of this thread in nanoseconds: what the benchmarks report, and what the ratio compares.
double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

/// Nanoseconds of processor time one copy of the frame's geometry took, measured first in the run; 0 until then.
double g_copyNs = 0;

/// A box-sized object: 8 vertices, 12 indices; static ones draw from shared mesh buffers.
class BenchObject : public RenderObjectBase {
public:
    BenchObject(CPMaterial* material, float x) : m_material(material)
    {
        for (int i = 0; i < 8; ++i)
            m_vertices[i].position = {x + float(i & 1), float((i >> 1) & 1), float(i >> 2)};
    }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "BenchObject"; }
    bool IsStatic() const override { return bool(m_buffers); }
    void SetStatic(bool) override {}
    int32_t GetVertexCount() override { return 8; }
    int32_t GetIndexCount() override { return 12; }
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t) override
    {
        for (int i = 0; i < 8; ++i)
            vertices[i] = m_vertices[i];
        for (int i = 0; i < 12; ++i)
            indices[i] = static_cast<uint16_t>(kIndices[i] + baseVertex);
    }
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}
    void GetMaterial(CountedPtr<CPMaterial>& material) const override { material = m_material; }
    MeshBuffers* GetStaticBuffers() const override { return m_buffers.get(); }
    const Matrix& GetStaticWorldMatrix() const override { return m_world; }

    static constexpr uint16_t kIndices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    CPMaterial* m_material;
    MeshVertex m_vertices[8];
    std::shared_ptr<MeshBuffers> m_buffers;
    Matrix m_world = MatrixIdentity();
};

GfxDevice* MakeQuietDevice()
{
    NullDevice* device = NullDevice::Create();
    device->SetLogging(false);
    return device;
}

/// A game folder with 50 effects, the material manager, a started renderer and 5,000 game objects.
class FrameWorld {
public:
    explicit FrameWorld(bool statics)
    {
        std::string pattern = (fs::temp_directory_path() / "vortaxa-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        fs::create_directories(m_folder / "Data" / "Effects");
        const std::string effect = "fx 1\nparam texture tex0\nparam float4x4 g_mViewProjection\n"
                                   "param float4x4 g_mWorldViewProjection\ntechnique t\n  pass p\n    fixed\n";
        auto effectName = [](int i) { return std::string("m").append(std::to_string(i)) + ".fx"; };
        for (int i = 0; i < 50; ++i)
            std::ofstream(m_folder / "Data" / "Effects" / effectName(i)) << effect;
        std::ofstream(m_folder / "Data" / "Effects" / "simple.fx") << effect;
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder);
        Config::screenWidth = 1024;
        Config::screenHeight = 768;

        InstallRenderServices();
        m_materials = std::make_unique<MaterialManager>();
        m_render = std::make_unique<CPRender>(MakeQuietDevice);
        if (!m_render->Start())
            std::abort();
        const int layers[3] = {16, 20, 205};
        std::vector<CPMaterial*> materials;
        for (int i = 0; i < 50; ++i)
            materials.push_back(m_materials->GetMaterial(layers[i % 3], effectName(i), {}).Get());
        std::vector<MeshVertex> vertices(8);
        std::vector<std::shared_ptr<MeshBuffers>> meshes;
        for (int i = 0; statics && i < 50; ++i)
            meshes.push_back(m_render->GetMeshBuffers(std::string("mesh").append(std::to_string(i)), vertices.data(),
                                                      BenchObject::kIndices, 8, 12));
        for (int i = 0; i < 5000; ++i) {
            m_parts.push_back(std::make_unique<BenchObject>(materials[size_t(i % 50)], float(i)));
            if (statics) {
                m_parts.back()->m_buffers = meshes[size_t(i / 100)];
                m_parts.back()->m_world = MatrixTranslation(float(i), 0, 0);
            }
            m_objects.push_back(std::make_unique<CPGameObject>(std::string("o").append(std::to_string(i))));
            m_objects.back()->SetKind(GameObjectKind::Mesh);
            m_objects.back()->SetRenderPart(m_parts.back().get());
        }
    }
    ~FrameWorld()
    {
        m_render.reset();
        m_objects.clear();
        m_parts.clear();
        m_materials.reset();
        GetPathResolver().SetRoot(m_savedRoot);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    /// The bytes a dynamic frame writes into the ring: every object's vertices and indices.
    size_t FilledBytes() const
    {
        size_t bytes = 0;
        for (const auto& part : m_parts)
            bytes += size_t(part->GetVertexCount()) * sizeof(MeshVertex) + size_t(part->GetIndexCount()) * 2;
        return bytes;
    }

    void Frame()
    {
        ++g_frameNumber;
        CPRenderBlock& block = *m_render->GetRenderBlock();
        for (const auto& o : m_objects)
            block.AddObject(o.get());
        m_render->Update();
    }

private:
    fs::path m_folder, m_savedRoot;
    std::unique_ptr<MaterialManager> m_materials;
    std::unique_ptr<CPRender> m_render;
    std::vector<std::unique_ptr<BenchObject>> m_parts;
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

/// The reference: one copy of as many bytes as the dynamic frame fills, between buffers touched beforehand.
void BM_Reference_CopyFrameGeometry(benchmark::State& state)
{
    size_t bytes = 0;
    {
        FrameWorld world(false);
        bytes = world.FilledBytes();
    }
    std::vector<char> from(bytes, 1), to(bytes, 0);
    const double start = ThreadCpuNs();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    g_copyNs = (ThreadCpuNs() - start) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["bytes"] = double(bytes);
}

void BM_FrameDynamicObjects(benchmark::State& state)
{
    FrameWorld world(false);
    world.Frame(); // registers the materials on their layers
    const double start = ThreadCpuNs();
    for (auto _ : state)
        world.Frame();
    const double frameNs = (ThreadCpuNs() - start) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 5000);
    if (g_copyNs > 0)
        state.counters["xCopy"] = frameNs / g_copyNs;
}

void BM_FrameStaticObjects(benchmark::State& state)
{
    FrameWorld world(true);
    world.Frame();
    for (auto _ : state)
        world.Frame();
    state.SetItemsProcessed(state.iterations() * 5000);
}

} // namespace

// The copy goes first: the dynamic frame reports its ratio to it.
BENCHMARK(BM_Reference_CopyFrameGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameDynamicObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStaticObjects)->Unit(benchmark::kMicrosecond);
