#include "DemoScene.h"

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderObjectBase.h"
#include "Render/VideoPlayer.h"

#include <cstring>
#include <numbers>

/// Hand-made geometry with one material, already in world space (or screen pixels under a 2D camera).
class DemoGeometry : public RenderObjectBase {
public:
    explicit DemoGeometry(const CountedPtr<CPMaterial>& material) : m_material(material) {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "DemoGeometry"; }
    bool IsStatic() const override { return false; }
    void SetStatic(bool) override {}
    int32_t GetVertexCount() override { return static_cast<int32_t>(m_vertices.size()); }
    int32_t GetIndexCount() override { return static_cast<int32_t>(m_indices.size()); }
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t) override
    {
        std::memcpy(vertices, m_vertices.data(), m_vertices.size() * sizeof(MeshVertex));
        for (size_t i = 0; i < m_indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(m_indices[i] + baseVertex);
    }
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}
    void GetMaterial(CountedPtr<CPMaterial>& material) const override { material = m_material; }

    /// A quad of four corners in order around it, with texture coordinates over the whole texture.
    void Quad(const Vector3 (&corners)[4], uint32_t colour)
    {
        const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const auto base = static_cast<uint16_t>(m_vertices.size());
        for (int i = 0; i < 4; ++i) {
            MeshVertex v;
            v.position = corners[i];
            v.normal = {0, 0, 1};
            v.diffuse = colour;
            v.uv0 = uv[i];
            m_vertices.push_back(v);
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            m_indices.push_back(static_cast<uint16_t>(base + i));
    }
    /// An axis-aligned box of half size `h` around `c`.
    void Box(Vector3 c, float h, uint32_t colour)
    {
        auto p = [&](float x, float y, float z) { return Vector3{c.x + x * h, c.y + y * h, c.z + z * h}; };
        const Vector3 faces[6][4] = {
            {p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1)},     // top
            {p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1)}, // bottom
            {p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1)}, // front
            {p(1, 1, -1), p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1)},     // back
            {p(-1, 1, -1), p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1)}, // left
            {p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1)},     // right
        };
        for (const auto& face : faces)
            Quad(face, colour);
    }

private:
    CountedPtr<CPMaterial> m_material;
    std::vector<MeshVertex> m_vertices;
    std::vector<uint16_t> m_indices;
};

DemoScene::DemoScene(CPRender& render, MaterialManager& materials) : m_render(render)
{
    const float w = float(Config::screenWidth), h = float(Config::screenHeight);
    // The backdrop goes under the 3D scene, below the renderer's own screen camera on layer 195, so it brings its
    // own camera, which maps screen pixels (top left 0, 0) straight onto the screen; the panel on layer 205 is
    // drawn through the renderer's.
    m_backdropCamera = std::make_unique<CPBaseCamera>();
    m_backdropCamera->SetViewMatrix(MatrixOrthoOffCenterLH(0, w, h, 0, 0, 1));
    render.SetLayerCamera(10, m_backdropCamera.get());

    // An effect keeps its texture values from one material to the next, so the untextured quads have an effect of
    // their own: on the video's effect they would show the video.
    m_backdrop = std::make_unique<DemoGeometry>(materials.GetMaterial(10, "flat.fx", {}));
    m_backdrop->Quad({{0, 0, 0.5f}, {w, 0, 0.5f}, {w, h, 0.5f}, {0, h, 0.5f}}, 0xFF202020);
    m_panel = std::make_unique<DemoGeometry>(materials.GetMaterial(205, "flat.fx", {}));
    m_panel->Quad({{16, 16, 0.5f}, {80, 16, 0.5f}, {80, 48, 0.5f}, {16, 48, 0.5f}}, 0xFF0000FF);
    m_screen = std::make_unique<DemoGeometry>(materials.GetMaterial(205, "interface.fx", {"video"}));
    m_screen->Quad({{100, 16, 0.5f}, {164, 16, 0.5f}, {164, 48, 0.5f}, {100, 48, 0.5f}}, 0xFFFFFFFF);
    const CountedPtr<CPMaterial> boxMaterial = materials.GetMaterial(20, "demo.fx", {"demo.tga"});
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            m_boxes.push_back(std::make_unique<DemoGeometry>(boxMaterial));
            m_boxes.back()->Box({2.0f * x, 2.0f * y, 0}, 0.5f, 0xFFFFFFFF);
        }

    // Straight down onto the middle box's top; the field of view is set here, as fixed-view mode leaves it.
    m_camera = std::make_unique<CPCamera>();
    m_camera->m_fixedView = true;
    m_camera->m_fixedEye = {0, 0, 12};
    m_camera->m_fixedTarget = {0, 0, 0};
    m_camera->m_fixedUp = {0, 1, 0};
    for (const auto& c : {m_camera->GetMainCamera(), m_camera->GetFarCamera()}) {
        c->m_fov = std::numbers::pi_v<float> / 4;
        c->m_projectionDirty = true;
    }
    render.SetLayerCamera(16, m_camera->GetMainCamera());
}

// The cameras go first: a deleted camera leaves the renderer's layers.
DemoScene::~DemoScene()
{
    m_camera.reset();
    m_backdropCamera.reset();
}

void DemoScene::DrawFrame(VideoPlayer* player)
{
    ++g_frameNumber;
    m_camera->m_needsUpdate = true;
    m_camera->Update();
    CountedPtr<CPRenderBlock> block = m_render.GetRenderBlock();
    block->AddParticleObject(m_backdrop.get());
    for (const auto& box : m_boxes)
        block->AddParticleObject(box.get());
    block->AddParticleObject(m_panel.get());
    if (player) {
        g_frameTime = 1.0f / 30; // the video moves on at a steady 30 frames a second
        player->Update();
        block->AddParticleObject(m_screen.get());
    }
    m_render.Update();
}
