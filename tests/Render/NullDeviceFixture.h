#pragma once
// An open in-memory device installed as the renderer's device, for tests of drawing resources without a renderer.

#include "TestSupport/NullDeviceSupport.h"

#include <gtest/gtest.h>

class NullDeviceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 640;
        p.BackBufferHeight = 480;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        m_device = InstallNullDevice(p);
        ASSERT_TRUE(m_device);
    }
    void TearDown() override { RemoveNullDevice(m_device); }

    NullDevice* m_device = nullptr;
};
