/*
 * Exercises the in-memory Direct3D 9 style device, which serves as both adapter and device:
 * CreateDevice hands back the very object Create returned. It records each call by name with
 * readable arguments while keeping render, sampler and stage state, and lets a test fail chosen
 * calls, lose the device and inspect pixels and live objects. The fixture opens it on a windowed
 * 64x48 back buffer and drops both references it holds in TearDown. Objects made from the device
 * are checked for locking, draw and reset rules, and for surviving their device harmlessly.
 */
#include "Platform/Gfx/NullDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A windowed A8R8G8B8 back buffer with one buffer, discard swapping and a 16-bit depth buffer; the
// 64x48 default is the size the pixel checks below work from.
D3DPRESENT_PARAMETERS Windowed(UINT w = 64, UINT h = 48)
{
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    return p;
}

/// A device opened on an in-memory back buffer; the test holds the adapter and device references.
class NullDeviceTest : public testing::Test {
protected:
    // Every fixture test starts on a device opened with the default capabilities; tests needing
    // other caps build their own device.
    void SetUp() override { Open(NullDevice::DefaultCaps()); }
    void TearDown() override { Close(); }

    // CreateDevice must return the same object, which then holds two references: one from Create
    // and one from the open.
    void Open(const NullDevice::Caps& caps, D3DPRESENT_PARAMETERS params = Windowed())
    {
        m_device = NullDevice::Create(caps);
        GfxDevice* opened = nullptr;
        ASSERT_EQ(D3D_OK, m_device->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                                 &params, &opened));
        ASSERT_EQ(opened, m_device);
    }
    // Returns at once when no device was made; otherwise drops both references, from Create and
    // from CreateDevice.
    void Close()
    {
        if (!m_device)
            return;
        m_device->Release();
        m_device->Release();
        m_device = nullptr;
    }

    NullDevice* m_device = nullptr;
};

TEST_F(NullDeviceTest, RecordsCallsWithStateNamesAndKeepsTheState)
{
    // Cleared first so indexes 0 to 4 refer to this test's calls, not to any made while opening.
    m_device->ClearCalls();
    // FOGEND holds a float's bits in a DWORD: the log prints it as 180 and GfxBitsFloat turns the
    // stored bits back into 180.0f.
    m_device->SetRenderState(D3DRS_FOGEND, GfxFloatBits(180.0f));
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // An entry with no state change, logged under the name given.
    m_device->NoteEffectCall("BeginPass", "simple.fx 0");

    ASSERT_EQ(5u, m_device->Calls().size());
    EXPECT_EQ("FOGEND=180", m_device->Calls()[0].args);
    EXPECT_EQ("SRCBLEND=SRCALPHA", m_device->Calls()[1].args);
    EXPECT_EQ("1, MINFILTER=ANISOTROPIC", m_device->Calls()[2].args);
    EXPECT_EQ("0, COLOROP=MODULATE", m_device->Calls()[3].args);
    EXPECT_EQ("BeginPass", m_device->Calls()[4].name);
    EXPECT_EQ(180.0f, GfxBitsFloat(m_device->RenderState(D3DRS_FOGEND)));
    EXPECT_EQ(D3DTEXF_ANISOTROPIC, m_device->SamplerState(1, D3DSAMP_MINFILTER));

    // With logging off, calls still change state but add nothing: the count stays 5 while ZENABLE
    // reads 0.
    m_device->SetLogging(false);
    m_device->SetRenderState(D3DRS_ZENABLE, 0);
    EXPECT_EQ(5u, m_device->Calls().size());
    EXPECT_EQ(0u, m_device->RenderState(D3DRS_ZENABLE));
}

TEST_F(NullDeviceTest, FailNextFailsThatManyCallsThenLetsThemThrough)
{
    // Fails the next two SetFVF calls with the given code; the third goes through.
    m_device->FailNext("SetFVF", 2, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3DERR_NOTAVAILABLE, m_device->SetFVF(FVF_MESHVERTEX));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, m_device->SetFVF(FVF_MESHVERTEX));
    // Seeded with 1, so reading 0 shows that GetFVF wrote it and that neither failed call stored
    // the format.
    DWORD fvf = 1;
    m_device->GetFVF(&fvf);
    EXPECT_EQ(0u, fvf); // a failed call changes nothing
    EXPECT_EQ(D3D_OK, m_device->SetFVF(FVF_MESHVERTEX));
    // The failed calls are still logged, with their result in the arguments.
    EXPECT_TRUE(m_device->HasCall("SetFVF", "-> D3DERR_NOTAVAILABLE"));
}

TEST_F(NullDeviceTest, DefaultStateIsDirect3DsAfterCreation)
{
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // A sample of the values a new device holds; FOGEND is compared as the bits of 1.0f.
    for (Case c : {Case{D3DRS_ZENABLE, 1}, {D3DRS_ZWRITEENABLE, 1}, {D3DRS_CULLMODE, D3DCULL_CCW},
                   {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_LIGHTING, 1},
                   {D3DRS_FOGEND, GfxFloatBits(1.0f)}, {D3DRS_COLORWRITEENABLE, 0xF}})
        EXPECT_EQ(c.value, m_device->RenderState(c.state)) << c.state;
    // Stage 0 modulates while stage 1 is disabled, so only the first stage is active by default.
    EXPECT_EQ(D3DTOP_MODULATE, m_device->StageState(0, D3DTSS_COLOROP));
    EXPECT_EQ(D3DTOP_DISABLE, m_device->StageState(1, D3DTSS_COLOROP));
    EXPECT_EQ(D3DTEXF_POINT, m_device->SamplerState(0, D3DSAMP_MINFILTER));
    EXPECT_EQ(D3DTADDRESS_WRAP, m_device->SamplerState(3, D3DSAMP_ADDRESSU));
}

TEST(NullDevice, CreateDeviceChecksThePresentationParameters)
{
    // Each cap set takes away one feature, so a refusal below can be traced to that feature alone.
    NullDevice::Caps noA1 = NullDevice::DefaultCaps();
    noA1.a1r5g5b5 = false;
    NullDevice::Caps noMsaa = NullDevice::DefaultCaps();
    noMsaa.multiSampleQualityLevels = 0;
    // Full screen at 640x480 with the chosen back buffer format.
    auto full = [](D3DFORMAT f) {
        D3DPRESENT_PARAMETERS p = Windowed(640, 480);
        p.Windowed = 0;
        p.BackBufferFormat = f;
        return p;
    };
    auto sized = [](UINT w, UINT h) { return Windowed(w, h); };
    auto msaa = [](DWORD quality) {
        D3DPRESENT_PARAMETERS p = Windowed();
        p.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
        p.MultiSampleQuality = quality;
        return p;
    };
    struct Case {
        const char* what;
        NullDevice::Caps caps;
        D3DPRESENT_PARAMETERS params;
        HRESULT expected;
    };
    // Sizes: 0 and 16385 are refused while 16384 passes, so each side must lie in 1 .. 16384. With
    // default caps multisampling allows quality 0 only, one level.
    const Case cases[] = {
        {"windowed 64x48", NullDevice::DefaultCaps(), sized(64, 48), D3D_OK},
        {"width 0", NullDevice::DefaultCaps(), sized(0, 48), D3DERR_INVALIDCALL},
        {"height 16385", NullDevice::DefaultCaps(), sized(64, 16385), D3DERR_INVALIDCALL},
        {"16384 square", NullDevice::DefaultCaps(), sized(16384, 1), D3D_OK},
        {"full A8R8G8B8", NullDevice::DefaultCaps(), full(D3DFMT_A8R8G8B8), D3D_OK},
        {"full A1R5G5B5 offered", NullDevice::DefaultCaps(), full(D3DFMT_A1R5G5B5), D3D_OK},
        {"full A1R5G5B5 refused", noA1, full(D3DFMT_A1R5G5B5), D3DERR_INVALIDCALL},
        {"full UNKNOWN", NullDevice::DefaultCaps(), full(D3DFMT_UNKNOWN), D3DERR_INVALIDCALL},
        {"msaa quality 0", NullDevice::DefaultCaps(), msaa(0), D3D_OK},
        {"msaa quality past the levels", NullDevice::DefaultCaps(), msaa(1), D3DERR_INVALIDCALL},
        {"msaa not offered", noMsaa, msaa(0), D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        NullDevice* d = NullDevice::Create(c.caps);
        D3DPRESENT_PARAMETERS params = c.params;
        GfxDevice* opened = nullptr;
        EXPECT_EQ(c.expected, d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &opened)) << c.what;
        // opened is set to the device only when creation succeeds and stays null otherwise.
        EXPECT_EQ(c.expected == D3D_OK, opened == d) << c.what;
        // A successful open added a reference, released here on top of the one from Create.
        if (opened)
            opened->Release();
        d->Release();
    }
}

TEST(NullDevice, AdapterQueriesFollowTheCapabilities)
{
    NullDevice::Caps caps = NullDevice::DefaultCaps();
    // Queries count modes of matching depth: a 16-bit query finds both R5G6B5 modes, a 32-bit one
    // the X8R8G8B8 mode, and UNKNOWN finds none.
    caps.modes = {{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 75, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_X8R8G8B8}};
    caps.maxAnisotropy = 8;
    NullDevice* d = NullDevice::Create(caps);
    EXPECT_EQ(2u, d->GetAdapterModeCount(0, D3DFMT_A1R5G5B5));
    EXPECT_EQ(1u, d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8));
    EXPECT_EQ(0u, d->GetAdapterModeCount(0, D3DFMT_UNKNOWN));
    D3DDISPLAYMODE mode;
    // Index 1 is the second 16-bit mode, at 75 Hz; it comes back in the format asked for, not the
    // stored one. Index 2 is past both and is refused.
    ASSERT_EQ(D3D_OK, d->EnumAdapterModes(0, D3DFMT_A1R5G5B5, 1, &mode));
    EXPECT_EQ(75u, mode.RefreshRate);
    EXPECT_EQ(D3DFMT_A1R5G5B5, mode.Format);
    EXPECT_EQ(D3DERR_INVALIDCALL, d->EnumAdapterModes(0, D3DFMT_A1R5G5B5, 2, &mode));
    D3DCAPS9 dc;
    ASSERT_EQ(D3D_OK, d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &dc));
    EXPECT_EQ(8u, dc.MaxAnisotropy);
    DWORD levels = 0;
    EXPECT_EQ(D3D_OK, d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0,
                                                    D3DMULTISAMPLE_NONMASKABLE, &levels));
    // One quality level, so quality 0 is the only one CreateDevice accepts.
    EXPECT_EQ(1u, levels);
    EXPECT_EQ(D3DERR_NOTAVAILABLE,
              d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, 0, D3DMULTISAMPLE_NONMASKABLE, &levels));
    d->Release();
}

TEST_F(NullDeviceTest, BuffersLockWithinTheirLengthOnce)
{
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateVertexBuffer(480, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, FVF_MESHVERTEX,
                                                   D3DPOOL_DEFAULT, &vb));
    void* data = nullptr;
    // Offset plus size must stay within the 480 bytes: 400 + 100 = 500 is refused, and offset 481
    // is past the end even with size 0.
    EXPECT_EQ(D3DERR_INVALIDCALL, vb->Lock(400, 100, &data, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, vb->Lock(481, 0, &data, 0));
    // Offset and size 0 lock the whole buffer: its first byte and a lock size of 480.
    ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &data, D3DLOCK_DISCARD));
    EXPECT_EQ(vb->Bytes(), data);
    EXPECT_EQ(480u, vb->LockSize());
    // A buffer locks only once at a time, and an Unlock with no lock open is refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, vb->Lock(0, 0, &data, 0));
    EXPECT_EQ(D3D_OK, vb->Unlock());
    EXPECT_EQ(D3DERR_INVALIDCALL, vb->Unlock());

    GfxIndexBuffer* ib = nullptr;
    // Index buffers take only index formats, so a colour format is refused; a zero-length buffer
    // is refused, and an enormous one fails as out of video memory.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->CreateVertexBuffer(0, 0, FVF_MESHVERTEX, D3DPOOL_DEFAULT, &vb));
    EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY,
              m_device->CreateVertexBuffer(0xFFFFFFF0u, 0, FVF_MESHVERTEX, D3DPOOL_DEFAULT, &vb));
    vb->Release();
}

TEST_F(NullDeviceTest, IndexedDrawsAreCheckedAgainstTheBoundBuffers)
{
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    // Four 48-byte vertices and six 16-bit indices: two triangles over a quad.
    ASSERT_EQ(D3D_OK, m_device->CreateVertexBuffer(4 * 48, 0, FVF_MESHVERTEX, D3DPOOL_MANAGED, &vb));
    ASSERT_EQ(D3D_OK, m_device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, ib->Lock(0, 0, &data, 0));
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    m_device->SetFVF(FVF_MESHVERTEX);
    m_device->SetStreamSource(0, vb, 0, 48);
    m_device->SetIndices(ib);

    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2))
        << "outside BeginScene";
    m_device->BeginScene();
    struct Case {
        const char* what;
        int32_t base;
        UINT start, count;
        HRESULT expected;
    };
    // Three indices per triangle: start 3 with one triangle reads indices 3..5, within six, while
    // start 3 with two needs 3..8. Base vertex 1 moves the highest index, 3, to vertex 4, past
    // vertices 0..3. A count of 0 is refused.
    for (Case c : {Case{"both triangles", 0, 0, 2, D3D_OK}, {"second only", 0, 3, 1, D3D_OK},
                   {"past the indices", 0, 3, 2, D3DERR_INVALIDCALL},
                   {"base vertex past the vertices", 1, 0, 2, D3DERR_INVALIDCALL},
                   {"no triangles", 0, 0, 0, D3DERR_INVALIDCALL}})
        EXPECT_EQ(c.expected, m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, 0, 4, c.start, c.count))
            << c.what;
    // An indexed strip is refused even with counts that fit as a list.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, 4, 0, 2));

    // A draw from memory leaves stream 0 unbound, as Direct3D does.
    m_device->SetFVF(FVF_SCREENVERTEX);
    // Four vertices of seven floats, a 28-byte stride.
    const float quad[4][7] = {};
    EXPECT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 28));
    m_device->SetFVF(FVF_MESHVERTEX);
    // Setting the FVF again does not rebind stream 0, so the indexed draw now fails.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));
    m_device->EndScene();
    vb->Release();
    ib->Release();
}

TEST_F(NullDeviceTest, TexturesHaveTheirChainsAndRenderTargetsDoNotLock)
{
    GfxTexture* t = nullptr;
    // Level count 0 asks for the whole chain, halving each side down to 1x1.
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(8, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    EXPECT_EQ(4u, t->GetLevelCount()); // 8x2, 4x1, 2x1, 1x1
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, t->GetLevelDesc(3, &desc));
    EXPECT_EQ(1u, desc.Width);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, t->LockRect(1, &locked, nullptr, 0));
    // Level 1 is 4x1 at four bytes a pixel: 16 bytes a row.
    EXPECT_EQ(16, locked.Pitch);
    EXPECT_EQ(D3D_OK, t->UnlockRect(1));
    EXPECT_EQ(0u, t->SetLOD(3));
    // 9 is past the last level, 3, so it is clamped to 3.
    EXPECT_EQ(3u, t->SetLOD(9)); // returns the previous level, clamps the new one
    EXPECT_EQ(3u, t->GetLOD());

    GfxTexture* target = nullptr;
    // Render targets must come from the default pool; the managed one is refused, and the default
    // one refuses LockRect.
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &target));
    ASSERT_EQ(D3D_OK,
              m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target));
    EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, 0));
    GfxSurface* level = nullptr;
    ASSERT_EQ(D3D_OK, target->GetSurfaceLevel(0, &level));
    ASSERT_EQ(D3D_OK, level->GetDesc(&desc));
    EXPECT_EQ(D3DUSAGE_RENDERTARGET, desc.Usage);
    // 4097 is past the texture size limit, and four levels exceed what a 4x4 chain holds: 4x4,
    // 2x2, 1x1.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->CreateTexture(4097, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    level->Release();
    target->Release();
    t->Release();
}

TEST_F(NullDeviceTest, ClearAndStretchRectKeepPixelsInMemory)
{
    GfxTexture* target = nullptr;
    ASSERT_EQ(D3D_OK,
              m_device->CreateTexture(64, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target));
    GfxSurface *level = nullptr, *back = nullptr;
    target->GetSurfaceLevel(0, &level);
    m_device->GetRenderTarget(0, &back);
    m_device->SetRenderTarget(0, level);
    // The target gets one colour and the back buffer black; the target is then stretched onto the
    // top half, rows 0 to 23.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
    m_device->SetRenderTarget(0, back);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    const RECT top{0, 0, 64, 24};
    ASSERT_EQ(D3D_OK, m_device->StretchRect(level, nullptr, back, &top, D3DTEXF_LINEAR));
    uint32_t first, last;
    std::memcpy(&first, m_device->BackBufferPixels().data(), 4);
    // The last pixel, index 64*48-1, lies in the bottom row outside the stretched half, so it
    // stays black while the first takes the target's colour.
    std::memcpy(&last, m_device->BackBufferPixels().data() + (64 * 48 - 1) * 4, 4);
    EXPECT_EQ(0xFF112233u, first);
    EXPECT_EQ(0xFF000000u, last);
    // A right edge of 65 is one past the 64-pixel back buffer.
    const RECT outside{0, 0, 65, 10};
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->StretchRect(level, nullptr, back, &outside, D3DTEXF_NONE));
    // Inside a scene too: the frame is copied while it is being drawn.
    m_device->BeginScene();
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0);
    EXPECT_EQ(D3D_OK, m_device->StretchRect(back, nullptr, level, nullptr, D3DTEXF_LINEAR));
    m_device->EndScene();
    level->Release();
    back->Release();
    target->Release();
}

TEST_F(NullDeviceTest, LostDeviceRefusesLocksAndResetsOnlyOnceDefaultObjectsAreGone)
{
    GfxVertexBuffer* vb = nullptr;
    GfxTexture* managed = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateVertexBuffer(96, D3DUSAGE_DYNAMIC, FVF_MESHVERTEX, D3DPOOL_DEFAULT, &vb));
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &managed));
    // Set to 0 so that reading 1 after Reset shows the default came back.
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->LoseDevice();

    EXPECT_EQ(D3DERR_DEVICELOST, m_device->TestCooperativeLevel());
    void* data = nullptr;
    // While lost, default-pool buffers refuse locks but managed textures still lock, and Present
    // reports the loss.
    EXPECT_EQ(D3DERR_DEVICELOST, vb->Lock(0, 0, &data, 0));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0));
    managed->UnlockRect(0);
    EXPECT_EQ(D3DERR_DEVICELOST, m_device->Present());

    D3DPRESENT_PARAMETERS params = Windowed();
    // Reset waits until every default-pool object has been released.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&params)) << "a default-pool buffer still lives";
    vb->Release();
    // With no code given, the failure comes back as D3DERR_INVALIDCALL.
    m_device->FailNext("Reset", 1);
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&params)) << "failure on request";
    EXPECT_EQ(D3D_OK, m_device->Reset(&params));
    EXPECT_EQ(D3D_OK, m_device->TestCooperativeLevel());
    EXPECT_EQ(1u, m_device->RenderState(D3DRS_LIGHTING)) << "Reset restores the default state";
    EXPECT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0)) << "managed objects survive";
    managed->UnlockRect(0);
    managed->Release();
}

TEST(NullDevice, ReleasingTheDeviceFreesEveryObjectAndLaterReleasesOnlyCount)
{
    NullDevice* d = NullDevice::Create();
    D3DPRESENT_PARAMETERS params = Windowed();
    GfxDevice* opened = nullptr;
    ASSERT_EQ(D3D_OK, d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &opened));
    GfxTexture* t = nullptr;
    GfxVertexBuffer* vb = nullptr;
    GfxSurface* level = nullptr;
    ASSERT_EQ(D3D_OK, d->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t));
    ASSERT_EQ(D3D_OK, d->CreateVertexBuffer(48, 0, FVF_MESHVERTEX, D3DPOOL_DEFAULT, &vb));
    ASSERT_EQ(D3D_OK, t->GetSurfaceLevel(0, &level));
    d->SetTexture(0, t);
    // Three live objects: the texture, the vertex buffer and the level surface.
    EXPECT_EQ(3u, d->LiveResourceCount());
    // Both device references go, freeing the device while t, vb and level still hold theirs.
    opened->Release();
    d->Release();

    // The objects outlived their device: their contents are gone, asking them does no harm.
    EXPECT_EQ(nullptr, t->Device());
    EXPECT_EQ(nullptr, t->LevelBytes(0, 0));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3DERR_INVALIDCALL, t->LockRect(0, &locked, nullptr, 0));
    void* data = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, vb->Lock(0, 0, &data, 0));
    // Each object had one reference left, so each Release returns 0.
    EXPECT_EQ(0u, level->Release());
    EXPECT_EQ(0u, t->Release());
    EXPECT_EQ(0u, vb->Release());
}

TEST_F(NullDeviceTest, ProgramsRecordTheirConstantsByName)
{
    GfxProgramDesc desc;
    desc.name = "test.fx t/p";
    // Uniforms are addressed by their place in this list: 0 is g_vAmbient, 1 is g_bOn, and 2 lies
    // past the end.
    desc.uniforms = {{"g_vAmbient", GfxUniformType::Float4}, {"g_bOn", GfxUniformType::Bool}};
    GfxProgram* program = nullptr;
    std::string log;
    ASSERT_EQ(D3D_OK, m_device->CreateProgram(desc, &program, &log));
    const float ambient[4] = {0.25f, 0.5f, 1, 1};
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetProgramConstant(0, ambient)) << "no program bound";
    m_device->SetProgram(program);
    const int32_t on = 1;
    EXPECT_EQ(D3D_OK, m_device->SetProgramConstant(0, ambient));
    EXPECT_EQ(D3D_OK, m_device->SetProgramConstant(1, &on));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetProgramConstant(2, &on));
    // Each set is logged with the uniform's name and its values.
    EXPECT_TRUE(m_device->HasCall("SetProgramConstant", "g_vAmbient=0.25 0.5 1 1"));
    EXPECT_TRUE(m_device->HasCall("SetProgramConstant", "g_bOn=1"));
    // Unbound before the release, so the device holds no program that is going away.
    m_device->SetProgram(nullptr);
    program->Release();
}

} // namespace
