#pragma once
// Where the drawing resources find their device. The renderer sets its device here as soon as it has created it
// (textures, effects and buffers made during its start-up need it) and publishes it to the sky at the end of Start.

#include "Platform/Gfx/GfxDevice.h"

/// The device the renderer created, or null when none is open. Tests set one directly.
GfxDevice* RenderDevice();
void SetRenderDevice(GfxDevice* device);

class FxEffect;

/// What one of the sky's vertex objects hands over to be drawn: its buffers, its texture and the effect chosen.
struct SkyDrawable {
    GfxVertexBuffer* vertices = nullptr;
    GfxIndexBuffer* indices = nullptr;
    UINT vertexCount = 0;
    UINT indexCount = 0;
    GfxBaseTexture* texture = nullptr; ///< set as the effect's "tex0"
    FxEffect* effect = nullptr;
    /// Without an effect: true draws the plain triangles with whatever states are set, false draws nothing.
    bool plainWithoutEffect = true;
};

/// The global device pointer that the sky's vertex objects draw through; set by the renderer's Start, cleared by Stop.
struct SkyDevice {
    static GfxDevice* Get();
    static void Set(GfxDevice* device);
    /// Draws the object's indexed triangle list (MeshVertex, stride 48) with its effect's passes, or plainly; the
    /// result is that of the last draw. Fails without a device, buffers, or an effect where one is needed.
    static HRESULT DrawVertexObject(const SkyDrawable& object);
};

/// A factory of devices for the renderer: the OpenGL device in the game, the in-memory one in tests. The result
/// carries one reference; null when no device can be had.
using GfxDeviceFactory = GfxDevice* (*)();
