// Frames that would show what the window shows already are not drawn: a menu that does not change would otherwise
// cost a whole frame of drawing every refresh, which on a software rasterizer keeps cores busy for nothing. The
// decision is taken from what the frame is drawn from (never from the drawn pixels, which would make the
// processor wait for the graphics card): the geometry the block filled, the layers' cameras and matrices, the
// materials' textures and the values of their effects. A frame is drawn whatever it holds after the window was
// uncovered or the device was cleared, drawn to or set up between frames (a reset, the loading screen); frames of
// a level (a camera, the sky, debug lines) are always drawn.

#include "Render/Render.h"

#include "Core/ConfigRegistry.h"
#include "Platform/Gfx/GfxFrameChanges.h"
#include "Platform/Gfx/GfxResource.h"
#include "Platform/Window/WindowMessageQueue.h"
#include "Render/Effect.h"
#include "Render/FrameHash.h"
#include "Render/FxEffect.h"
#include "Render/LevelView.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Render/RenderBlock.h"
#include "Render/Texture.h"

namespace {

// Even an unchanged frame is drawn after this many were left out, so that a change outside what the fingerprint
// sees (a texture the graphics card itself draws into) shows within half a second.
constexpr int32_t kMostUnchangedInARow = 30;

uint64_t HashBuffer(uint64_t hash, const uint8_t* bytes, size_t length, size_t first, size_t count, size_t stride)
{
    if (!bytes || first >= length)
        return hash;
    const size_t size = std::min(count * stride, length - first * stride);
    return FrameHashBytes(hash, bytes + first * stride, size);
}

uint64_t HashBatch(uint64_t hash, const CPIVBlock& batch)
{
    hash = FrameHashValue(hash, batch.m_enabled);
    if (!batch.m_enabled)
        return hash;
    // The ring hands each frame other buffers: what counts is the geometry in them.
    for (const CPIVBlock::Range& range : batch.m_ranges) {
        if (range.vertexBuffer)
            hash = HashBuffer(hash, range.vertexBuffer->Bytes(), range.vertexBuffer->Length(),
                              static_cast<size_t>(range.startVertex), static_cast<size_t>(range.vertexCount),
                              sizeof(MeshVertex));
        if (range.indexBuffer)
            hash = HashBuffer(hash, range.indexBuffer->Bytes(), range.indexBuffer->Length(),
                              static_cast<size_t>(range.startIndex), static_cast<size_t>(range.indexCount),
                              sizeof(uint16_t));
    }
    for (const RenderObjectBase* object : batch.m_staticObjects) {
        hash = FrameHashValue(hash, object->GetStaticBuffers());
        hash = FrameHashValue(hash, object->GetStaticWorldMatrix());
    }
    return hash;
}

uint64_t HashTextures(uint64_t hash, const CPTextureBlock* block)
{
    if (!block)
        return hash;
    for (int32_t i = 0; i < block->Count(); ++i) {
        const CPTexture* texture = block->Get(i);
        GfxBaseTexture* bindable = texture ? texture->Bindable() : nullptr;
        hash = FrameHashValue(hash, bindable);
        if (bindable)
            hash = FrameHashValue(hash, bindable->ContentVersion());
    }
    return hash;
}

} // namespace

uint64_t CPRender::FrameFingerprint() const
{
    uint64_t hash = FrameHashValue(0, m_fade);
    hash = FrameHashValue(hash, Config::bloom);
    hash = FrameHashValue(hash, m_multisampling);
    hash = FrameHashValue(hash, Config::aniso);
    hash = FrameHashValue(hash, m_ambientColor);
    hash = FrameHashValue(hash, m_ambient);
    hash = FrameHashValue(hash, m_lightCoefficient);
    for (int32_t i = 0; i < m_lights.Count(); ++i)
        hash = FrameHashValue(hash, m_lights.Light(i));
    for (const auto& [key, layer] : m_layers.Layers()) {
        hash = FrameHashValue(hash, key);
        hash = FrameHashValue(hash, layer.number);
        hash = FrameHashValue(hash, layer.users);
        if (layer.users <= 0 || layer.number < 0)
            continue;
        if (layer.camera) {
            hash = FrameHashValue(hash, layer.camera->m_view);
            hash = FrameHashValue(hash, layer.camera->m_projection);
        }
        hash = FrameHashValue(hash, layer.hasWorld);
        if (layer.hasWorld)
            hash = FrameHashValue(hash, layer.world);
        for (const auto& [effectKey, entry] : layer.effects) {
            hash = FrameHashValue(hash, entry.effect);
            hash = FrameHashValue(hash, entry.users);
            if (entry.users < 1)
                continue;
            if (FxEffect* fx = entry.effect ? entry.effect->Effect() : nullptr)
                hash = fx->HashValues(hash);
            for (const auto& [blockKey, material] : entry.materials) {
                hash = FrameHashValue(hash, material.material);
                hash = HashTextures(hash, material.textures);
                for (const CPIVBlock* batch : material.material->Batches())
                    hash = HashBatch(hash, *batch);
            }
        }
    }
    return hash;
}

bool CPRender::FrameUnchanged()
{
    const uint64_t exposures = WindowExposures();
    const bool exposed = exposures != m_exposures;
    m_exposures = exposures;
    // A level's frames change with its clock and are not worth a look; the first frame after one is drawn. Nor is
    // a frame on a device that cannot leave one out: there the fingerprint would read all of the frame's geometry
    // for nothing.
    if (g_currentCamera || GetLevelView() || m_debugPending || !m_debugLines.empty() || m_motionBlur ||
        !m_device->CanWaitForRefresh()) {
        m_redraw = true;
        ++m_framesDrawn;
        return false;
    }
    const uint64_t fingerprint = FrameFingerprint();
    const bool deviceChanged = TakeChangesOutsideScene();
    const bool forced = m_redraw || exposed || deviceChanged || m_unchangedRun >= kMostUnchangedInARow;
    m_redraw = false;
    if (!forced && fingerprint == m_lastFingerprint && m_device->WaitForRefresh()) {
        ++m_framesUnchanged;
        ++m_unchangedRun;
        return true;
    }
    m_lastFingerprint = fingerprint;
    m_unchangedRun = 0;
    ++m_framesDrawn;
    return false;
}
