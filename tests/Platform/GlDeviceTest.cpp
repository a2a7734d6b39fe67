// Read-back tests on real OpenGL (SDL's offscreen driver: EGL on Mesa's software rasteriser, no display needed).

#include "Core/Math.h"
#include "Platform/Gfx/GlDevice.h"
#include "TestSupport/OffscreenGl.h"
#include "TestSupport/ThreadClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr UINT kW = 64, kH = 48;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

struct MeshVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse, specular;
    float u0, v0, u1, v1;
};
static_assert(sizeof(ScreenVertex) == 28 && sizeof(MeshVertex) == 48);

D3DMATRIX ToD3D(const Matrix& m)
{
    D3DMATRIX d;
    std::memcpy(d.m, m.m, sizeof d.m);
    return d;
}

class GlDeviceTest : public testing::Test {
protected:
    void SetUp() override { Open(D3DMULTISAMPLE_NONE); }
    void TearDown() override { Close(); }

    void Open(D3DMULTISAMPLE_TYPE samples)
    {
        auto p = OffscreenGlParameters(kW, kH);
        p.AutoDepthStencilFormat = D3DFMT_D16;
        p.MultiSampleType = samples;
        std::string whyNot;
        if (!OpenOffscreenGl(p, m_adapter, m_device, whyNot))
            GTEST_SKIP() << whyNot;
        m_device->SetRenderState(D3DRS_LIGHTING, 0);
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    void Close()
    {
        if (m_device)
            m_device->Release();
        if (m_adapter)
            m_adapter->Release();
        m_device = nullptr;
        m_adapter = nullptr;
    }

    /// Draws an axis-aligned screen quad covering pixels [x0, x1) x [y0, y1) (corners at -0.5).
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1)
    {
        const ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, c, u0, v0},
                                   {x1 - 0.5f, y0 - 0.5f, z, 1, c, u1, v0},
                                   {x0 - 0.5f, y1 - 0.5f, z, 1, c, u0, v1},
                                   {x1 - 0.5f, y1 - 0.5f, z, 1, c, u1, v1}};
        m_device->SetFVF(FVF_SCREENVERTEX);
        ASSERT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)));
    }
    void Triangle(const ScreenVertex (&v)[3])
    {
        m_device->SetFVF(FVF_SCREENVERTEX);
        ASSERT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 1, v, sizeof(ScreenVertex)));
    }
    void Clear(D3DCOLOR c = 0xFF000000, float z = 1.0f)
    {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, z, 0);
    }
    std::vector<D3DCOLOR> Pixels()
    {
        std::vector<D3DCOLOR> p;
        EXPECT_TRUE(m_device->ReadBackBuffer(p));
        EXPECT_EQ(size_t(kW) * kH, p.size());
        p.resize(size_t(kW) * kH);
        return p;
    }
    static D3DCOLOR At(const std::vector<D3DCOLOR>& p, UINT x, UINT y) { return p[size_t(y) * kW + x]; }
    /// A screen-sized texture target cleared to `c` and made the render target; its level and the back buffer
    /// come back counted. Null when it cannot be made.
    GfxTexture* TextureTarget(D3DCOLOR c, GfxSurface*& level, GfxSurface*& back)
    {
        GfxTexture* target = nullptr;
        if (Failed(m_device->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                           &target)))
            return nullptr;
        target->GetSurfaceLevel(0, &level);
        m_device->GetRenderTarget(0, &back);
        m_device->SetRenderTarget(0, level);
        m_device->BeginScene();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1, 0);
        m_device->EndScene();
        return target;
    }

    GlDevice* m_adapter = nullptr;
    GlDevice* m_device = nullptr;
};

bool Near(D3DCOLOR a, D3DCOLOR b, int tolerance = 1)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(GlDeviceTest, ScreenQuadAtMinusHalfShowsEachTexelOnItsPixel)
{
    GfxTexture* t = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(kW, kH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, t->LockRect(0, &locked, nullptr, 0));
    auto texel = [](UINT x, UINT y) { return D3DCOLOR_ARGB(255, x * 4, y * 5, (x * 7 + y * 13) & 0xFF); };
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x)
            reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
    t->UnlockRect(0);
    m_device->SetTexture(0, t);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);

    m_device->BeginScene();
    Clear();
    Quad(0, 0, kW, kH, 0xFFFFFFFF);
    m_device->EndScene();
    const auto pixels = Pixels();
    int wrong = 0;
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x)
            wrong += !Near(At(pixels, x, y), texel(x, y));
    EXPECT_EQ(0, wrong);
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlDeviceTest, VertexColoursArriveAsDirect3DColours)
{
    m_device->BeginScene();
    Clear();
    Quad(0, 0, 32, kH, 0xFF0000FF);
    Quad(32, 0, kW, kH, 0xFFFF0000);
    m_device->EndScene();
    const auto p = Pixels();
    EXPECT_EQ(0xFF0000FFu, At(p, 10, 10)) << "blue";
    EXPECT_EQ(0xFFFF0000u, At(p, 50, 10)) << "red";
}

TEST_F(GlDeviceTest, CullModeFollowsTheWindingOnScreen)
{
    // Clockwise as seen on screen (y down): top-left, top-right, bottom-left.
    const ScreenVertex clockwise[3] = {{4, 4, 0.5f, 1, 0xFFFF0000, 0, 0},
                                       {24, 4, 0.5f, 1, 0xFFFF0000, 0, 0},
                                       {4, 24, 0.5f, 1, 0xFFFF0000, 0, 0}};
    const ScreenVertex counter[3] = {{36, 4, 0.5f, 1, 0xFF00FF00, 0, 0},
                                     {36, 24, 0.5f, 1, 0xFF00FF00, 0, 0},
                                     {56, 4, 0.5f, 1, 0xFF00FF00, 0, 0}};
    // The same picture through the transforms: a left-handed camera looking along +z with y up.
    const Matrix view = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    const Matrix proj = MatrixPerspectiveFovLH(1.0f, float(kW) / kH, 0.1f, 100.0f);
    D3DMATRIX v = ToD3D(view), pr = ToD3D(proj), w = ToD3D(MatrixIdentity());
    const MeshVertex world[6] = {
        {-2.0f, 0.5f, 0, 0, 0, -1, 0xFF0000FF, 0, 0, 0, 0, 0}, {-0.5f, 0.5f, 0, 0, 0, -1, 0xFF0000FF, 0, 0, 0, 0, 0},
        {-2.0f, -1.0f, 0, 0, 0, -1, 0xFF0000FF, 0, 0, 0, 0, 0}, // clockwise on screen, left half
        {0.5f, 0.5f, 0, 0, 0, -1, 0xFFFFFF00, 0, 0, 0, 0, 0},  {0.5f, -1.0f, 0, 0, 0, -1, 0xFFFFFF00, 0, 0, 0, 0, 0},
        {2.0f, 0.5f, 0, 0, 0, -1, 0xFFFFFF00, 0, 0, 0, 0, 0}, // counter-clockwise, right half
    };
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateVertexBuffer(sizeof world, 0, FVF_MESHVERTEX, D3DPOOL_MANAGED, &vb));
    ASSERT_EQ(D3D_OK, m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib));
    void* data;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, world, sizeof world);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();

    struct Case {
        D3DCULL cull;
        bool clockwiseShown, counterShown;
    };
    for (Case c : {Case{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}}) {
        m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        m_device->BeginScene();
        Clear();
        Triangle(clockwise);
        Triangle(counter);
        m_device->EndScene();
        auto p = Pixels();
        EXPECT_EQ(c.clockwiseShown, At(p, 8, 8) == 0xFFFF0000u) << "pre-transformed, cull " << c.cull;
        EXPECT_EQ(c.counterShown, At(p, 40, 8) == 0xFF00FF00u) << "pre-transformed, cull " << c.cull;

        m_device->SetTransform(D3DTS_WORLD, &w);
        m_device->SetTransform(D3DTS_VIEW, &v);
        m_device->SetTransform(D3DTS_PROJECTION, &pr);
        m_device->SetFVF(FVF_MESHVERTEX);
        m_device->SetStreamSource(0, vb, 0, 48);
        m_device->SetIndices(ib);
        m_device->BeginScene();
        Clear();
        ASSERT_EQ(D3D_OK, m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2));
        m_device->EndScene();
        p = Pixels();
        int blue = 0, yellow = 0;
        for (D3DCOLOR px : p) {
            blue += px == 0xFF0000FFu;
            yellow += px == 0xFFFFFF00u;
        }
        EXPECT_EQ(c.clockwiseShown, blue > 20) << "transformed, cull " << c.cull;
        EXPECT_EQ(c.counterShown, yellow > 20) << "transformed, cull " << c.cull;
        // The clockwise triangle is the one on the left of the picture.
        if (c.clockwiseShown) {
            EXPECT_EQ(0xFF0000FFu, At(p, 16, 22));
        }
    }
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(GlDeviceTest, TopRowsStayOnTopInTexturesTargetsAndStretchRect)
{
    // Drawn on rows 0-3: read back first.
    m_device->BeginScene();
    Clear();
    Quad(0, 0, kW, 4, 0xFF00FF00);
    m_device->EndScene();
    auto p = Pixels();
    EXPECT_EQ(0xFF00FF00u, At(p, 5, 0));
    EXPECT_EQ(0xFF00FF00u, At(p, 5, 3));
    EXPECT_EQ(0xFF000000u, At(p, 5, 4));
    EXPECT_EQ(0xFF000000u, At(p, 5, kH - 1));

    // A texture whose row 0 is red shows red on top.
    GfxTexture* t = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t));
    D3DLOCKED_RECT locked;
    t->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) // alpha 0 in memory: X8 textures read alpha 1
            reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                y == 0 ? 0x00FF0000 : 0x000000FF;
    t->UnlockRect(0);
    m_device->SetTexture(0, t);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->BeginScene();
    Clear();
    Quad(0, 0, kW, kH, 0xFFFFFFFF);
    m_device->EndScene();
    p = Pixels();
    EXPECT_EQ(0xFFFF0000u, At(p, 30, 2));
    EXPECT_EQ(0xFF0000FFu, At(p, 30, kH - 2));
    m_device->SetTexture(0, nullptr);
    t->Release();
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);

    // Drawn into a texture target, then copied to the lower half of the back buffer.
    GfxSurface *level = nullptr, *back = nullptr;
    GfxTexture* target = TextureTarget(0xFF000000, level, back);
    ASSERT_TRUE(target);
    m_device->BeginScene();
    Quad(0, 0, kW, 4, 0xFFFF00FF);
    m_device->EndScene();
    m_device->SetRenderTarget(0, back);
    m_device->BeginScene();
    Clear(0xFF202020);
    m_device->EndScene();
    const RECT lower{0, kH / 2, kW, kH};
    ASSERT_EQ(D3D_OK, m_device->StretchRect(level, nullptr, back, &lower, D3DTEXF_NONE));
    p = Pixels();
    EXPECT_EQ(0xFF202020u, At(p, 5, 0));
    EXPECT_EQ(0xFFFF00FFu, At(p, 5, kH / 2)) << "the target's top rows land on top of the rectangle";
    EXPECT_EQ(0xFF000000u, At(p, 5, kH - 1));
    level->Release();
    back->Release();
    target->Release();
}

TEST_F(GlDeviceTest, AnUnscaledCopyIntoATextureKeepsItsRowsAndRectangle)
{
    // Unscaled copies into textures take the row copy rather than the blit: the copied rectangle must land where
    // it is sent, top rows on top, and leave the rest of the texture as it was.
    m_device->BeginScene();
    Clear();
    Quad(0, 0, kW, 4, 0xFF00FF00);
    m_device->EndScene();
    GfxSurface *level = nullptr, *back = nullptr;
    GfxTexture* target = TextureTarget(0xFF202020, level, back);
    ASSERT_TRUE(target);
    m_device->SetRenderTarget(0, back);
    const RECT from{0, 0, int32_t(kW / 2), 8}, to{int32_t(kW / 2), 10, int32_t(kW), 18};
    ASSERT_EQ(D3D_OK, m_device->StretchRect(back, &from, level, &to, D3DTEXF_NONE));
    // Shown through the blit of the whole texture over a blue frame.
    m_device->BeginScene();
    Clear(0xFF0000FF);
    m_device->EndScene();
    ASSERT_EQ(D3D_OK, m_device->StretchRect(level, nullptr, back, nullptr, D3DTEXF_NONE));
    const auto p = Pixels();
    const struct {
        UINT x, y;
        D3DCOLOR colour;
    } cases[] = {{kW / 2 + 5, 10, 0xFF00FF00}, {kW / 2 + 5, 13, 0xFF00FF00}, {kW / 2 + 5, 14, 0xFF000000},
                 {kW / 2 + 5, 17, 0xFF000000}, {kW / 2 + 5, 9, 0xFF202020}, {kW / 2 + 5, 18, 0xFF202020},
                 {5, 10, 0xFF202020}, {kW - 1, 10, 0xFF00FF00}};
    for (const auto& c : cases)
        EXPECT_EQ(c.colour, At(p, c.x, c.y)) << c.x << ", " << c.y;
    EXPECT_EQ(2u, m_device->GetCounts().copies);
    level->Release();
    back->Release();
    target->Release();
}

TEST_F(GlDeviceTest, AScaledCopyHalvesThePictureThroughTheFilterAsked)
{
    // Columns alternate black and white in pairs of rows: halving averages each 2 x 2 block through the linear
    // filter (a grey of 127 or 128) and takes one of its texels through the point filter. The copy lands in the
    // rectangle asked, top rows on top, and leaves the rest of the texture as it was.
    const struct {
        D3DTEXTUREFILTERTYPE filter;
        D3DCOLOR grey; ///< a halved black-and-white block
    } cases[] = {{D3DTEXF_LINEAR, 0xFF808080}, {D3DTEXF_POINT, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        m_device->BeginScene();
        Clear(0xFF000000);
        for (UINT x = 0; x < kW; x += 2)
            Quad(float(x), 0, float(x + 1), kH, 0xFFFFFFFF);
        Quad(0, 0, kW, 2, 0xFF00FF00); // the top two rows green
        m_device->EndScene();
        GfxSurface *level = nullptr, *back = nullptr;
        GfxTexture* target = TextureTarget(0xFF202020, level, back);
        ASSERT_TRUE(target);
        const RECT to{int32_t(kW / 4), 4, int32_t(kW / 4 + kW / 2), int32_t(4 + kH / 2)};
        ASSERT_EQ(D3D_OK, m_device->StretchRect(back, nullptr, level, &to, c.filter));
        // Shown through an unscaled copy of the whole texture.
        ASSERT_EQ(D3D_OK, m_device->StretchRect(level, nullptr, back, nullptr, D3DTEXF_NONE));
        const auto p = Pixels();
        EXPECT_EQ(0xFF202020u, At(p, 5, 10)) << "left of the rectangle";
        EXPECT_EQ(0xFF202020u, At(p, kW / 4 + 5, 3)) << "above it";
        EXPECT_EQ(0xFF00FF00u, At(p, kW / 4 + 5, 4)) << "the green rows on its top row";
        const D3DCOLOR grey = At(p, kW / 4 + 5, 10);
        if (c.filter == D3DTEXF_LINEAR)
            EXPECT_TRUE(Near(grey, c.grey)) << std::hex << grey;
        else
            EXPECT_TRUE(grey == 0xFF000000u || grey == 0xFFFFFFFFu) << std::hex << grey;
        EXPECT_EQ(grey, At(p, kW / 4 + kW / 2 - 1, 4 + kH / 2 - 1)) << "the rectangle's far corner";
        EXPECT_EQ(0xFF202020u, At(p, kW / 4 + kW / 2, 10)) << "right of the rectangle";
        m_device->SetRenderTarget(0, back);
        level->Release();
        back->Release();
        target->Release();
    }
}

TEST_F(GlDeviceTest, TheBackBufferDrawnWithoutItsDepthSurfaceKeepsItsDepthForLater)
{
    // A full-screen pass drawn with no depth surface set (as the post effects draw) neither tests nor changes the
    // depth buffer: with the depth surface back, a far quad stays hidden behind the near one drawn before.
    GfxSurface* depth = nullptr;
    ASSERT_EQ(D3D_OK, m_device->GetDepthStencilSurface(&depth));
    m_device->SetRenderState(D3DRS_ZENABLE, 1);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_device->BeginScene();
    Clear(0xFF000000, 1.0f);
    Quad(0, 0, kW, kH, 0xFF00FF00, 0.2f);
    m_device->SetDepthStencilSurface(nullptr);
    Quad(0, 0, kW / 2, kH, 0xFF0000FF, 0.9f); // no depth: drawn over the near quad
    m_device->SetDepthStencilSurface(depth);
    Quad(0, 0, kW, kH, 0xFFFF0000, 0.5f); // behind the near quad's depth everywhere
    m_device->EndScene();
    const auto p = Pixels();
    EXPECT_EQ(0xFF0000FFu, At(p, 5, 5));
    EXPECT_EQ(0xFF00FF00u, At(p, kW - 5, 5));
    depth->Release();
}

TEST_F(GlDeviceTest, AnEffectProgramTestsAlphaOnlyWithTheTestOnAndKeepsItsConstantsEitherWay)
{
    // The program writes its constant colour with alpha 0.25. With the alpha test on ("greater than 128") it draws
    // nothing; with it off (another program inside the device) it draws, and a constant set while the test was on
    // (or off) reaches whichever draws next.
    GfxProgramDesc desc;
    desc.name = "alpha test";
    desc.uniforms = {{"g_colour", GfxUniformType::Float3}, {"g_alpha", GfxUniformType::Float}};
    desc.vertexSource = "void main() { gl_Position = fx_Pixel(in_Position); }\n";
    desc.fragmentSource = "void main() { fx_Color = vec4(g_colour, g_alpha); }\n";
    GfxProgram* program = nullptr;
    std::string log;
    ASSERT_EQ(D3D_OK, m_device->CreateProgram(desc, &program, &log)) << log;
    m_device->SetProgram(program);
    const float alpha = 0.25f;
    m_device->SetProgramConstant(1, &alpha);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    m_device->SetRenderState(D3DRS_ALPHAREF, 128);
    const struct {
        bool test;
        float colour[3];
        D3DCOLOR expected;
    } cases[] = {{false, {1, 0, 0}, 0xFFFF0000}, {true, {0, 1, 0}, 0xFF000000}, {false, {0, 0, 1}, 0xFF0000FF},
                 {true, {1, 1, 1}, 0xFF000000}, {false, {0, 1, 0}, 0xFF00FF00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        m_device->SetRenderState(D3DRS_ALPHATESTENABLE, c.test);
        m_device->SetProgramConstant(0, c.colour);
        m_device->BeginScene();
        Clear();
        Quad(0, 0, kW, kH, 0xFFFFFFFF);
        m_device->EndScene();
        EXPECT_EQ(c.expected, At(Pixels(), kW / 2, kH / 2) | 0xFF000000u);
    }
    // With the test on and an alpha that passes it, the program itself draws with the constants set last.
    const float opaque = 1.0f, magenta[3] = {1, 0, 1};
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_device->SetProgramConstant(1, &opaque);
    m_device->SetProgramConstant(0, magenta);
    m_device->BeginScene();
    Clear();
    Quad(0, 0, kW, kH, 0xFFFFFFFF);
    m_device->EndScene();
    EXPECT_EQ(0xFFFF00FFu, At(Pixels(), kW / 2, kH / 2) | 0xFF000000u);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    m_device->SetProgram(nullptr);
    program->Release();
}

TEST_F(GlDeviceTest, ProgramMatrixTimesVectorMatchesRowVectorTransform)
{
    GfxProgramDesc desc;
    desc.name = "matrix test";
    desc.uniforms = {{"g_mWorldViewProjection", GfxUniformType::Float4x4}};
    desc.vertexSource = "out vec4 v_c;\nvoid main() {\n"
                        "    gl_Position = fx_Clip(g_mWorldViewProjection * vec4(in_Position.xyz, 1.0));\n"
                        "    v_c = in_Diffuse;\n}\n";
    desc.fragmentSource = "in vec4 v_c;\nvoid main() { fx_Color = v_c; }\n";
    GfxProgram* program = nullptr;
    std::string log;
    ASSERT_EQ(D3D_OK, m_device->CreateProgram(desc, &program, &log)) << log;

    const Matrix wvp = MatrixRotationZ(0.3f) * MatrixLookAtLH({1, 2, -6}, {0, 0, 0}, {0, 1, 0}) *
                       MatrixPerspectiveFovLH(0.9f, float(kW) / kH, 0.5f, 50.0f);
    const Vector3 corners[3] = {{-1.3f, -0.7f, 0.2f}, {1.1f, -0.9f, -0.4f}, {0.2f, 1.4f, 0.1f}};
    MeshVertex mesh[3] = {};
    ScreenVertex screen[3] = {};
    for (int i = 0; i < 3; ++i) {
        mesh[i] = {corners[i].x, corners[i].y, corners[i].z, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0};
        const Vector3 ndc = Vec3TransformCoord(corners[i], wvp);
        screen[i] = {(ndc.x + 1) * kW / 2, (1 - ndc.y) * kH / 2, ndc.z, 1, 0xFFFFFFFF, 0, 0};
    }
    auto coverage = [&](bool viaProgram) {
        m_device->BeginScene();
        Clear();
        if (viaProgram) {
            m_device->SetProgram(program);
            const D3DMATRIX m = ToD3D(wvp);
            m_device->SetProgramConstant(0, &m.m[0][0]);
            m_device->SetFVF(FVF_MESHVERTEX);
            EXPECT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 1, mesh, sizeof(MeshVertex)));
            m_device->SetProgram(nullptr);
        } else {
            Triangle(screen);
        }
        m_device->EndScene();
        return Pixels();
    };
    const auto a = coverage(true), b = coverage(false);
    int lit = 0, differ = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        lit += a[i] == 0xFFFFFFFFu;
        differ += a[i] != b[i];
    }
    EXPECT_GT(lit, 50);
    // Same pixels, up to rounding on the edges.
    EXPECT_LE(differ, 3);
    program->Release();
}

TEST_F(GlDeviceTest, DepthClearIgnoresTheWriteMaskAndNearerQuadsWin)
{
    m_device->SetRenderState(D3DRS_ZENABLE, 1);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_device->BeginScene();
    Clear(0xFF000000, 0.0f);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    Quad(0, 0, 32, kH, 0xFFFF0000, 0.8f); // far, then near on top
    Quad(0, 0, 32, kH, 0xFF00FF00, 0.2f);
    Quad(32, 0, kW, kH, 0xFF00FF00, 0.2f); // near, then far behind it
    Quad(32, 0, kW, kH, 0xFFFF0000, 0.8f);
    m_device->EndScene();
    const auto p = Pixels();
    EXPECT_EQ(0xFF00FF00u, At(p, 10, 10)) << "the depth clear took effect with writes off";
    EXPECT_EQ(0xFF00FF00u, At(p, 50, 10));
}

TEST_F(GlDeviceTest, FixedFunctionLightingAndAlphaTest)
{
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    m_device->SetLight(0, &light);
    m_device->LightEnable(0, 1);
    D3DMATERIAL9 material;
    material.Diffuse = {1, 0, 0, 1};
    m_device->SetMaterial(&material);
    m_device->SetRenderState(D3DRS_LIGHTING, 1);
    m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    const D3DMATRIX view = ToD3D(MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}));
    const D3DMATRIX proj = ToD3D(MatrixPerspectiveFovLH(1.0f, float(kW) / kH, 0.1f, 100.0f));
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_PROJECTION, &proj);
    // Facing the camera and the light (normal towards -z).
    const MeshVertex quad[4] = {{-9, 9, 0, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0, 0},
                                {9, 9, 0, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0, 0},
                                {-9, -9, 0, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0, 0},
                                {9, -9, 0, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0, 0}};
    m_device->SetFVF(FVF_MESHVERTEX);
    m_device->BeginScene();
    Clear();
    ASSERT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(MeshVertex)));
    m_device->EndScene();
    EXPECT_TRUE(Near(0xFFFF0000u, At(Pixels(), 30, 20), 2)) << "lit with the material's red, not the vertex green";

    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    m_device->BeginScene();
    Clear();
    Quad(0, 0, 32, kH, 0x7F00FF00);
    Quad(32, 0, kW, kH, 0x8000FF00);
    m_device->EndScene();
    const auto p = Pixels();
    EXPECT_EQ(0xFF000000u, At(p, 10, 10)) << "alpha 0x7F fails the test";
    EXPECT_EQ(0x8000FF00u, At(p, 50, 10));
}

TEST_F(GlDeviceTest, LinearFogBlendsByDepthAndOnlyWhereItIsOn)
{
    // A green quad 5 units in front of the eye, fog from 0 to 10 in red: half of each. Pre-transformed quads get
    // no vertex fog.
    const D3DMATRIX view = ToD3D(MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}));
    const D3DMATRIX proj = ToD3D(MatrixPerspectiveFovLH(1.0f, float(kW) / kH, 0.1f, 100.0f));
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_PROJECTION, &proj);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    m_device->SetRenderState(D3DRS_FOGSTART, GfxFloatBits(0));
    m_device->SetRenderState(D3DRS_FOGEND, GfxFloatBits(10));
    const D3DCOLOR green = 0xFF00FF00;
    const MeshVertex mesh[4] = {{-9, 9, 0, 0, 0, -1, green, 0, 0, 0, 0, 0}, {9, 9, 0, 0, 0, -1, green, 0, 0, 0, 0, 0},
                                {-9, -9, 0, 0, 0, -1, green, 0, 0, 0, 0, 0}, {9, -9, 0, 0, 0, -1, green, 0, 0, 0, 0, 0}};
    struct Case {
        DWORD fog;
        bool pretransformed;
        D3DCOLOR expected;
    };
    const Case cases[] = {{1, false, 0xFF808000}, {0, false, green}, {1, true, green}, {1, false, 0xFF808000}};
    for (const Case& c : cases) {
        m_device->SetRenderState(D3DRS_FOGENABLE, c.fog);
        m_device->BeginScene();
        Clear();
        if (c.pretransformed) {
            Quad(0, 0, kW, kH, green);
        } else {
            m_device->SetFVF(FVF_MESHVERTEX);
            ASSERT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, mesh, sizeof(MeshVertex)));
        }
        m_device->EndScene();
        const D3DCOLOR drawn = At(Pixels(), 30, 20);
        EXPECT_TRUE(Near(c.expected, drawn, 2)) << "fog " << c.fog << ", pre-transformed " << c.pretransformed
                                                << std::hex << ": 0x" << drawn;
    }
}

TEST_F(GlDeviceTest, EachFixedFunctionStateDrawsAsItsOwnAndComesBackUnchanged)
{
    // The built-in program is specialised per state; every case is drawn twice, the second time after all the
    // others, so a state that reached the wrong specialisation shows as a changed pixel.
    GfxTexture* t = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, t->LockRect(0, &locked, nullptr, 0));
    *static_cast<D3DCOLOR*>(locked.pBits) = 0x80406080;
    t->UnlockRect(0);
    struct Case {
        const char* what;
        bool texture;
        DWORD colorOp, colorArg1, colorArg2, alphaOp;
        DWORD factor;
        D3DCOLOR expected; ///< over a black frame, no blending: the colour drawn
    };
    const DWORD tex = D3DTA_TEXTURE, diffuse = D3DTA_DIFFUSE;
    const Case cases[] = {
        {"texture times diffuse", true, D3DTOP_MODULATE, tex, diffuse, D3DTOP_SELECTARG1, 0, 0x80103040},
        {"texture alone", true, D3DTOP_SELECTARG1, tex, diffuse, D3DTOP_SELECTARG1, 0, 0x80406080},
        {"diffuse alone", true, D3DTOP_SELECTARG2, tex, diffuse, D3DTOP_SELECTARG2, 0, 0xFF408080},
        {"no texture reads white", false, D3DTOP_MODULATE, tex, diffuse, D3DTOP_SELECTARG1, 0, 0xFF408080},
        {"sum", true, D3DTOP_ADD, tex, diffuse, D3DTOP_SELECTARG1, 0, 0x8080E0FF},
        {"twice the product", true, D3DTOP_MODULATE2X, tex, diffuse, D3DTOP_SELECTARG1, 0, 0x80206080},
        {"complement of the texture", true, D3DTOP_SELECTARG1, tex | D3DTA_COMPLEMENT, diffuse, D3DTOP_SELECTARG1,
         0, 0x80BF9F7F},
        {"texture alpha replicated", true, D3DTOP_SELECTARG1, tex | D3DTA_ALPHAREPLICATE, diffuse,
         D3DTOP_SELECTARG1, 0, 0x80808080},
        {"texture factor", true, D3DTOP_SELECTARG1, D3DTA_TFACTOR, diffuse, D3DTOP_SELECTARG1, 0xFF10E010,
         0x8010E010},
        {"stage off: diffuse", true, D3DTOP_DISABLE, tex, diffuse, D3DTOP_DISABLE, 0, 0xFF408080},
    };
    std::vector<D3DCOLOR> first;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            m_device->SetTexture(0, c.texture ? t : nullptr);
            m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
            m_device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            m_device->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
            m_device->BeginScene();
            Clear();
            Quad(0, 0, kW, kH, 0xFF408080);
            m_device->EndScene();
            const D3DCOLOR drawn = At(Pixels(), 10, 10);
            EXPECT_TRUE(Near(c.expected, drawn, 2)) << c.what << std::hex << ": 0x" << drawn;
            if (round == 0)
                first.push_back(drawn);
            else
                EXPECT_EQ(first[i], drawn) << c.what << " drawn again";
        }
    }
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlDeviceTest, TheMipFilterChoosesLevelsOnlyOfTexturesThatHaveThem)
{
    // A one-level texture is read without a mip filter whatever the sampler says; a texture with levels drawn on
    // the same stage afterwards, under the same sampler states, must still get its levels.
    auto make = [&](UINT levels, const std::vector<D3DCOLOR>& colours) {
        GfxTexture* t = nullptr;
        EXPECT_EQ(D3D_OK, m_device->CreateTexture(32, 32, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
        for (UINT level = 0; t && level < levels; ++level) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(D3D_OK, t->LockRect(level, &locked, nullptr, 0));
            const UINT side = 32 >> level;
            for (UINT y = 0; y < side; ++y)
                for (UINT x = 0; x < side; ++x)
                    reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                        colours[level];
            t->UnlockRect(level);
        }
        return t;
    };
    GfxTexture* chain = make(2, {0xFFFF0000, 0xFF0000FF});
    GfxTexture* single = make(1, {0xFF00FF00});
    ASSERT_TRUE(chain && single);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (D3DSAMPLERSTATETYPE f : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER})
        m_device->SetSamplerState(0, f, D3DTEXF_LINEAR);
    struct Case {
        GfxTexture* texture;
        DWORD mipFilter;
        D3DCOLOR expected; ///< a 32-texel texture drawn on 16 pixels: its second level where it has one
    };
    const Case cases[] = {
        {chain, D3DTEXF_POINT, 0xFF0000FF}, {single, D3DTEXF_POINT, 0xFF00FF00},
        {chain, D3DTEXF_POINT, 0xFF0000FF}, {single, D3DTEXF_LINEAR, 0xFF00FF00},
        {chain, D3DTEXF_LINEAR, 0xFF0000FF}, {chain, D3DTEXF_NONE, 0xFFFF0000},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        m_device->SetTexture(0, cases[i].texture);
        m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, cases[i].mipFilter);
        m_device->BeginScene();
        Clear();
        Quad(0, 0, 16, 16, 0xFFFFFFFF);
        m_device->EndScene();
        const D3DCOLOR drawn = At(Pixels(), 8, 8);
        EXPECT_TRUE(Near(cases[i].expected, drawn)) << "case " << i << std::hex << ": 0x" << drawn;
    }
    m_device->SetTexture(0, nullptr);
    chain->Release();
    single->Release();
}

TEST_F(GlDeviceTest, AFaceSeenEdgeOnDrawsPromptlyThroughTheBestAnisotropicFilterOffered)
{
    // A band of pixels over each of which the texture repeats 2000 times one way and 3000 times the other: the
    // footprint of a box's side seen nearly edge-on, far larger than the whole texture. An anisotropic filter that
    // reads the footprint whole even at the last level (1 x 1 texel) spends a minute or more on the band; a bounded
    // one, or the linear filter offered in its place, a moment. Either way the band shows the texture's one colour.
    constexpr float kRepeats = 2000;
    D3DCAPS9 caps;
    ASSERT_EQ(D3D_OK, m_device->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
    GfxTexture* t = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, t->LockRect(level, &locked, nullptr, 0));
        for (UINT y = 0; y < (4u >> level); ++y)
            for (UINT x = 0; x < (4u >> level); ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF40A0C0;
        t->UnlockRect(level);
    }
    m_device->SetTexture(0, t);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, caps.MaxAnisotropy);

    // Timed by the CPU time of every thread of the test (a software rasterizer draws on threads of its own): what
    // the filter costs, which other programs on a loaded machine do not stretch as they stretch the wall clock.
    const double start = ProcessCpuSeconds();
    m_device->BeginScene();
    Clear();
    Quad(0, 8, kW, 24, 0xFFFFFFFF, 0.5f, 0, 0, kW * kRepeats, 16 * 1.5f * kRepeats);
    m_device->EndScene();
    const auto pixels = Pixels(); // waits for the rasterizer
    const double took = ProcessCpuSeconds() - start;
    EXPECT_TRUE(Near(0xFF40A0C0, At(pixels, kW / 2, 16), 4)) << std::hex << At(pixels, kW / 2, 16);
    // A generous bound: the point is a frame held for a minute, not the filter's speed.
    EXPECT_LT(took, 20.0) << "max anisotropy " << caps.MaxAnisotropy;
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlDeviceTest, BrokenGlslFailsWithTheCompilersText)
{
    GfxProgramDesc desc;
    desc.name = "broken";
    desc.vertexSource = "void main() { gl_Position = vec4(0.0); }\n";
    desc.fragmentSource = "void main() { fx_Color = vec4(1.0) + undefinedThing; }\n";
    GfxProgram* program = nullptr;
    std::string log;
    EXPECT_NE(D3D_OK, m_device->CreateProgram(desc, &program, &log));
    EXPECT_EQ(nullptr, program);
    EXPECT_NE(std::string::npos, log.find("fragment")) << log;
}

TEST_F(GlDeviceTest, MultisampledBackBufferClearsAndReadsBack)
{
    DWORD levels = 0;
    if (m_adapter->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, D3DMULTISAMPLE_NONMASKABLE,
                                              &levels) != D3D_OK)
        GTEST_SKIP() << "this GL offers no 4-sample buffers";
    Close();
    Open(D3DMULTISAMPLE_NONMASKABLE);
    ASSERT_TRUE(m_device);
    m_device->BeginScene();
    Clear(0xFF0000FF);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    m_device->EndScene();
    const auto p = Pixels();
    EXPECT_EQ(0xFFFFFFFFu, At(p, 2, 2));
    EXPECT_EQ(0xFF0000FFu, At(p, 40, 40));
    EXPECT_EQ(D3D_OK, m_device->Present());
}

} // namespace

namespace {

/// A dynamic buffer of `count` screen vertices and one of a quad's six indices, both still to be filled.
void CreateQuadBuffers(GlDevice& device, UINT count, GfxVertexBuffer*& vertices, GfxIndexBuffer*& indices)
{
    ASSERT_EQ(D3D_OK, device.CreateVertexBuffer(count * sizeof(ScreenVertex), D3DUSAGE_DYNAMIC, FVF_SCREENVERTEX,
                                                D3DPOOL_DEFAULT, &vertices, nullptr));
    ASSERT_EQ(D3D_OK, device.CreateIndexBuffer(6 * sizeof(uint16_t), D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                               D3DPOOL_DEFAULT, &indices, nullptr));
}

/// Draws the quad whose four vertices start at `base`.
void DrawQuadAt(GlDevice& device, GfxVertexBuffer* vertices, GfxIndexBuffer* indices, int32_t base)
{
    device.SetFVF(FVF_SCREENVERTEX);
    device.SetStreamSource(0, vertices, 0, sizeof(ScreenVertex));
    device.SetIndices(indices);
    EXPECT_EQ(D3D_OK, device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 4, 0, 2));
}

TEST_F(GlDeviceTest, ABufferFilledFarBehindWhatItHeldDrawsBothItsOldAndItsNewParts)
{
    // Far more than a buffer's first storage: the second quad lies beyond it.
    constexpr UINT kVertices = 8192, kFar = 8000;
    GfxVertexBuffer* vertices = nullptr;
    GfxIndexBuffer* indices = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateQuadBuffers(*m_device, kVertices, vertices, indices));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, indices->Lock(0, 0, &data, 0));
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, quad, sizeof quad);
    indices->Unlock();
    auto write = [&](UINT first, float x0, float x1, D3DCOLOR c) {
        const ScreenVertex v[4] = {{x0 - 0.5f, -0.5f, 0.5f, 1, c, 0, 0},
                                   {x1 - 0.5f, -0.5f, 0.5f, 1, c, 0, 0},
                                   {x0 - 0.5f, kH - 0.5f, 0.5f, 1, c, 0, 0},
                                   {x1 - 0.5f, kH - 0.5f, 0.5f, 1, c, 0, 0}};
        void* p = nullptr;
        ASSERT_EQ(D3D_OK, vertices->Lock(first * sizeof(ScreenVertex), sizeof v, &p, 0));
        std::memcpy(p, v, sizeof v);
        vertices->Unlock();
    };
    auto draw = [&](int32_t base) {
        DrawQuadAt(*m_device, vertices, indices, base);
    };
    write(0, 0, kW / 2.0f, 0xFF0000FF);
    m_device->BeginScene();
    Clear();
    draw(0);
    write(kFar, kW / 2.0f, kW, 0xFFFF0000);
    draw(kFar);
    m_device->EndScene();
    auto p = Pixels();
    EXPECT_EQ(0xFF0000FFu, At(p, 5, 5));
    EXPECT_EQ(0xFFFF0000u, At(p, kW - 5, 5));
    // Drawn again once the buffer holds more: the first quad is still there.
    m_device->BeginScene();
    Clear();
    draw(0);
    m_device->EndScene();
    p = Pixels();
    EXPECT_EQ(0xFF0000FFu, At(p, 5, 5));
    EXPECT_EQ(0xFF000000u, At(p, kW - 5, 5));
    indices->Release();
    vertices->Release();
}

TEST_F(GlDeviceTest, AWholeLockOfWhichOnlyTheFrontWasWrittenSendsAndDrawsJustThat)
{
    // A frame's fill locks a whole buffer and writes its front; the rest holds what earlier fills left.
    constexpr UINT kVertices = 8192, kFar = 8000;
    GfxVertexBuffer* vertices = nullptr;
    GfxIndexBuffer* indices = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateQuadBuffers(*m_device, kVertices, vertices, indices));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, indices->Lock(0, 0, &data, D3DLOCK_DISCARD));
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(D3D_OK, indices->UnlockWritten(sizeof quad));
    // Fills the whole buffer's memory with `c` quads, then tells the device only the first `written` vertices.
    auto fill = [&](D3DCOLOR c, UINT written) {
        void* p = nullptr;
        ASSERT_EQ(D3D_OK, vertices->Lock(0, 0, &p, D3DLOCK_DISCARD));
        auto* v = static_cast<ScreenVertex*>(p);
        for (UINT i = 0; i < kVertices; i += 4) {
            v[i + 0] = {-0.5f, -0.5f, 0.5f, 1, c, 0, 0};
            v[i + 1] = {kW - 0.5f, -0.5f, 0.5f, 1, c, 0, 0};
            v[i + 2] = {-0.5f, kH - 0.5f, 0.5f, 1, c, 0, 0};
            v[i + 3] = {kW - 0.5f, kH - 0.5f, 0.5f, 1, c, 0, 0};
        }
        ASSERT_EQ(D3D_OK, vertices->UnlockWritten(written * sizeof(ScreenVertex)));
        EXPECT_EQ(written * sizeof(ScreenVertex), vertices->LockSize());
    };
    auto drawn = [&](int32_t base) {
        m_device->BeginScene();
        Clear();
        DrawQuadAt(*m_device, vertices, indices, base);
        m_device->EndScene();
        return At(Pixels(), kW / 2, kH / 2);
    };
    m_device->ResetCounts();
    fill(0xFF0000FF, 4);
    EXPECT_LT(vertices->m_native2, vertices->Length()) << "storage for the front, not the whole buffer";
    EXPECT_EQ(0xFF0000FFu, drawn(0));
    fill(0xFF00FF00, 4);
    EXPECT_EQ(0xFF00FF00u, drawn(0)) << "the front is sent again into the storage it has";
    fill(0xFFFF0000, kFar + 4);
    EXPECT_EQ(0xFFFF0000u, drawn(kFar)) << "a longer fill grows the storage";
    EXPECT_EQ(0xFFFF0000u, drawn(0));
    const uint64_t uploads = m_device->GetCounts().bufferUploads;
    fill(0xFFFFFFFF, 0);
    EXPECT_EQ(uploads, m_device->GetCounts().bufferUploads) << "nothing written, nothing sent";
    indices->Release();
    vertices->Release();
}

} // namespace
