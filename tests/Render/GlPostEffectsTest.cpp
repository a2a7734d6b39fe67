// Read-back of the post passes on real OpenGL (SDL's offscreen driver): what they add to a uniform frame.

#include "Core/ConfigRegistry.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/FxEffect.h"
#include "Render/LevelView.h"
#include "Render/PostEffects.h"
#include "Render/Render.h"
#include "Render/RenderDevice.h"
#include "Render/TgaWriter.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/OffscreenGl.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    /// Begins a frame cleared to `clear`, with the renderer's blending and neither culling nor depth test.
    void BeginFrame(D3DCOLOR clear)
    {
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->BeginScene();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1, 0);
    }

    /// Draws a strip in its vertex colours whatever an earlier pass left bound, then leaves stage 0 modulating the
    /// texture by the vertex colour, as the renderer's frame does and the composites rely on.
    void DrawInVertexColours(const BlurVertex (&strip)[4])
    {
        m_device->SetTexture(0, nullptr);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        m_device->SetFVF(FVF_SCREENVERTEX);
        m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(BlurVertex));
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }

    /// Bloom over a dark frame with a bright square from (24, 16) to (40, 32); the whole picture read back.
    std::vector<D3DCOLOR> BloomOverASquare()
    {
        m_post = std::make_unique<PostEffects>();
        EXPECT_EQ(S_OK, m_post->Create(m_device));
        BeginFrame(0xFF202020);
        const D3DCOLOR bright = 0xFFE0E0E0;
        const BlurVertex square[4] = {{39.5f, 15.5f, 0.5f, 1, bright, 1, 0}, {39.5f, 31.5f, 0.5f, 1, bright, 1, 1},
                                      {23.5f, 15.5f, 0.5f, 1, bright, 0, 0}, {23.5f, 31.5f, 0.5f, 1, bright, 0, 1}};
        DrawInVertexColours(square);
        m_post->Bloom();
        m_device->EndScene();
        std::vector<D3DCOLOR> pixels;
        EXPECT_TRUE(m_device->ReadBackBuffer(pixels));
        pixels.resize(size_t(kW) * kH);
        return pixels;
    }

    /// The speed blur (the sample's unless `effect` is given) over a black frame with a one-pixel white column at
    /// `lineX`, at the level's speed through a 2 x 2 mask of `maskLevel` (`rightLevel` in its right column when
    /// given); the middle row read back.
    std::vector<D3DCOLOR> BlurAcrossALine(uint8_t maskLevel, UINT lineX = kW / 2, std::string effect = {},
                                          int rightLevel = -1)
    {
        const uint8_t l = maskLevel, r = rightLevel < 0 ? maskLevel : uint8_t(rightLevel);
        const uint8_t mask[4 * 4] = {l, l, l, 0xFF, r, r, r, 0xFF, l, l, l, 0xFF, r, r, r, 0xFF};
        const std::vector<uint8_t> tga = EncodeTga(2, 2, mask);
        m_dir.Write("Data/Textures/blurmask_2.tga", std::string(tga.begin(), tga.end()));
        m_dir.Write("Data/Effects/blur.fx", effect.empty() ? SampleFile("blur.fx") : effect);
        Config::blur = 1;
        m_post = std::make_unique<PostEffects>();
        EXPECT_EQ(S_OK, m_post->Create(m_device));
        BeginFrame(0xFF000000);
        const D3DCOLOR white = 0xFFFFFFFF;
        const float x0 = float(lineX) - 0.5f, x1 = float(lineX) + 0.5f;
        const BlurVertex line[4] = {{x1, -0.5f, 0.5f, 1, white, 1, 0}, {x1, kH - 0.5f, 0.5f, 1, white, 1, 1},
                                    {x0, -0.5f, 0.5f, 1, white, 0, 0}, {x0, kH - 0.5f, 0.5f, 1, white, 0, 1}};
        DrawInVertexColours(line);
        m_post->SpeedBlur();
        m_device->EndScene();
        std::vector<D3DCOLOR> pixels;
        EXPECT_TRUE(m_device->ReadBackBuffer(pixels));
        pixels.resize(size_t(kW) * kH);
        return {pixels.begin() + (kH / 2) * kW, pixels.begin() + (kH / 2 + 1) * kW};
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

TEST_F(GlPostEffectsTest, TheSpreadReadsWholeTexelsAndGlowsAsTheFilteredKernelDid)
{
    // The sample's spread read its 81 taps through the filter at texel centres, where a filtered read is the
    // texel itself; it now reads the texels whole, nine in a row pass and nine in a column pass over the rows'
    // 8-bit picture. The two glows may differ only by the rounding of the filter and of that picture.
    const std::string filtered = ScreenEffect(
        "vec2 texel = vec2(1.0 / 512.0, 1.0 / 384.0) * 2.0;"
        "float w[5] = float[5](0.2270, 0.1945, 0.1216, 0.0540, 0.0162); vec3 total = vec3(0.0);"
        "for (int x = -4; x <= 4; ++x) for (int y = -4; y <= 4; ++y)"
        "    total += texture(tex0, v_uv + vec2(float(x), float(y)) * texel).rgb * w[abs(x)] * w[abs(y)];"
        "fx_Color = vec4(total / 0.9347, 1.0);");
    m_dir.Write("Data/Effects/bloom.fx", SampleFile("bloom.fx"));
    m_dir.Write("Data/Effects/bloom2.fx", filtered);
    const std::vector<D3DCOLOR> before = BloomOverASquare();
    m_dir.Write("Data/Effects/bloom2.fx", SampleFile("bloom2.fx"));
    const std::vector<D3DCOLOR> after = BloomOverASquare();
    int largest = 0;
    for (size_t i = 0; i < before.size(); ++i)
        for (int shift : {16, 8, 0})
            largest = std::max(largest, std::abs(int((before[i] >> shift) & 0xFF) - int((after[i] >> shift) & 0xFF)));
    EXPECT_LE(largest, 1);
    // And there is a glow to compare: the square brightens, and the glow falls off towards its edge.
    const int middle = int(after[24 * kW + 32] & 0xFF), edge = int(after[24 * kW + 24] & 0xFF);
    EXPECT_GT(middle, 0xE0 + 8) << std::hex << after[24 * kW + 32];
    EXPECT_LT(edge, middle) << std::hex << after[24 * kW + 24];
    EXPECT_NEAR(int(after[4 * kW + 4] & 0xFF), 0x20, 1) << std::hex << after[4 * kW + 4];
}

/// A player at the blur's full speed.
class FastLevel : public LevelView {
public:
    Vector3 CarDirection() const override { return {0, 1, 0}; }
    bool FollowsPath() const override { return false; }
    float PathHeading() const override { return 0; }
    float PlayerSteering() const override { return 0; }
    Vector3 PlayerVelocity() const override { return {0, 30, 0}; }
};

TEST_F(GlPostEffectsTest, TheSpeedBlurSpreadsWhereTheMaskIsAndLeavesTheRestSharp)
{
    // Where the mask gives the blur no weight the frame must stay pixel-sharp; where it does, a line a quarter of
    // the way across, where the rays out of the middle run across it, dims and spreads into its neighbour.
    // Standing still, under a white mask, the blur has no weight either (its taps are then read through the point
    // filter).
    FastLevel level;
    const struct {
        LevelView* level;
        uint8_t mask;
    } sharpCases[] = {{&level, 0}, {nullptr, 0xFF}};
    for (const auto& c : sharpCases) {
        SetLevelView(c.level);
        const std::vector<D3DCOLOR> sharp = BlurAcrossALine(c.mask);
        for (int x = 0; x < int(kW); ++x)
            EXPECT_EQ(x == int(kW / 2) ? 0xFFu : 0u, sharp[size_t(x)] & 0xFF) << x << (c.level ? " moving" : "");
    }
    SetLevelView(&level);
    constexpr UINT quarter = kW / 4;
    const std::vector<D3DCOLOR> blurred = BlurAcrossALine(0xFF, quarter);
    SetLevelView(nullptr);
    const int line = int(blurred[quarter] & 0xFF), beside = int(blurred[quarter - 1] & 0xFF);
    EXPECT_LT(line, 0xC0) << std::hex << blurred[quarter];
    EXPECT_GT(beside, 0x10) << std::hex << blurred[quarter - 1];
    EXPECT_EQ(0u, blurred[4] & 0xFF) << "far from the line nothing comes in";
}

TEST_F(GlPostEffectsTest, AOnePassBlurBlendedOverTheFrameDrawsWhatItsOwnTargetWouldHave)
{
    // The sample's blur is one pass and is blended straight over the frame; the same pass run twice goes through
    // a target of its own that is then laid over the frame. Over a frame of every shade and alpha, through a mask
    // of several weights at full speed, the two pictures must not differ in a single bit.
    const std::string one = SampleFile("blur.fx");
    const size_t from = one.find("  pass p0\n"), to = one.find("\nvertex ");
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    std::string twice = one;
    twice.insert(to + 1, "  pass p1" + one.substr(from + 9, to + 1 - from - 9));
    const uint8_t mask[4 * 4] = {0, 0, 0, 0xFF, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x33, 0x33, 0x33, 0xFF};
    const std::vector<uint8_t> tga = EncodeTga(2, 2, mask);
    m_dir.Write("Data/Textures/blurmask_2.tga", std::string(tga.begin(), tga.end()));
    Config::blur = 1;
    FastLevel level;
    // Moving, through the pass blended over the frame and through its own target; then standing still.
    std::vector<D3DCOLOR> pictures[3];
    for (int i = 0; i < 3; ++i) {
        SetLevelView(i < 2 ? &level : nullptr);
        m_dir.Write("Data/Effects/blur.fx", i == 1 ? twice : one);
        m_post = std::make_unique<PostEffects>();
        ASSERT_EQ(S_OK, m_post->Create(m_device));
        BeginFrame(0x80102030);
        const BlurVertex frame[4] = {{kW - 0.5f, -0.5f, 0.5f, 1, 0x20FF8000, 1, 0},
                                     {kW - 0.5f, kH - 0.5f, 0.5f, 1, 0xFF00FF80, 1, 1},
                                     {-0.5f, -0.5f, 0.5f, 1, 0xC08000FF, 0, 0},
                                     {-0.5f, kH - 0.5f, 0.5f, 1, 0x00FFFFFF, 0, 1}};
        DrawInVertexColours(frame);
        m_post->SpeedBlur();
        m_device->EndScene();
        EXPECT_TRUE(m_device->ReadBackBuffer(pictures[i]));
        EXPECT_EQ(i == 1, m_post->ScreenTargetA() != nullptr) << "the pass drew through a target of its own";
    }
    SetLevelView(nullptr);
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    size_t differ = 0, first = 0;
    for (size_t p = 0; p < pictures[0].size(); ++p)
        if (pictures[0][p] != pictures[1][p] && differ++ == 0)
            first = p;
    EXPECT_EQ(0u, differ) << "first at " << first % kW << "," << first / kW << ": " << std::hex << pictures[0][first]
                          << " against " << pictures[1][first];
    EXPECT_NE(pictures[0], pictures[2]) << "the blur at speed has something to compare";
}

TEST_F(GlPostEffectsTest, TheBlurReadsTheMaskAsTheLinearFilterStretchesItOverTheFrame)
{
    // In a level the pass reads the mask stretched over a target of the frame's size, texel for pixel; without
    // one it reads the mask itself. Either way each pixel must see what the linear filter gives at its centre in
    // the 2 x 2 mask (black left, white right), a ramp across the middle half of the row, flat beyond the texel
    // centres.
    const std::string showMask = ScreenEffect("fx_Color = vec4(vec3(textureLod(tex1, v_uv, 0.0).r), 1.0);");
    FastLevel level;
    for (LevelView* view : {static_cast<LevelView*>(&level), static_cast<LevelView*>(nullptr)}) {
        SetLevelView(view);
        const std::vector<D3DCOLOR> row = BlurAcrossALine(0, kW / 2, showMask, 0xFF);
        EXPECT_EQ(view != nullptr, m_post->ScreenMaskTarget() != nullptr);
        for (UINT x = 0; x < kW; ++x) {
            const double texel = std::clamp((x + 0.5) / kW * 2 - 0.5, 0.0, 1.0);
            EXPECT_NEAR(255 * texel, double(row[x] & 0xFF), 2.0) << x << (view ? " in a level" : "");
        }
    }
    SetLevelView(nullptr);
}

TEST_F(GlPostEffectsTest, TheBlurCopyAndCompositeKeepEveryPixelInPlace)
{
    // A blur that hands on its copy whole and covers the frame with it: the copy of the frame and the composite
    // (read through the point filter, the blurred picture having the frame's size) go texel for pixel, so the frame
    // comes back unchanged, the line on its own column wherever it stands.
    const std::string passOn = ScreenEffect("fx_Color = vec4(texelFetch(tex0, ivec2(gl_FragCoord.xy), 0).rgb, 1.0);");
    for (UINT lineX : {0u, 1u, kW / 2, kW - 1}) {
        const std::vector<D3DCOLOR> row = BlurAcrossALine(0xFF, lineX, passOn);
        for (UINT x = 0; x < kW; ++x)
            EXPECT_EQ(x == lineX ? 0xFFu : 0u, row[x] & 0xFF) << x << " for the line at " << lineX;
    }
}

} // namespace
