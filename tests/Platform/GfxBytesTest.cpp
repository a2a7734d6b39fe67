// The bytes behind buffers, textures and in-memory surfaces: zeros until written, however they were made, and
// the device's own buffers cleared lazily yet read exactly as a clear left them.

#include "Platform/Gfx/GfxBytes.h"
#include "Platform/Gfx/NullDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool AllZero(const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); }

TEST(GfxBytes, ReadAsZerosAfterEveryAssignAndMoveOwnership)
{
    // Sizes on both sides of the allocator's mapping threshold, and memory freed and taken again.
    for (size_t size : {size_t(1), size_t(4096), size_t(1) << 20, size_t(3) << 20}) {
        GfxBytes bytes(size);
        ASSERT_EQ(size, bytes.size());
        EXPECT_TRUE(AllZero(bytes.data(), size)) << size;
        std::memset(bytes.data(), 0xAB, size);
        bytes.assign(size);
        EXPECT_TRUE(AllZero(bytes.data(), size)) << "reused memory is cleared, " << size;
    }
    GfxBytes a(16);
    a.data()[3] = 7;
    GfxBytes b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(nullptr, a.data());
    ASSERT_EQ(16u, b.size());
    EXPECT_EQ(7, b.data()[3]);
    a = std::move(b);
    EXPECT_EQ(7, a.data()[3]);
    a.assign(0);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(nullptr, a.data());
}

D3DPRESENT_PARAMETERS Windowed()
{
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 8;
    p.BackBufferHeight = 4;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    return p;
}

class LazyClearTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_device = NullDevice::Create();
        GfxDevice* opened = nullptr;
        D3DPRESENT_PARAMETERS params = Windowed();
        ASSERT_EQ(D3D_OK, m_device->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &opened));
    }
    void TearDown() override
    {
        m_device->Release();
        m_device->Release();
    }
    uint32_t BackPixel(size_t i) const
    {
        uint32_t p = 0;
        std::memcpy(&p, m_device->BackBufferPixels().data() + i * 4, 4);
        return p;
    }
    NullDevice* m_device = nullptr;
};

TEST_F(LazyClearTest, TheBackBufferReadsAsTheLastClearLeftIt)
{
    EXPECT_EQ(0u, BackPixel(0)) << "a new back buffer is black and clear";
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0);
    for (size_t i : {size_t(0), size_t(17), size_t(31)})
        EXPECT_EQ(0xFF405060u, BackPixel(i)) << i;
    // A clear of the depth buffer alone leaves the colours as they were.
    m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
    EXPECT_EQ(0xFF405060u, BackPixel(5));
}

TEST_F(LazyClearTest, ACopyIntoAClearedBackBufferLandsOnTheClearedPixels)
{
    GfxTexture* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                              &texture));
    GfxSurface *level = nullptr, *back = nullptr;
    texture->GetSurfaceLevel(0, &level);
    m_device->GetRenderTarget(0, &back);
    m_device->SetRenderTarget(0, level);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFAA0000, 1.0f, 0);
    m_device->SetRenderTarget(0, back);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000BB, 1.0f, 0);
    const RECT left{0, 0, 4, 4};
    ASSERT_EQ(D3D_OK, m_device->StretchRect(level, nullptr, back, &left, D3DTEXF_POINT));
    EXPECT_EQ(0xFFAA0000u, BackPixel(0));
    EXPECT_EQ(0xFF0000BBu, BackPixel(4)) << "the right half keeps the clear";
    // The other way: the back buffer's pending clear is what a copy out of it reads.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00CC00, 1.0f, 0);
    ASSERT_EQ(D3D_OK, m_device->StretchRect(back, nullptr, level, nullptr, D3DTEXF_POINT));
    uint32_t copied = 0;
    std::memcpy(&copied, texture->LevelBytes(0, 0) + 4 * 9, 4);
    EXPECT_EQ(0xFF00CC00u, copied);
    level->Release();
    back->Release();
    texture->Release();
}

} // namespace
