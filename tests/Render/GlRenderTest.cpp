// Read-back tests of the drawing resources on real OpenGL (SDL's offscreen driver: EGL on Mesa, no display).

#include "ImageFixtures.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/Effect.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/OffscreenGl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace fixtures;

// The size of the offscreen back buffer, in pixels. Each read-back is cut to kW * kH colours.
constexpr UINT kW = 32, kH = 16;

// The vertex DrawPrimitiveUP is given with FVF_SCREENVERTEX: a position with rhw, one colour and
// one texture coordinate, in that order.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

std::filesystem::path SampleEffects()
{
    // The sample game folder of the build holds the sample effects; __FILE__ may be relative to the build.
    return std::filesystem::path(VX_GAME_FOLDER) / "Data" / "Effects";
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A GL device as the renderer's device, over a game folder the test fills.
class GlRenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        // Machines without offscreen GL skip the test. m_device then stays null, and TearDown
        // relies on that.
        if (!OpenOffscreenGl(OffscreenGlParameters(kW, kH), m_adapter, m_device, whyNot))
            GTEST_SKIP() << whyNot;
        SetRenderDevice(m_device);
        m_savedRoot = GetPathResolver().Root();
        // The old root is saved so that TearDown can restore it. Effects and textures then resolve
        // under the temp folder the test fills.
        GetPathResolver().SetRoot(m_dir.Path());
        // Depth, lighting and culling are turned off so that the untransformed quad always reaches
        // every pixel, whatever its winding.
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_LIGHTING, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override
    {
        // A skipped SetUp leaves nothing to undo.
        if (!m_device)
            return;
        // The managers are released first, while the GL device is still the render device. Only
        // then is the device unset and released.
        m_effects.reset();
        m_textures.reset();
        GetPathResolver().SetRoot(m_savedRoot);
        SetRenderDevice(nullptr);
        m_device->Release();
        m_adapter->Release();
    }
    void Quad(D3DCOLOR colour = 0xFFFFFFFF)
    {
        // The half-pixel shift puts texel centres on pixel centres, so u from 0 to 1 covers the 32
        // columns exactly. The vertices run top-left, top-right, bottom-left, bottom-right for the
        // triangle strip.
        const ScreenVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, colour, 0, 0},
                                   {kW - 0.5f, -0.5f, 0.5f, 1, colour, 1, 0},
                                   {-0.5f, kH - 0.5f, 0.5f, 1, colour, 0, 1},
                                   {kW - 0.5f, kH - 0.5f, 0.5f, 1, colour, 1, 1}};
        m_device->SetFVF(FVF_SCREENVERTEX);
        ASSERT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)));
    }
    /// Draws a full-screen quad with every pass of the effect and reads the picture back.
    std::vector<D3DCOLOR> DrawWith(FxEffect& effect, D3DCOLOR background = 0xFF000000)
    {
        m_device->BeginScene();
        // Only the colour target is cleared, to the background. A white background lets shad2.fx
        // show what it does to the pixels below.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1, 0);
        UINT passes = 0;
        EXPECT_EQ(D3D_OK, effect.Begin(&passes, 0));
        for (UINT p = 0; p < passes; ++p) {
            effect.BeginPass(p);
            Quad();
            effect.EndPass();
        }
        effect.End();
        m_device->EndScene();
        std::vector<D3DCOLOR> pixels;
        EXPECT_TRUE(m_device->ReadBackBuffer(pixels));
        // Resizing makes an index such as [40] valid even if the read-back returned fewer colours.
        // Index 5 is (5, 0) and index 40 is (8, 1).
        pixels.resize(size_t(kW) * kH);
        return pixels;
    }

    GlDevice* m_adapter = nullptr;
    GlDevice* m_device = nullptr;
    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    std::unique_ptr<EffectManager> m_effects;
    std::unique_ptr<TextureManager> m_textures;
};

TEST_F(GlRenderTest, SharedValueSetOnOneEffectReachesTheOthersOfThePool)
{
    const std::string text = "fx 1\nparam shared float4 g_vAmbient = 0 0 1 1\n"
                             "technique t\n  pass p\n    vertex v\n    fragment f\n"
                             "vertex v\nvoid main() { gl_Position = fx_Pixel(in_Position); }\nend\n"
                             "fragment f\nvoid main() { fx_Color = g_vAmbient; }\nend\n";
    for (const char* name : {"a.fx", "b.fx", "c.fx"})
        m_dir.Write(std::string("Data/Effects/") + name, text);
    m_effects = std::make_unique<EffectManager>();
    // The ",shared" suffix puts the effect in the pool. The assert below checks that A became the
    // pool's shared effect.
    CountedPtr<CPEffect> a = m_effects->GetEffect("a.fx,shared");
    CountedPtr<CPEffect> b = m_effects->GetEffect("b.fx,shared");
    // C names no pool, so it keeps its own copy of g_vAmbient.
    CountedPtr<CPEffect> c = m_effects->GetEffect("c.fx");
    ASSERT_EQ(a->Effect(), m_effects->SharedEffect());
    // Each one draws once before the value changes, so B must notice a change it was not told about.
    DrawWith(*b->Effect());
    // The value is set through the shared effect, which is A, never through B.
    m_effects->SharedEffect()->SetVector(m_effects->Shared().ambient, {1, 0, 0, 1});
    EXPECT_EQ(0xFFFF0000u, DrawWith(*b->Effect())[5]) << "B sees the value set on A";
    EXPECT_EQ(0xFF0000FFu, DrawWith(*c->Effect())[5]) << "C, without the pool, keeps its default";
}

TEST_F(GlRenderTest, TgaOfEitherOriginShowsTheSamePicture)
{
    Bytes picture(size_t(kW) * kH * 4);
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) {
            // Red grows 8 per column and green 16 per row, so the last pixel, (31, 15), is (248,
            // 240, 128). That value can come out only if the rows are not flipped.
            const uint32_t c = D3DCOLOR_ARGB(255, x * 8, y * 16, 128);
            std::memcpy(&picture[(size_t(y) * kW + x) * 4], &c, 4);
        }
    // The 32-bit file is stored top row first and raw. The 24-bit file is stored bottom row first
    // and run-length coded.
    m_dir.Write("Data/Textures/top.tga", Str(Tga(kW, kH, picture, 32, false, true)));
    m_dir.Write("Data/Textures/bottom.tga", Str(Tga(kW, kH, picture, 24, true, false)));
    m_textures = std::make_unique<TextureManager>();
    // The texture alone gives the colour, so the read-back shows texels without the vertex colour.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    for (const char* name : {"top.tga,nomip", "bottom.tga,nomip"}) {
        m_device->SetTexture(0, m_textures->GetTexture(name)->Bindable());
        m_device->BeginScene();
        Quad();
        m_device->EndScene();
        std::vector<D3DCOLOR> pixels;
        ASSERT_TRUE(m_device->ReadBackBuffer(pixels));
        EXPECT_EQ(D3DCOLOR_ARGB(255, 0, 0, 128), pixels[0]) << name << ": row 0 is the top";
        EXPECT_EQ(D3DCOLOR_ARGB(255, 31 * 8, 15 * 16, 128), pixels.back()) << name;
    }
    // The texture is unbound before TearDown releases the manager that owns it.
    m_device->SetTexture(0, nullptr);
}

TEST_F(GlRenderTest, TheSampleEffectsCompileAndDraw)
{
    for (const char* name : {"simple.fx", "error.fx", "shad2.fx", "light_nofog.fx"})
        m_dir.Write(std::string("Data/Effects/") + name, ReadFile(SampleEffects() / name));
    m_effects = std::make_unique<EffectManager>();
    for (const char* name : {"simple.fx", "error.fx", "shad2.fx", "light_nofog.fx"}) {
        CountedPtr<CPEffect> e = m_effects->GetEffect(name);
        ASSERT_NE(nullptr, e->Effect()) << name;
        // A name equal to the one requested means the effect compiled from its own file.
        EXPECT_EQ(name, e->Effect()->Name()) << name << " compiled itself, no fallback";
    }
    EXPECT_EQ(0xFFFF00FFu, DrawWith(*m_effects->GetEffect("error.fx")->Effect())[40]) << "error.fx is magenta";
    // The effect draws over a white background, so the blue channel shows the darkening: 255
    // halved is about 127.
    const D3DCOLOR shadow = DrawWith(*m_effects->GetEffect("shad2.fx")->Effect(), 0xFFFFFFFF)[40];
    EXPECT_NEAR(127, int(shadow & 0xFF), 1) << "shad2.fx halves what lies under it";
}

} // namespace
