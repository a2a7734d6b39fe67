// Read-back of the post passes on real OpenGL (SDL's offscreen driver): what they add to a uniform frame.

#include "Core/ConfigRegistry.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/FxEffect.h"
#include "Render/PostEffects.h"
#include "Render/RenderDevice.h"
#include "Render/TgaWriter.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/OffscreenGl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

constexpr UINT kW = 64, kH = 48;
constexpr D3DCOLOR kFrame = 0xFF404040;

/// A full-screen effect whose fragment shader is `body`; `tex0` is the picture it reads.
std::string ScreenEffect(const std::string& body)
{
    return "fx 1\nparam texture tex0\nparam texture tex1\nparam float SpeedRatio\nparam int Forward\n"
           "technique t\n  pass p\n    ZEnable false\n    AlphaBlendEnable false\n    vertex v\n    fragment f\n"
           "vertex v\nout vec2 v_uv;\nvoid main() { gl_Position = fx_Pixel(in_Position); v_uv = in_Tex0; }\nend\n"
           "fragment f\nin vec2 v_uv;\nvoid main() { " + body + " }\nend\n";
}

std::string SampleFile(const char* name)
{
    std::ifstream in(std::filesystem::path(VX_GAME_FOLDER) / "Data" / "Effects" / name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GlPostEffectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedBlur = Config::blur;
        auto p = OffscreenGlParameters(kW, kH);
        p.AutoDepthStencilFormat = D3DFMT_D16;
        std::string whyNot;
        if (!OpenOffscreenGl(p, m_adapter, m_device, whyNot))
            GTEST_SKIP() << whyNot;
        SetRenderDevice(m_device);
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_dir.Path());
    }
    void TearDown() override
    {
        Config::blur = m_savedBlur;
        if (!m_device)
            return;
        m_post.reset();
        GetPathResolver().SetRoot(m_savedRoot);
        SetRenderDevice(nullptr);
        m_device->Release();
        m_adapter->Release();
    }
    /// Clears the frame to `frame` with the renderer's blending, runs the pass and reads the middle pixel.
    D3DCOLOR Run(void (PostEffects::*pass)(), D3DCOLOR frame = kFrame)
    {
        m_post = std::make_unique<PostEffects>();
        EXPECT_EQ(S_OK, m_post->Create(m_device));
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->BeginScene();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, frame, 1, 0);
        ((*m_post).*pass)();
        m_device->EndScene();
        std::vector<D3DCOLOR> pixels;
        EXPECT_TRUE(m_device->ReadBackBuffer(pixels));
        return pixels.size() >= kW * kH ? pixels[(kH / 2) * kW + kW / 2] : 0;
    }

    GlDevice* m_adapter = nullptr;
    GlDevice* m_device = nullptr;
    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    std::unique_ptr<PostEffects> m_post;
    int32_t m_savedBlur = 0;
};

void ExpectColour(int r, int g, int b, D3DCOLOR c)
{
    EXPECT_NEAR(r, int((c >> 16) & 0xFF), 2) << std::hex << c;
    EXPECT_NEAR(g, int((c >> 8) & 0xFF), 2) << std::hex << c;
    EXPECT_NEAR(b, int(c & 0xFF), 2) << std::hex << c;
}

TEST_F(GlPostEffectsTest, PassesAddTheirResultToTheFrame)
{
    const std::string passThrough = ScreenEffect("fx_Color = texture(tex0, v_uv);");
    m_dir.Write("Data/Effects/bloom.fx", passThrough);
    m_dir.Write("Data/Effects/bloom2.fx", passThrough);
    m_dir.Write("Data/Effects/blur.fx", ScreenEffect("fx_Color = vec4(1.0, 0.0, 0.0, 128.0 / 255.0);"));
    Config::blur = 1;
    // The glow is the frame squared added to it: 0.25 x 0.25 + 0.25 of full scale.
    ExpectColour(0x50, 0x50, 0x50, Run(&PostEffects::Bloom));
    // The blur's result covers the frame by its alpha.
    ExpectColour(160, 32, 32, Run(&PostEffects::SpeedBlur));
}

TEST_F(GlPostEffectsTest, TheSampleEffectsCompileAndGlowOnlyWhereItIsBright)
{
    for (const char* name : {"bloom.fx", "bloom2.fx", "blur.fx"})
        m_dir.Write(std::string("Data/Effects/") + name, SampleFile(name));
    const uint8_t mask[4 * 4] = {0};
    const std::vector<uint8_t> tga = EncodeTga(2, 2, mask);
    m_dir.Write("Data/Textures/blurmask_2.tga", std::string(tga.begin(), tga.end()));
    Config::blur = 1;
    m_post = std::make_unique<PostEffects>();
    ASSERT_EQ(S_OK, m_post->Create(m_device));
    EXPECT_TRUE(m_post->BloomEffect() && m_post->Bloom2Effect() && m_post->BlurEffect() && m_post->BlurMask());
    ExpectColour(0x40, 0x40, 0x40, Run(&PostEffects::Bloom));
    const D3DCOLOR bright = Run(&PostEffects::Bloom, 0xFFE0E0E0);
    EXPECT_GT(int(bright & 0xFF), 0xE0 + 8) << std::hex << bright;
    // A black mask keeps the frame sharp and uncovered.
    ExpectColour(0x40, 0x40, 0x40, Run(&PostEffects::SpeedBlur));
}

} // namespace
