#pragma once
// An open in-memory device installed as the renderer's device, for tests of drawing resources without a renderer.

#include "Platform/Gfx/NullDevice.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

class NullDeviceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        m_device = NullDevice::Create();
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 640;
        p.BackBufferHeight = 480;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        GfxDevice* opened = nullptr;
        ASSERT_EQ(D3D_OK, m_device->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &opened));
        opened->Release(); // the test's one reference is enough
        SetRenderDevice(m_device);
    }
    void TearDown() override
    {
        SetRenderDevice(nullptr);
        if (m_device)
            m_device->Release();
    }

    NullDevice* m_device = nullptr;
};
