#include "Render/RenderDevice.h"

namespace {
GfxDevice* g_renderDevice = nullptr;
GfxDevice* g_skyDevice = nullptr;
} // namespace

GfxDevice* RenderDevice() { return g_renderDevice; }
void SetRenderDevice(GfxDevice* device) { g_renderDevice = device; }
GfxDevice* SkyDevice::Get() { return g_skyDevice; }
void SkyDevice::Set(GfxDevice* device) { g_skyDevice = device; }
