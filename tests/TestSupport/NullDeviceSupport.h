#pragma once
// The in-memory device opened and installed as the renderer's device, for tests and benchmarks of drawing code
// that run without a renderer.

#include "Platform/Gfx/NullDevice.h"
#include "Render/RenderDevice.h"

/// Makes an in-memory device (recording its calls unless `logging` is off), opens it with `p` and installs it as
/// the renderer's device. The caller holds the one reference; null, with nothing installed, when it did not open.
inline NullDevice* InstallNullDevice(D3DPRESENT_PARAMETERS p, bool logging = true)
{
    NullDevice* device = NullDevice::Create();
    device->SetLogging(logging);
    GfxDevice* opened = nullptr;
    if (device->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &opened) != D3D_OK) {
        device->Release();
        return nullptr;
    }
    opened->Release(); // the caller's reference is enough
    SetRenderDevice(device);
    return device;
}

/// Undoes InstallNullDevice (null is nothing to release).
inline void RemoveNullDevice(NullDevice* device)
{
    SetRenderDevice(nullptr);
    if (device)
        device->Release();
}
