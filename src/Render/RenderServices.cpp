// The renderer's services between frames: loading screen, fade, the light queue, ambient light, the sky, the
// world-to-screen projection, debug lines, the static mesh-buffer cache and the ground decal.

#include "Render/Render.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Base/Log.h"
#include "Render/GroundQuad.h"
#include "Render/RenderHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The debug lines are never drawn; without a layer 20 nothing empties them, so they are bounded here.
constexpr size_t kMaxDebugVertices = 65536;
// Where WorldToScreen puts a point that has no screen position (one level with the lens).
constexpr float kOffScreen = -1.0e6f;

} // namespace

void CPRender::DrawLoadingScreen(int32_t percent)
{
    ForceRedraw(); // the loading screen is drawn over the back buffer the next frame would otherwise keep
    if (m_device)
        m_loadingScreen.Draw(*m_device, percent, Config::screenWidth, Config::screenHeight);
}

void CPRender::SetFade(float v)
{
    if (std::isnan(v))
        return;
    v = std::clamp(v, 0.0f, 1.0f);
    m_fade = std::clamp(256.0f * v, 0.0f, static_cast<float>(m_fadeMax));
}

void CPRender::QueueLight(const D3DLIGHT9& light) { m_lights.Queue(light); }

void CPRender::ApplyLights()
{
    if (m_device)
        m_lights.Apply(*m_device);
    else
        m_lights.Clear();
}

void CPRender::SetAmbient(D3DCOLOR colour, float r, float g, float b)
{
    m_ambientColor = colour;
    m_ambient = {r, g, b, 1.0f};
    if (m_device)
        m_device->SetRenderState(D3DRS_AMBIENT, colour);
}

void CPRender::SetSky(int32_t sky)
{
    m_sky.reset();
    const auto& create = GetRenderHooks().createSky;
    if (!create) {
        LogError("SetSky(%d): no sky can be made\n", sky);
        return;
    }
    m_sky = create();
    if (!m_sky)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "skyscape%d.txt", sky);
    m_sky->Load(name);
}

void CPRender::WorldToScreen(Vector3& out, const Vector3& point) const
{
    const Vector4 p = Vec4Transform({point.x, point.y, point.z, 1.0f}, m_worldToScreen);
    // A point in the lens's own plane has no screen position; the flare must not be drawn at a NaN or infinity.
    if (!(std::fabs(p.w) >= 1e-6f)) {
        out = {kOffScreen, kOffScreen, 0};
        return;
    }
    const float w = static_cast<float>(Config::screenWidth), h = static_cast<float>(Config::screenHeight);
    out = {(p.x / p.w + 1.0f) * w * 0.5f, h * 0.5f - (p.y / p.w) * h * 0.5f, 0};
}

void CPRender::AddDebugLine(D3DCOLOR colour, const Vector3& p1, const Vector3& p2)
{
    if (m_debugLines.size() + 2 > kMaxDebugVertices)
        return;
    MeshVertex a, b;
    a.position = p1;
    a.diffuse = colour;
    b.position = p2;
    b.diffuse = colour;
    m_debugLines.push_back(a);
    m_debugLines.push_back(b);
    m_debugPending = true;
}

std::shared_ptr<MeshBuffers> CPRender::GetMeshBuffers(const std::string& name, const MeshVertex* vertices,
                                                      const uint16_t* indices, int32_t vertexCount,
                                                      int32_t indexCount)
{
    return m_meshBuffers.Get(m_device, name, vertices, indices, vertexCount, indexCount);
}

void CPRender::ReleaseMeshBuffers() { m_meshBuffers.Release(); }

void CPRender::DrawGroundQuad(CPGameObject* object, const Matrix& matrix, CPPhysicData* physics)
{
    const RenderHooks& hooks = GetRenderHooks();
    if (!object || !physics || !hooks.terrainCandidates || !hooks.terrain || !hooks.setGeometry)
        return;
    IPObject* part = object->GetRenderPart().Get();
    if (!part)
        return;
    if (!BuildGroundQuad(object->GetBoundingVolume().m_halfExtents, matrix, hooks.terrainCandidates(*physics),
                         hooks.terrain(), m_groundVertices, m_groundIndices))
        return;
    hooks.setGeometry(*part, m_groundVertices, m_groundIndices);
}
