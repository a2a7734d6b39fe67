#pragma once
// A started renderer on the in-memory device, with a material manager over a game folder the test writes, and
// render objects that write recognisable geometry: what the batching and frame tests drive.

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/MeshBuffers.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderInstaller.h"
#include "Render/RenderObjectBase.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

/// A render object of `vertices` vertices and `indices` indices (i mod vertices, plus the base). Vertex i's
/// position is (tag, i, 0), so a test can tell whose geometry lies where in a buffer.
class FakeRenderObject : public RenderObjectBase {
public:
    FakeRenderObject(CPMaterial* material, int32_t vertices, int32_t indices, float tag = 0)
        : m_material(material), m_vertices(vertices), m_indices(indices), m_tag(tag)
    {
    }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "FakeRenderObject"; }
    bool IsStatic() const override { return m_static; }
    void SetStatic(bool isStatic) override { m_static = isStatic; }
    int32_t GetVertexCount() override { return m_vertices; }
    int32_t GetIndexCount() override { return m_indices; }
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t) override
    {
        ++m_fills;
        for (int32_t i = 0; i < m_vertices; ++i) {
            vertices[i] = MeshVertex();
            vertices[i].position = {m_tag, float(i), 0};
        }
        for (int32_t i = 0; i < m_indices; ++i)
            indices[i] = static_cast<uint16_t>(i % m_vertices + baseVertex);
    }
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}
    void GetMaterial(CountedPtr<CPMaterial>& material) const override { material = m_material; }
    MeshBuffers* GetStaticBuffers() const override { return m_buffers.get(); }
    const Matrix& GetStaticWorldMatrix() const override { return m_world; }

    CPMaterial* m_material;
    int32_t m_vertices, m_indices;
    float m_tag;
    bool m_static = false;
    int m_fills = 0;
    std::shared_ptr<MeshBuffers> m_buffers;
    Matrix m_world = MatrixIdentity();
};

/// An effect file with one fixed pass that declares the matrices the frame sets.
inline std::string FixedEffect(int passes = 1)
{
    std::string text = "fx 1\nparam texture tex0\nparam float4x4 g_mViewProjection\nparam float4x4 g_mView\n"
                       "param float4x4 g_mWorldViewProjection\nparam float4x4 g_mWorldView\n"
                       "param float4x4 g_mWorld\ntechnique t\n";
    for (int p = 0; p < passes; ++p)
        text += "  pass p" + std::to_string(p) + "\n    fixed\n";
    return text;
}

class FrameFixture : public testing::Test {
protected:
    static GfxDevice* MakeDevice()
    {
        s_device = NullDevice::Create(s_caps);
        s_device->AddRef(); // the test's own reference
        return s_device;
    }

    void SetUp() override
    {
        InstallRenderServices();
        m_saved = {Config::screenWidth, Config::screenHeight, Config::fullScreen, Config::contrast, Config::bloom,
                   Config::blur, Config::staticGeometry};
        Config::screenWidth = 640;
        Config::screenHeight = 480;
        Config::fullScreen = 0;
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_dir.Path());
        m_dir.Write("Data/Effects/simple.fx", FixedEffect());
        m_savedFrame = g_frameNumber;
        s_caps = NullDevice::DefaultCaps();
    }
    void TearDown() override
    {
        m_render.reset();
        m_objects.clear();
        m_materials.reset();
        if (s_device)
            s_device->Release();
        s_device = nullptr;
        GetPathResolver().SetRoot(m_savedRoot);
        std::tie(Config::screenWidth, Config::screenHeight, Config::fullScreen, Config::contrast, Config::bloom,
                 Config::blur, Config::staticGeometry) = m_saved;
        g_frameNumber = m_savedFrame;
    }
    /// Starts the material manager and the renderer (call after writing the effects the test needs); a second
    /// call starts afresh, without the objects made so far.
    void Start()
    {
        m_render.reset();
        m_objects.clear();
        m_materials.reset();
        if (s_device)
            s_device->Release();
        s_device = nullptr;
        m_materials = std::make_unique<MaterialManager>();
        m_render = std::make_unique<CPRender>(&FrameFixture::MakeDevice);
        ASSERT_TRUE(m_render->Start());
        m_device = s_device;
    }
    CPMaterial* Material(int32_t layer, const std::string& effect = "simple.fx",
                         const std::vector<std::string>& textures = {})
    {
        return m_materials->GetMaterial(layer, effect, textures).Get();
    }
    FakeRenderObject* Object(CPMaterial* material, int32_t vertices = 4, int32_t indices = 6, float tag = 0)
    {
        m_objects.push_back(std::make_unique<FakeRenderObject>(material, vertices, indices, tag));
        return m_objects.back().get();
    }
    CPRenderBlock& Block() { return *m_render->GetRenderBlock(); }
    /// One frame: the objects handed to the render block, then the renderer's update, as the main loop does.
    void Frame(const std::vector<FakeRenderObject*>& objects)
    {
        ++g_frameNumber;
        for (FakeRenderObject* o : objects)
            Block().AddParticleObject(o);
        m_render->Update();
    }

    static inline NullDevice::Caps s_caps;
    static inline NullDevice* s_device = nullptr;

    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t> m_saved;
    int32_t m_savedFrame = 0;
    std::unique_ptr<MaterialManager> m_materials;
    std::unique_ptr<CPRender> m_render;
    NullDevice* m_device = nullptr;
    std::vector<std::unique_ptr<FakeRenderObject>> m_objects;
};
