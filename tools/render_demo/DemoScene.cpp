#include "DemoScene.h"
#include "DemoGeometry.h"

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/VideoPlayer.h"

#include <cstring>
#include <numbers>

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
    m_screen = std::make_unique<DemoGeometry>(materials.GetMaterial(205, "panel.fx", {"video"}));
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
