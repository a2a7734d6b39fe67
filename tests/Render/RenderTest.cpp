/*
 * Tests the renderer's start, stop and device reset against a NullDevice whose caps each test sets
 * in g_caps before Start. The renderer is given a factory function; the one used here keeps an
 * extra reference to the device it makes in g_made, so the test can read the device's recorded
 * calls and states even after the renderer lets go of it. The fixture saves the Config fields the
 * tests change and restores them, and Start and TearDown drop the renderer before releasing that
 * extra reference. The tests cover presentation parameters, refusal to start, the first frame and
 * shadow material, default states, anisotropy, display modes, the blur grid and the order of a
 * device reset.
 */
#include "Render/Render.h"

#include "Core/ConfigRegistry.h"
#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/DeviceResourceListener.h"
#include "Render/Material.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The factory is a plain function: what it makes is chosen here and kept for the test to look at.
NullDevice::Caps g_caps;
// The device made by the last MakeNullDevice call, holding the test's own reference, or null.
NullDevice* g_made = nullptr;

GfxDevice* MakeNullDevice()
{
    g_made = NullDevice::Create(g_caps);
    g_made->AddRef(); // the test's own reference, so the log can be read after Stop
    return g_made;
}

// A factory that fails, for the test of starting with no device.
GfxDevice* MakeNothing() { return nullptr; }

class RenderTest : public testing::Test {
protected:
    // Caps are reset for each test, and the Config fields the tests change are saved here for
    // TearDown.
    void SetUp() override
    {
        g_caps = NullDevice::DefaultCaps();
        m_saved = {Config::screenWidth, Config::screenHeight, Config::screenBPP, Config::fullScreen,
                   Config::contrast, Config::blur, Config::distance};
        m_savedAniso = Config::aniso;
    }
    void TearDown() override
    {
        // The renderer goes first so it has dropped its device references before the test's own is
        // released.
        m_render.reset();
        if (g_made)
            g_made->Release();
        g_made = nullptr;
        std::tie(Config::screenWidth, Config::screenHeight, Config::screenBPP, Config::fullScreen, Config::contrast,
                 Config::blur, Config::distance) = m_saved;
        Config::aniso = m_savedAniso;
    }
    // Any earlier renderer and device are released first, so g_made always belongs to the renderer
    // this call starts.
    bool Start(GfxDeviceFactory factory = MakeNullDevice)
    {
        m_render.reset();
        if (g_made)
            g_made->Release();
        g_made = nullptr;
        m_render = std::make_unique<CPRender>(factory);
        return m_render->Start();
    }
    // This reads g_made, so it needs a device made by an earlier Start.
    DWORD Sampler(DWORD s, D3DSAMPLERSTATETYPE t) { return g_made->SamplerState(s, t); }

    std::unique_ptr<CPRender> m_render;
    std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t> m_saved;
    float m_savedAniso = 0;
};

TEST_F(RenderTest, PresentationFollowsTheSettingsAndTheAdapter)
{
    // All 48 combinations of screen mode, contrast, MSAA support, depth and A1R5G5B5 support.
    for (bool full : {false, true})
        for (int contrast : {0, 1})
            for (bool msaaOffered : {false, true})
                for (int bpp : {16, 24, 32})
                    for (bool a1 : {false, true}) {
                        g_caps = NullDevice::DefaultCaps();
                        g_caps.multiSampleQualityLevels = msaaOffered ? 2 : 0;
                        g_caps.a1r5g5b5 = a1;
                        Config::fullScreen = full;
                        Config::contrast = contrast;
                        Config::screenBPP = bpp;
                        const std::string what = std::string(full ? "full" : "windowed") + " contrast " +
                                                 std::to_string(contrast) + (msaaOffered ? " msaa" : "") + " bpp " +
                                                 std::to_string(bpp) + (a1 ? " a1r5g5b5" : "");
                        // This bypasses Start, so the device made from this iteration's caps is
                        // released by hand at the end of the iteration.
                        m_render = std::make_unique<CPRender>(MakeNullDevice);
                        const bool started = m_render->Start();
                        const D3DPRESENT_PARAMETERS& p = m_render->PresentParameters();
                        if (!full) {
                            EXPECT_TRUE(started) << what;
                            EXPECT_EQ(D3DFMT_A8R8G8B8, p.BackBufferFormat) << what;
                            EXPECT_EQ(1, p.Windowed) << what;
                            EXPECT_EQ(D3DMULTISAMPLE_NONE, p.MultiSampleType) << what << ": windowed never multisamples";
                            EXPECT_EQ(0u, p.Flags) << what;
                        } else {
                            // Full screen at 16 bits needs A1R5G5B5 support; without it the format
                            // is unknown and Start must fail.
                            const D3DFORMAT format = bpp != 16 ? D3DFMT_A8R8G8B8
                                                               : (a1 ? D3DFMT_A1R5G5B5 : D3DFMT_UNKNOWN);
                            EXPECT_EQ(format, p.BackBufferFormat) << what;
                            EXPECT_EQ(format != D3DFMT_UNKNOWN, started) << what;
                            EXPECT_EQ(0, p.Windowed) << what;
                            EXPECT_EQ(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL, p.Flags) << what;
                            // Multisampling needs all three: the adapter offers it, contrast is
                            // non-zero and the format is known.
                            const bool msaa = msaaOffered && contrast != 0 && format != D3DFMT_UNKNOWN;
                            EXPECT_EQ(msaa, m_render->IsMultisampling()) << what;
                            EXPECT_EQ(msaa ? D3DMULTISAMPLE_NONMASKABLE : D3DMULTISAMPLE_NONE, p.MultiSampleType)
                                << what;
                            if (msaa) {
                                EXPECT_EQ(1u, p.MultiSampleQuality) << what << ": quality levels - 1";
                            }
                            if (started) {
                                // Even with a multisampled back buffer, the antialias render state
                                // is left off after start.
                                EXPECT_EQ(0u, g_made->RenderState(D3DRS_MULTISAMPLEANTIALIAS)) << what;
                            }
                        }
                        EXPECT_EQ(D3DFMT_D16, p.AutoDepthStencilFormat);
                        EXPECT_EQ(D3DPRESENT_INTERVAL_IMMEDIATE, p.PresentationInterval);
                        m_render.reset();
                        g_made->Release();
                        g_made = nullptr;
                    }
}

TEST_F(RenderTest, StartRefusesWithoutADeviceOrWithABadScreenSize)
{
    EXPECT_FALSE(Start(MakeNothing));
    EXPECT_FALSE(m_render->IsRunning());
    // Zero width, negative height and an oversized width must each be refused with a logged error.
    for (auto [w, h] : {std::pair{0, 480}, {640, -1}, {20000, 480}}) {
        Config::screenWidth = w;
        Config::screenHeight = h;
        LogCapture log;
        EXPECT_FALSE(Start()) << w << "x" << h;
        EXPECT_TRUE(log.Contains("Render\\PRender")) << w << "x" << h;
        EXPECT_TRUE(log.Contains("D3DERR_INVALIDCALL"));
    }
}

TEST_F(RenderTest, StartShowsABlackFrameKeepsTheShadowMaterialAndPublishesTheDevice)
{
    TempDir dir;
    const auto root = GetPathResolver().Root();
    GetPathResolver().SetRoot(dir.Path());
    // A minimal effect file is put under the temporary root so the shadow material has something
    // to load.
    dir.Write("Data/Effects/shad2.fx", "fx 1\ntechnique t\n  pass p\n    fixed\n");
    // The manager is made before Start and destroyed only after Stop, which is the order the
    // closing checks rely on.
    auto materials = std::make_unique<MaterialManager>();
    LogCapture log;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(log.Contains("Инициализация рендеринга"));
    EXPECT_EQ("CPRender", m_render->TypeName());
    EXPECT_EQ(3, m_render->TaskKind());
    // Start clears to opaque black and presents that frame before returning.
    const int clear = g_made->FindCall("Clear", "0x3, 0xFF000000, 1");
    ASSERT_GE(clear, 0);
    EXPECT_GT(g_made->FindCall("Present", "", static_cast<size_t>(clear)), clear);
    ASSERT_TRUE(m_render->GetShadowMaterial());
    EXPECT_EQ(16, m_render->GetShadowMaterial()->Layer());
    EXPECT_EQ("CPMaterial - shad2.fx", m_render->GetShadowMaterial()->TypeName());
    EXPECT_EQ(g_made, SkyDevice::Get());
    EXPECT_EQ(16, m_render->MaxAnisotropy());

    // The materials outlive the device: after Stop their objects are inert and the manager still goes cleanly.
    m_render->Stop();
    EXPECT_EQ(nullptr, SkyDevice::Get());
    EXPECT_EQ(nullptr, RenderDevice());
    EXPECT_EQ(0u, g_made->LiveResourceCount());
    materials.reset();
    GetPathResolver().SetRoot(root);
}

TEST_F(RenderTest, DefaultDeviceState)
{
    // A view distance of 200 gives a fog end of 180 in the states checked below.
    Config::distance = 200;
    ASSERT_TRUE(Start());
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    for (Case c : {Case{D3DRS_FOGEND, GfxFloatBits(180.0f)}, {D3DRS_FOGSTART, GfxFloatBits(50.0f)},
                   {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}, {D3DRS_FOGENABLE, 0}, {D3DRS_LIGHTING, 1},
                   {D3DRS_SPECULARENABLE, 0}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_CULLMODE, D3DCULL_CCW},
                   {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                   {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_DITHERENABLE, 1}})
        EXPECT_EQ(c.value, g_made->RenderState(c.state)) << c.state;
    EXPECT_EQ(D3DTOP_MODULATE, g_made->StageState(0, D3DTSS_COLOROP));
    EXPECT_EQ(D3DTA_DIFFUSE, g_made->StageState(0, D3DTSS_COLORARG2));
    EXPECT_EQ(D3DTOP_DISABLE, g_made->StageState(0, D3DTSS_ALPHAOP));
    EXPECT_EQ(D3DTADDRESS_CLAMP, Sampler(1, D3DSAMP_ADDRESSV));
    EXPECT_EQ(D3DTOP_DISABLE, g_made->StageState(2, D3DTSS_COLOROP));
    D3DMATERIAL9 m;
    g_made->GetMaterial(&m);
    EXPECT_EQ(0.3f, m.Specular.r);
    EXPECT_EQ(10.0f, m.Power);
    DWORD fvf = 0;
    g_made->GetFVF(&fvf);
    EXPECT_EQ(0x2D2u, fvf);
    D3DMATRIX view;
    g_made->GetTransform(D3DTS_VIEW, &view);
    // The view matrix puts the origin 14.5 in front of the eye.
    EXPECT_FLOAT_EQ(14.5f, view.m[3][2]) << "the eye 14.5 in front of the origin";
}

TEST_F(RenderTest, AnisoIsAFractionOfTheDevicesMaximum)
{
    struct Case {
        DWORD max;
        float aniso;
        DWORD level; ///< 0: linear filtering on both samplers
    };
    // The level is the fraction times the maximum, rounded and capped: 0.3 of 16 is 4.8, giving 5,
    // and 2 of 16 is capped at 16. Zero, negative and NaN fractions all fall back to linear
    // filtering.
    const Case cases[] = {{16, 0, 0},   {16, 0.5f, 8}, {16, 2, 16},
                          {16, 0.3f, 5}, {16, -1, 0},  {16, std::numeric_limits<float>::quiet_NaN(), 0},
                          {1, 1, 1}};
    for (const Case& c : cases) {
        g_caps = NullDevice::DefaultCaps();
        g_caps.maxAnisotropy = c.max;
        Config::aniso = c.aniso;
        ASSERT_TRUE(Start());
        if (c.level == 0) {
            for (DWORD s : {0u, 1u})
                for (auto f : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
                    EXPECT_EQ(D3DTEXF_LINEAR, Sampler(s, f)) << c.aniso;
        } else {
            EXPECT_EQ(D3DTEXF_ANISOTROPIC, Sampler(0, D3DSAMP_MINFILTER)) << c.aniso;
            EXPECT_EQ(D3DTEXF_ANISOTROPIC, Sampler(0, D3DSAMP_MAGFILTER)) << c.aniso;
            EXPECT_EQ(D3DTEXF_LINEAR, Sampler(0, D3DSAMP_MIPFILTER)) << c.aniso;
            EXPECT_EQ(c.level, Sampler(0, D3DSAMP_MAXANISOTROPY)) << c.aniso;
            EXPECT_EQ(D3DTEXF_LINEAR, Sampler(1, D3DSAMP_MINFILTER)) << c.aniso;
        }
    }
}

TEST_F(RenderTest, FullScreenListsTheFourSizesOnceEach)
{
    // 640x480 and 1280x1024 each appear at two refresh rates, while 320x240 and 1600x1200 are
    // sizes outside the four that are listed.
    g_caps.modes = {{640, 480, 60, D3DFMT_R5G6B5},   {640, 480, 75, D3DFMT_R5G6B5},
                    {320, 240, 60, D3DFMT_R5G6B5},   {800, 600, 60, D3DFMT_X8R8G8B8},
                    {1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 85, D3DFMT_X8R8G8B8},
                    {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1600, 1200, 60, D3DFMT_X8R8G8B8}};
    Config::fullScreen = 1;
    Config::screenBPP = 32;
    LogCapture log;
    ASSERT_TRUE(Start());
    using M = CPRender::DisplayMode;
    // A 16-bit mode maps to A1R5G5B5 and a 32-bit one to A8R8G8B8, and each size is listed once.
    EXPECT_EQ((std::vector<M>{{640, 480, D3DFMT_A1R5G5B5}, {800, 600, D3DFMT_A8R8G8B8},
                              {1024, 768, D3DFMT_A8R8G8B8}, {1280, 1024, D3DFMT_A8R8G8B8}}),
              m_render->DisplayModes());
    EXPECT_TRUE(log.Contains("\nДоступные видеорежимы\n640x480x16\n800x600x32\n1024x768x32\n1280x1024x32\n\n"))
        << log.Text();
}

TEST_F(RenderTest, BlurGridAt640x480)
{
    Config::screenWidth = 640;
    Config::screenHeight = 480;
    Config::blur = 1;
    ASSERT_TRUE(Start());
    // The grid is 5x5 vertices; only the outer rows and columns move half a pixel, to -0.5 and to
    // the size minus 0.5.
    const auto& v = m_render->m_blurVertices;
    EXPECT_EQ(-0.5f, v[0].x);
    EXPECT_EQ(-0.5f, v[0].y);
    EXPECT_EQ(639.5f, v[4].x) << "the last column";
    // Inner lines fall on quarters of the screen: 640 / 4 = 160 and 480 / 4 = 120.
    EXPECT_EQ(160.0f, v[6].x) << "inner columns keep their place";
    EXPECT_EQ(120.0f, v[6].y);
    EXPECT_EQ(479.5f, v[24].y);
    EXPECT_EQ(0.25f, v[6].u);
    EXPECT_EQ(0xFFFFFFFFu, v[6].color);
    // Cell (1, 2): a = 7.
    const auto& idx = m_render->m_blurIndices;
    // Cell 6 of the 4x4 cells is row 1, column 2, so its first vertex is 1 * 5 + 2 = 7, and its
    // two triangles use 7, 8, 12 and 12, 8, 13.
    EXPECT_EQ((std::array<uint16_t, 6>{7, 8, 12, 12, 8, 13}),
              (std::array<uint16_t, 6>{idx[36], idx[37], idx[38], idx[39], idx[40], idx[41]}));
    EXPECT_EQ(0.0f, m_render->m_blurDirections[12].x) << "the centre has no direction";
    EXPECT_EQ(0.0f, m_render->m_blurDirections[12].y);
    // The corner's direction is a unit vector pointing to negative x.
    EXPECT_NEAR(1.0f, std::hypot(m_render->m_blurDirections[0].x, m_render->m_blurDirections[0].y), 1e-6f);
    EXPECT_LT(m_render->m_blurDirections[0].x, 0);

    // With blur off, a fresh Start leaves the whole grid zeroed.
    Config::blur = 0;
    ASSERT_TRUE(Start());
    for (const BlurVertex& b : m_render->m_blurVertices)
        EXPECT_EQ(0.0f, b.x + b.y + b.u + b.rhw);
    for (uint16_t i : m_render->m_blurIndices)
        EXPECT_EQ(0, i);
}

// Notes go through the device's own call log, so their order can be compared with the device's
// calls.
struct NotingListener : DeviceResourceListener {
    void OnLostDevice() override
    {
        RenderDevice()->NoteEffectCall("ListenerLost", "");
        // A default-pool buffer must be released when the device is lost; setting releases to
        // false keeps it to make the reset fail.
        if (buffer && releases)
            buffer->Release(), buffer = nullptr;
    }
    void OnResetDevice() override { RenderDevice()->NoteEffectCall("ListenerReset", ""); }
    GfxVertexBuffer* buffer = nullptr;
    bool releases = true;
};

TEST_F(RenderTest, ResetTellsListenersThenResetsThenSetsTheStateAgain)
{
    ASSERT_TRUE(Start());
    NotingListener listener;
    g_made->CreateVertexBuffer(48, 0, FVF_MESHVERTEX, D3DPOOL_DEFAULT, &listener.buffer);
    g_made->LoseDevice();
    g_made->ClearCalls();
    m_render->ResetDevice();
    // The required order is: listeners told of the loss, then the device reset, then listeners
    // told it is back, then the states set again.
    const int lost = g_made->FindCall("ListenerLost"), reset = g_made->FindCall("Reset");
    const int back = g_made->FindCall("ListenerReset"), state = g_made->FindCall("SetRenderState", "FOGEND");
    EXPECT_LT(lost, reset);
    EXPECT_LT(reset, back);
    EXPECT_LT(back, state);
    EXPECT_EQ(D3D_OK, g_made->TestCooperativeLevel());

    // A failed reset is logged and not retried; nobody is told the device is back.
    g_made->FailNext("Reset");
    g_made->ClearCalls();
    LogCapture log;
    m_render->ResetDevice();
    EXPECT_TRUE(log.Contains("Render\\PRender"));
    EXPECT_EQ(1u, g_made->CountCalls("Reset"));
    EXPECT_FALSE(g_made->HasCall("ListenerReset"));
    EXPECT_FALSE(g_made->HasCall("SetRenderState"));
}

TEST_F(RenderTest, AListenerThatKeepsItsBufferFailsTheReset)
{
    ASSERT_TRUE(Start());
    NotingListener listener;
    listener.releases = false;
    ASSERT_EQ(D3D_OK, g_made->CreateVertexBuffer(48, 0, FVF_MESHVERTEX, D3DPOOL_DEFAULT, &listener.buffer));
    g_made->LoseDevice();
    LogCapture log;
    m_render->ResetDevice();
    // The buffer the listener kept makes the reset fail and the device stays lost.
    EXPECT_TRUE(log.Contains("D3DERR_INVALIDCALL"));
    EXPECT_EQ(D3DERR_DEVICELOST, g_made->TestCooperativeLevel());
    listener.buffer->Release();
    listener.buffer = nullptr;
    // With the buffer released, the next reset brings the device back.
    m_render->ResetDevice();
    EXPECT_EQ(D3D_OK, g_made->TestCooperativeLevel());
}

} // namespace
