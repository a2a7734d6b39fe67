/*
 * Keeps two process-wide device pointers, the renderer's and the sky's, and draws a sky object's
 * indexed triangle list through the sky's one, either plainly or once per effect pass.
 */
#include "Render/RenderDevice.h"

#include "Render/FxEffect.h"
#include "Render/MeshVertex.h"

namespace {
GfxDevice* g_renderDevice = nullptr;
GfxDevice* g_skyDevice = nullptr;
} // namespace

GfxDevice* RenderDevice() { return g_renderDevice; }
void SetRenderDevice(GfxDevice* device) { g_renderDevice = device; }
GfxDevice* SkyDevice::Get() { return g_skyDevice; }
void SkyDevice::Set(GfxDevice* device) { g_skyDevice = device; }

HRESULT SkyDevice::DrawVertexObject(const SkyDrawable& object)
{
    GfxDevice* device = g_skyDevice;
    // A null effect with plainWithoutEffect false is refused like a missing buffer, not silently
    // skipped.
    if (!device || !object.vertices || !object.indices || (!object.effect && !object.plainWithoutEffect))
        return D3DERR_INVALIDCALL;
    device->SetFVF(kMeshVertexFVF);
    device->SetIndices(object.indices);
    device->SetStreamSource(0, object.vertices, 0, sizeof(MeshVertex));
    // Leftover indices are dropped: 10 indices give 3 triangles.
    const UINT triangles = object.indexCount / 3;
    auto draw = [&] {
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, object.vertexCount, 0, triangles);
    };
    if (!object.effect)
        return draw();
    FxEffect& effect = *object.effect;
    effect.SetTexture("tex0", object.texture);
    UINT passes = 0;
    HRESULT result = effect.Begin(&passes, 0);
    if (Failed(result))
        return result;
    // Only the last pass's draw result is returned, so an earlier pass's failure is overwritten.
    for (UINT pass = 0; pass < passes; ++pass) {
        effect.BeginPass(pass);
        result = draw();
        effect.EndPass();
    }
    effect.End();
    return result;
}
