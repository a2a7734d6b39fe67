// The renderer's frame: batches flushed and built, the sky, the layers in ascending order with the post passes at
// their boundaries, the fade, and the batches emptied for the next frame.

#include "Render/Render.h"

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/FolderListing.h"
#include "Platform/Gfx/GfxResource.h"
#include "Render/Effect.h"
#include "Render/LevelView.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Render/PictureWork.h"
#include "Render/PostEffects.h"
#include "Render/RenderBlock.h"
#include "Render/RenderHooks.h"

#include <cstring>

namespace {

constexpr const char* kSource = "Render\\PRender";
// Post passes start before the first layer at or above these numbers.
constexpr int32_t kSpeedBlurLayer = 120;
// This is the same number as kScreenLayer, so bloom runs just before the first layer drawn in
// screen pixels.
constexpr int32_t kBloomLayer = 195;
// The debug lines are emptied after the layer of the level's objects.
constexpr int32_t kDebugLayer = 20;
// Entries not drawn for this many frames are dropped.
constexpr uint32_t kEntryLifetime = 10;

// Copies D3DMATRIX's float array byte for byte, so Matrix's m must match it in size and element
// order.
D3DMATRIX ToD3D(const Matrix& m)
{
    D3DMATRIX d;
    std::memcpy(d.m, m.m, sizeof d.m);
    return d;
}

void SetTransform(GfxDevice& device, D3DTRANSFORMSTATETYPE type, const Matrix& m)
{
    const D3DMATRIX d = ToD3D(m);
    device.SetTransform(type, &d);
}

} // namespace

CountedPtr<CPRenderBlock> CPRender::GetRenderBlock() const { return m_renderBlock.get(); }

// Each call adds a user to the layer, even when it only replaces the camera.
void CPRender::SetLayerCamera(int32_t layer, const CountedPtr<CPBaseCamera>& camera)
{
    m_layers.SetCamera(layer, camera.Get());
}

void CPRender::SetLayerWorldMatrix(const Matrix& matrix, int32_t layer) { m_layers.SetWorldMatrix(matrix, layer); }

void CPRender::RegisterMaterial(CPMaterial& material) { m_layers.Register(material); }

void CPRender::SetPostEffects(std::unique_ptr<PostEffects> effects) { m_postEffects = std::move(effects); }

// Each exit of Update after the device check ends here, so the next frame starts with no flushed
// blocks, an empty render block and a zero object count.
void CPRender::EndFrameBatches()
{
    m_flushedBlocks.clear();
    if (m_renderBlock)
        m_renderBlock->Clear();
    m_objectsConsidered = 0;
}

void CPRender::ReleaseFrameResources()
{
    EndFrameBatches();
    if (m_renderBlock && m_renderBlock->Ring())
        m_renderBlock->Ring()->OnLostDevice();
    m_loadingScreen.Release();
    m_meshBuffers.Release();
}

void CPRender::Update()
{
    // The renderer runs last in a pass of the task kernel: the pictures the next pass's scripts load, and the
    // folders their lookups list, share new allowances.
    BeginPictureWorkFrame();
    BeginFolderListingFrame();
    if (!m_device)
        return;
    GfxDevice& d = *m_device;

    if (m_renderBlock)
        m_renderBlock->Flush();
    // A lost device draws nothing; what was queued for this frame is dropped so that nothing is drawn twice later.
    // The test comes before the build, which could only fail to lock buffers the loss has taken.
    if (Failed(d.TestCooperativeLevel())) {
        EndFrameBatches();
        m_lights.Clear();
        return;
    }
    for (CPRenderBlock* block : m_flushedBlocks)
        block->Build();
    m_flushedBlocks.clear();
    // An unchanged frame is neither drawn nor presented, but it still drops its batches and lights
    // as a lost one does.
    if (FrameUnchanged()) {
        EndFrameBatches();
        m_lights.Clear();
        return;
    }

    // Forgets which buffers BindBuffers last set, because other code, such as the sky's draws,
    // sets the device's stream and indices without updating this cache.
    m_boundVertices = nullptr;
    m_boundIndices = nullptr;
    d.BeginScene();
    // Only depth is cleared, so the colour buffer keeps the previous frame's pixels until the sky
    // and the layers draw over them.
    d.Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);

    // Without a camera (before any level) batches are drawn with identity matrices.
    Matrix view = MatrixIdentity(), projection = MatrixIdentity(), skyView, skyProjection;
    CPPerspectiveCamera* camera = g_currentCamera.Get();
    if (camera) {
        view = camera->m_view;
        projection = camera->m_projection;
        // The sky and the lens flare see only the camera's rotation, through a fixed lens.
        const Vector3 direction = Vec3Normalize(camera->m_target - camera->m_eye);
        skyView = MatrixLookAtLH({0, 0, 0}, direction, camera->m_up);
        // A fixed 60-degree (1.0471976 radian) lens at 4:3, near 1 and far 2000, whatever the
        // screen size.
        skyProjection = MatrixPerspectiveFovLH(1.0471976f, 4.0f / 3.0f, 1.0f, 2000.0f);
        // WorldToScreen projects through this rotation-only matrix, so it places points given
        // relative to the eye; without a camera it keeps its previous value.
        m_worldToScreen = skyView * skyProjection;
        if (EffectManager* effects = GetEffectManager(); effects && effects->SharedEffect()) {
            FxEffect* shared = effects->SharedEffect();
            const EffectManager::SharedHandles& h = effects->Shared();
            const float k = m_lightCoefficient;
            const D3DLIGHT9& sun = m_lights.Sun();
            shared->SetMatrix(h.viewInverse, camera->m_viewInverse);
            shared->SetVector(h.light, {sun.Direction.x, sun.Direction.y, sun.Direction.z, 1});
            // Colour and ambient are scaled by the light coefficient, and w carries that
            // coefficient: k = 0.5 with a diffuse of (1, 0.8, 0.6) gives (0.5, 0.4, 0.3, 0.5).
            shared->SetVector(h.lightColor, {k * sun.Diffuse.r, k * sun.Diffuse.g, k * sun.Diffuse.b, k});
            shared->SetVector(h.ambient, m_ambient * k);
            shared->SetVector(h.cameraPos, {camera->m_eye.x, camera->m_eye.y, camera->m_eye.z, 1});
        }
    }
    if (m_multisampling)
        d.SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
    // The sky is drawn before any layer, through its own transforms, and only with a camera, a sky
    // and a level view.
    if (camera && m_sky && GetLevelView()) {
        SetTransform(d, D3DTS_WORLD, MatrixIdentity());
        SetTransform(d, D3DTS_VIEW, skyView);
        SetTransform(d, D3DTS_PROJECTION, skyProjection);
        m_sky->Render(g_frameTime);
    }
    // After the sky, the FVF, the world transform and, when there is a camera, view and projection
    // are set back for the layers.
    d.SetFVF(FVF_MESHVERTEX);
    SetTransform(d, D3DTS_WORLD, MatrixIdentity());
    if (camera) {
        SetTransform(d, D3DTS_VIEW, view);
        SetTransform(d, D3DTS_PROJECTION, projection);
    }
    d.SetRenderState(D3DRS_LIGHTING, 1);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);

    DrawLayers(view, projection);

    m_boundVertices = nullptr;
    m_boundIndices = nullptr;
    m_lights.Clear();
    // A fade equal to m_fadeMax draws no quad; SetFade(0.25) stores 64 (clamped to m_fadeMax), and
    // any value below the maximum draws the quad with it.
    if (m_fade < static_cast<float>(m_fadeMax))
        DrawFadeQuad(d, m_fade, Config::screenWidth, Config::screenHeight);
    d.EndScene();
    d.Present();
    EndFrameBatches();
}

// The pass runs only when Config::bloom is non-zero and post effects are set, but the multisample
// toggling and the buffer-cache reset happen on every call.
void CPRender::RunPostPass(void (PostEffects::*pass)())
{
    // The passes read the back buffer, which a multisampled target cannot hand them.
    if (m_multisampling)
        m_device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 0);
    if (Config::bloom != 0 && m_postEffects)
        (m_postEffects.get()->*pass)();
    m_boundVertices = nullptr;
    m_boundIndices = nullptr;
    if (m_multisampling)
        m_device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
}

// Skips the device calls only when both the vertex and the index buffer match the last pair bound;
// a change in either rebinds both.
void CPRender::BindBuffers(GfxVertexBuffer* vertices, GfxIndexBuffer* indices)
{
    if (vertices == m_boundVertices && indices == m_boundIndices)
        return;
    m_device->SetStreamSource(0, vertices, 0, sizeof(MeshVertex));
    m_device->SetIndices(indices);
    m_boundVertices = vertices;
    m_boundIndices = indices;
}

void CPRender::DrawLayers(const Matrix& view, const Matrix& projection)
{
    GfxDevice& d = *m_device;
    // Each post pass runs at most once per frame, and one layer starts at most one of them: with
    // layers 20, 150 and 200, speed blur runs before 150 and bloom runs before 200.
    bool speedBlurDone = false, bloomDone = false;
    int32_t cameraLayers = 0;
    // Becomes true once a static object has written its own world transform, so that the next
    // dynamic batch restores the layer's.
    m_perObjectWorld = false;
    const auto frame = static_cast<uint32_t>(g_frameNumber);
    for (auto& [key, layer] : m_layers.Layers()) {
        // Boundaries count for every layer in the map, drawn or not; a layer with only a world matrix keeps the
        // number 0 and starts neither pass.
        if (layer.number >= kSpeedBlurLayer && !speedBlurDone) {
            speedBlurDone = true;
            RunPostPass(&PostEffects::SpeedBlur);
        } else if (layer.number >= kBloomLayer && !bloomDone) {
            bloomDone = true;
            RunPostPass(&PostEffects::Bloom);
        }
        if (layer.users <= 0 || layer.number < 0)
            continue;
        // A layer without a camera keeps the previous layer's view and projection on the device;
        // the effects get the frame camera's matrices either way.
        if (layer.camera) {
            ++cameraLayers;
            SetTransform(d, D3DTS_VIEW, layer.camera->m_view);
            SetTransform(d, D3DTS_PROJECTION, layer.camera->m_projection);
        }
        if (layer.hasWorld)
            SetTransform(d, D3DTS_WORLD, layer.world);
        layer.lastDrawn = frame;
        for (auto it = layer.effects.begin(); it != layer.effects.end();) {
            EffectEntry& entry = it->second;
            if (entry.users < 1) {
                // An effect entry with no materials left is kept for up to kEntryLifetime frames
                // after its last use, then erased.
                if (frame - entry.lastUsed > kEntryLifetime) {
                    it = layer.effects.erase(it);
                    continue;
                }
                ++it;
                continue;
            }
            DrawEffectEntry(layer, entry, view, projection);
            ++it;
        }
        // Layer 20 empties the debug lines only when exactly one camera layer has been drawn so
        // far this frame, counting layer 20 itself.
        if (layer.number == kDebugLayer && cameraLayers == 1) {
            m_debugLines.clear();
            m_debugPending = false;
        }
    }
}

void CPRender::DrawEffectEntry(RenderLayer& layer, EffectEntry& entry, const Matrix& view, const Matrix& projection)
{
    GfxDevice& d = *m_device;
    const auto frame = static_cast<uint32_t>(g_frameNumber);
    // An effect that compiled nothing (not even a fallback) cannot begin; its materials wait.
    FxEffect* fx = entry.effect ? entry.effect->Effect() : nullptr;
    UINT passes = 0;
    // An effect that fails to begin skips all its materials this frame, and their batches are not
    // cleared here.
    if (!fx || Failed(fx->Begin(&passes, 0)))
        return;
    entry.lastUsed = frame;
    const Matrix viewProjection = view * projection;
    for (auto it = entry.materials.begin(); it != entry.materials.end();) {
        MaterialEntry& m = it->second;
        std::vector<CPIVBlock*>& batches = m.material->m_batches;
        if (batches.empty()) {
            // Unsigned subtraction wraps: a material never drawn (kNeverDrawn) with no batches at
            // frame 5 gives 5 - 4294967295 = 6 and stays; at frame 10 it gives 11 and is erased.
            if (frame - m.lastDrawn > kEntryLifetime) {
                // Its next batch registers the material again.
                m.material->m_registered = false;
                it = entry.materials.erase(it);
                --entry.users;
                // Undoes one user on the effect entry and one on the layer, matching what Register
                // added.
                --layer.users;
                continue;
            }
            ++it;
            continue;
        }
        // The texture block is set once per material, before any of its batches.
        if (m.textures)
            entry.effect->SetTextures(*m.textures);
        m.lastDrawn = frame;
        for (CPIVBlock* batch : batches) {
            if (!batch->m_enabled)
                continue;
            if (batch->m_vertexCount > 0) {
                // Restores the layer's world, or identity, after a static object changed it; the
                // flag carries this across batches and materials.
                if (m_perObjectWorld) {
                    SetTransform(d, D3DTS_WORLD, layer.hasWorld ? layer.world : MatrixIdentity());
                    m_perObjectWorld = false;
                }
                // These are set before BeginPass, so no CommitChanges is issued here, unlike the
                // static objects below, whose matrices change inside a pass.
                fx->SetMatrix(entry.viewProjection, viewProjection);
                fx->SetMatrix(entry.view, view);
                for (const CPIVBlock::Range& range : batch->m_ranges) {
                    BindBuffers(range.vertexBuffer, range.indexBuffer);
                    // Each range is drawn once per pass as indexCount / 3 triangles, so 300
                    // indices give 100; a pass that fails to begin gets no EndPass.
                    for (UINT pass = 0; pass < passes; ++pass) {
                        if (Failed(fx->BeginPass(pass)))
                            continue;
                        const HRESULT hr = d.DrawIndexedPrimitive(
                            D3DPT_TRIANGLELIST, 0, static_cast<UINT>(range.startVertex),
                            static_cast<UINT>(range.vertexCount), static_cast<UINT>(range.startIndex),
                            static_cast<UINT>(range.indexCount / 3));
                        if (Failed(hr))
                            ReportGfxError(kSource, __LINE__, hr);
                        fx->EndPass();
                    }
                }
            }
            if (!batch->m_staticObjects.empty()) {
                // Here passes are the outer loop: each pass begins once, and every static object
                // is drawn within it with its matrices committed.
                for (UINT pass = 0; pass < passes; ++pass) {
                    if (Failed(fx->BeginPass(pass)))
                        continue;
                    for (const RenderObjectBase* object : batch->m_staticObjects) {
                        const MeshBuffers* buffers = object->GetStaticBuffers();
                        if (!buffers)
                            continue;
                        const Matrix& world = object->GetStaticWorldMatrix();
                        fx->SetMatrix(entry.worldViewProjection, world * viewProjection);
                        if (entry.worldView)
                            fx->SetMatrix(entry.worldView, world * view);
                        fx->SetMatrix(entry.world, world);
                        fx->CommitChanges();
                        // The fixed-function world is set too, and the flag makes the next dynamic
                        // batch restore the layer's.
                        SetTransform(d, D3DTS_WORLD, world);
                        m_perObjectWorld = true;
                        BindBuffers(buffers->m_vertexBuffer, buffers->m_indexBuffer);
                        const HRESULT hr = d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
                                                                  static_cast<UINT>(buffers->m_vertexCount), 0,
                                                                  static_cast<UINT>(buffers->m_primitiveCount));
                        if (Failed(hr))
                            ReportGfxError(kSource, __LINE__, hr);
                    }
                    fx->EndPass();
                }
            }
        }
        // Emptying the batches here means the material must be queued again next frame, or it
        // starts to age out.
        m.material->ClearBatches();
        ++it;
    }
    fx->End();
}
