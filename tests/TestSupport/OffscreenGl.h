#pragma once
// Opens a real OpenGL device on SDL's offscreen driver (EGL on Mesa, no display) for read-back tests.

#include "Platform/Gfx/GfxErrors.h"
#include "Platform/Gfx/GlDevice.h"

#include <cstdlib>
#include <string>

/// A windowed 32-bit back buffer with a depth surface, as the read-back tests draw into.
inline D3DPRESENT_PARAMETERS OffscreenGlParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    return p;
}

/// Opens the adapter and a device; false with the reason (for GTEST_SKIP) when this machine has no usable GL.
inline bool OpenOffscreenGl(D3DPRESENT_PARAMETERS p, GlDevice*& adapter, GlDevice*& device, std::string& whyNot)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    adapter = GlDevice::Create();
    if (!adapter) {
        whyNot = "SDL's video subsystem cannot start here";
        return false;
    }
    GfxDevice* opened = nullptr;
    const HRESULT hr = adapter->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &opened);
    if (hr != D3D_OK) {
        adapter->Release();
        adapter = nullptr;
        whyNot = std::string("no OpenGL 3.3 context can be created (") + GfxErrorName(hr) + ")";
        return false;
    }
    device = static_cast<GlDevice*>(opened);
    return true;
}
