#pragma once
// Where the drawing resources find their device. The renderer sets its device here as soon as it has created it
// (textures, effects and buffers made during its start-up need it) and publishes it to the sky at the end of Start.

#include "Platform/Gfx/GfxDevice.h"

/// The device the renderer created, or null when none is open. Tests set one directly.
GfxDevice* RenderDevice();
void SetRenderDevice(GfxDevice* device);

/// The global device pointer that the sky's vertex objects draw through; set by the renderer's Start, cleared by Stop.
struct SkyDevice {
    static GfxDevice* Get();
    static void Set(GfxDevice* device);
};

/// A factory of devices for the renderer: the OpenGL device in the game, the in-memory one in tests. The result
/// carries one reference; null when no device can be had.
using GfxDeviceFactory = GfxDevice* (*)();
