/*
 * Owns the Direct3D object, the device and the state every frame starts from. Start makes the
 * Direct3D object through the factory and creates the device from the settings. It then makes the
 * render block, the default state, a black first frame, the blur grid, the post effects and the
 * video players; Stop releases them, the device last but for the Direct3D object. ResetDevice
 * drops the post effects' default-pool targets, resets with the kept parameters and restores
 * everything on success.
 */
#include "Render/Render.h"

#include "Core/ConfigRegistry.h"
#include "Base/Log.h"
#include "Core/TaskKernel.h"
#include "Render/DeviceResourceListener.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Render/PostEffects.h"
#include "Render/RenderBlock.h"
#include "Render/RenderHooks.h"
#include "Render/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSource = "Render\\PRender";
CPRender* g_render = nullptr;

D3DMATRIX ToD3D(const Matrix& m)
{
    D3DMATRIX d;
    std::memcpy(d.m, m.m, sizeof d.m);
    return d;
}

// Only these four sizes enter the mode list; 1152 x 864 or 1024 x 600, for example, is left out
// whatever its format.
bool ListedSize(UINT w, UINT h)
{
    return (w == 640 && h == 480) || (w == 800 && h == 600) || (w == 1024 && h == 768) || (w == 1280 && h == 1024);
}

} // namespace

CPRender* GetRender() { return g_render; }

// The post effects exist from construction, before any device; Create gives them one in Start and
// after each reset.
CPRender::CPRender(GfxDeviceFactory factory)
    : m_factory(factory), m_postEffects(std::make_unique<PostEffects>()), m_registration(&g_render, this, "CPRender")
{
}

// Stop runs only while a device or Direct3D object remains, so a stopped or never-started renderer
// is not stopped twice.
CPRender::~CPRender()
{
    if (m_device || m_d3d)
        Stop();
    m_renderBlock.reset();
    m_sky.reset();
}

bool CPRender::Start()
{
    if (!IPRunnable::Start())
        return false;
    GetLogFile()->Print(0, "Инициализация рендеринга\n");
    if (!m_factory)
        LogError("Render: no graphics device was given to the renderer");
    // A missing factory is logged above and then fails like a factory that returns null: running
    // is cleared and Start returns false.
    m_d3d = m_factory ? m_factory() : nullptr;
    if (!m_d3d) {
        SetRunning(false);
        return false;
    }
    // On failure the Direct3D object is released and nulled, so the destructor's test finds
    // nothing left to stop.
    if (const HRESULT hr = CreateDevice(); Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        m_d3d->Release();
        m_d3d = nullptr;
        SetRunning(false);
        return false;
    }
    SetRenderDevice(m_device);
    // A render block without its ring draws nothing, but the renderer still starts.
    m_renderBlock = std::make_unique<CPRenderBlock>();
    m_renderBlock->Create(false, Config::staticGeometry != 0 ? 2 : 4, 0, 0);
    D3DCAPS9 caps;
    // Read before InitDeviceState, whose ApplyTextureFiltering scales anisotropy from it; unread
    // caps leave the member as it was.
    if (!Failed(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)))
        m_maxAnisotropy = static_cast<int32_t>(caps.MaxAnisotropy);
    InitDeviceState();
    if (MaterialManager* materials = GetMaterialManager())
        m_shadowMaterial = materials->GetMaterial(16, "shad2.fx", {});
    // A black first frame, so the window shows nothing else while the game loads.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_device->BeginScene();
    m_device->EndScene();
    m_device->Present();
    BuildBlurGrid();
    SkyDevice::Set(m_device);
    // Its result is not checked: each pass tests its own effect and kept back buffer before
    // drawing, so a failure only idles them.
    if (m_postEffects)
        m_postEffects->Create(m_device);
    // From here on the video script functions find both players.
    CreateVideoPlayers();
    return true;
}

// Everything made from the device goes before the device, and the device before the Direct3D
// object; the published device is cleared last.
void CPRender::Stop()
{
    ReleaseVideoPlayers(); // their textures come from the device released below
    // The targets go too: they belong to the device released below.
    if (m_postEffects)
        m_postEffects->OnLostDevice();
    m_shadowMaterial = nullptr;
    ReleaseFrameResources();
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
    SetRenderDevice(nullptr);
    SkyDevice::Set(nullptr);
    IPRunnable::Stop();
}

HRESULT CPRender::CreateDevice()
{
    // Starts from zeroed parameters on each call, so fields set for full screen (format, flags,
    // multisampling) never carry over to a windowed device.
    m_params = D3DPRESENT_PARAMETERS();
    m_params.EnableAutoDepthStencil = 1;
    m_params.AutoDepthStencilFormat = D3DFMT_D16;
    m_params.BackBufferCount = 1;
    // Out-of-range sizes become values the device refuses, never a wrapped-around small size.
    auto size = [](int32_t v) { return v > 0 ? static_cast<UINT>(v) : 0u; };
    m_params.BackBufferWidth = size(Config::screenWidth);
    m_params.BackBufferHeight = size(Config::screenHeight);
    m_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    TaskKernel* kernel = GetTaskKernel();
    void* window = kernel ? kernel->WindowHandle() : nullptr;
    m_params.hDeviceWindow = window;

    const bool fullScreen = Config::fullScreen != 0;
    if (!fullScreen) {
        m_params.BackBufferFormat = D3DFMT_A8R8G8B8;
        m_params.Windowed = 1;
    } else {
        // The 16-bit format is A1R5G5B5 only when the adapter accepts it for display and back
        // buffer; otherwise D3DFMT_UNKNOWN, which a 16-bit setting then asks for.
        m_format16 = m_d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, 0) == D3D_OK
                         ? D3DFMT_A1R5G5B5
                         : D3DFMT_UNKNOWN;
        m_format32 = D3DFMT_A8R8G8B8;
        // Any screenBPP other than 16, 24 or 0 included, selects the 32-bit format.
        m_params.BackBufferFormat = Config::screenBPP == 16 ? m_format16 : m_format32;
        m_params.Windowed = 0;
        m_params.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
        m_multisampling = false;
        ListDisplayModes();
        DWORD levels = 0;
        // Multisampling needs the device's support for non-maskable samples, a nonzero contrast
        // setting and at least one quality level.
        if (m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, m_params.BackBufferFormat, 0,
                                              D3DMULTISAMPLE_NONMASKABLE, &levels) == D3D_OK &&
            Config::contrast != 0 && levels > 0) {
            m_qualityLevels = levels;
            m_multisampling = true;
            m_params.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
            // The highest quality the device offers: 4 levels give quality 3.
            m_params.MultiSampleQuality = levels - 1;
        }
    }
    const HRESULT hr = m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, m_behaviorFlags, &m_params, &m_device);
    if (Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        m_device = nullptr;
        return hr;
    }
    if (fullScreen)
        m_device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 0); // the frame switches it per layer
    return hr;
}

void CPRender::ListDisplayModes()
{
    m_modes.clear();
    for (D3DFORMAT format : {m_format16, m_format32}) {
        const UINT count = m_d3d->GetAdapterModeCount(0, format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode;
            if (Failed(m_d3d->EnumAdapterModes(0, format, i, &mode)) || !ListedSize(mode.Width, mode.Height))
                continue;
            // Refresh rates are not kept: a size offered at several rates is listed once.
            const DisplayMode record{static_cast<int32_t>(mode.Width), static_cast<int32_t>(mode.Height), format};
            // DisplayMode's equality decides duplicates; a 16-bit and a 32-bit mode of one size
            // are both kept since the format is part of the record.
            if (std::find(m_modes.begin(), m_modes.end(), record) == m_modes.end())
                m_modes.push_back(record);
        }
    }
    GetLogFile()->Print(0, "\nДоступные видеорежимы\n");
    for (const DisplayMode& m : m_modes)
        GetLogFile()->Print(0, "%dx%dx%d\n", m.width, m.height, m.format == m_format16 ? 16 : 32);
    GetLogFile()->Print(0, "\n");
}

void CPRender::InitDeviceState()
{
    if (!m_device)
        return;
    ForceRedraw();
    GfxDevice& d = *m_device;
    const D3DMATRIX view = ToD3D(MatrixLookAtLH({0, 0, 14.5f}, {0, 0, 0}, {0, 0, 1}));
    const D3DMATRIX projection = ToD3D(MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f));
    d.SetTransform(D3DTS_VIEW, &view);
    d.SetTransform(D3DTS_PROJECTION, &projection);

    d.SetRenderState(D3DRS_SPECULARENABLE, 0);
    d.SetRenderState(D3DRS_LIGHTING, 1);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d.SetRenderState(D3DRS_ZENABLE, 1);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    // Needs m_maxAnisotropy, which Start reads from the device caps before calling this.
    ApplyTextureFiltering();

    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // Stage 0 alpha starts disabled; the post-effect passes switch it to modulate and back to
    // disabled when they finish.
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    d.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d.SetRenderState(D3DRS_DITHERENABLE, 1);
    d.SetRenderState(D3DRS_CLIPPING, 1);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d.SetRenderState(D3DRS_AMBIENT, m_ambientColor);
    d.SetFVF(FVF_MESHVERTEX);

    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d.SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d.SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d.SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    D3DMATERIAL9 material;
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    material.Specular = {0.3f, 0.3f, 0.3f, 1};
    material.Emissive = {0, 0, 0, 0};
    material.Power = 10;
    d.SetMaterial(&material);
    d.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d.SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);

    const float distance = static_cast<float>(Config::distance);
    d.SetRenderState(D3DRS_FOGENABLE, 0);
    d.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d.SetRenderState(D3DRS_FOGDENSITY, GfxFloatBits(0.0f));
    d.SetRenderState(D3DRS_FOGSTART, GfxFloatBits(50.0f));
    // Fog ends at nine tenths of the distance setting: a distance of 500 gives 450; fog itself
    // starts disabled.
    d.SetRenderState(D3DRS_FOGEND, GfxFloatBits(distance - 0.1f * distance));
    d.SetRenderState(D3DRS_FOGCOLOR, m_fogColor);
    AttachScreenCamera();
}

void CPRender::ApplyTextureFiltering()
{
    GfxDevice& d = *m_device;
    // "aniso" above 0 is a fraction of the device's maximum; 0, below or not a number is plain linear filtering.
    const float aniso = Config::aniso;
    // Example: a device maximum of 16 with aniso 0.3 gives ceil(4.8) = 5; aniso 2 asks for 32 and
    // is held at 16.
    if (aniso > 0) {
        const double wanted = std::ceil(double(m_maxAnisotropy) * double(aniso));
        const auto level = static_cast<DWORD>(std::min(double(m_maxAnisotropy), wanted));
        d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
        d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        d.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        d.SetSamplerState(0, D3DSAMP_MAXANISOTROPY, level);
        for (D3DSAMPLERSTATETYPE f : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
            d.SetSamplerState(1, f, D3DTEXF_LINEAR);
    } else {
        for (DWORD sampler : {0u, 1u})
            for (D3DSAMPLERSTATETYPE f : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
                d.SetSamplerState(sampler, f, D3DTEXF_LINEAR);
    }
}

void CPRender::ResetDevice()
{
    BroadcastLostDevice();
    if (!m_device)
        return;
    // Default-pool targets must all be gone before the reset can succeed.
    if (m_postEffects)
        m_postEffects->OnLostDevice();
    // OnLostDevice above also released the effects and mask, which Create below loads again after
    // a successful reset.
    const HRESULT hr = m_device->Reset(&m_params);
    if (Failed(hr)) {
        // The device stays lost; frames are skipped until a later call succeeds. What was queued for the frame is
        // dropped.
        ReportGfxError(kSource, __LINE__, hr);
        EndFrameBatches();
        m_lights.Clear();
        return;
    }
    // Listeners restore their resources first, then the default state and the post effects, as in
    // Start.
    BroadcastResetDevice();
    InitDeviceState();
    if (m_postEffects)
        m_postEffects->Create(m_device);
}

CountedPtr<CPMaterial> CPRender::GetShadowMaterial() const { return m_shadowMaterial; }

// Fills the blur grid only with the blur setting on; off, the vertex, index and direction arrays
// stay zeroed.
void CPRender::BuildBlurGrid()
{
    m_blurVertices = {};
    m_blurIndices = {};
    m_blurDirections = {};
    if (Config::blur == 0)
        return;
    const float width = static_cast<float>(Config::screenWidth), height = static_cast<float>(Config::screenHeight);
    const float cellW = width / kBlurCells, cellH = height / kBlurCells;
    for (int i = 0; i <= kBlurCells; ++i) {
        for (int j = 0; j <= kBlurCells; ++j) {
            // The row stride of 5 and the divisor 4 in u and v hold only for a grid of four cells
            // a side, 25 vertices in all.
            BlurVertex& v = m_blurVertices[static_cast<size_t>(i * 5 + j)];
            // Only the outer edges shift by half a pixel: width 1024 with 256-pixel cells gives x
            // of -0.5, 256, 512, 768 and 1023.5.
            v.x = j * cellW - (j == 0 || j == kBlurCells ? 0.5f : 0.0f);
            v.y = i * cellH - (i == 0 || i == kBlurCells ? 0.5f : 0.0f);
            v.z = 1;
            v.rhw = 1;
            v.color = 0xFFFFFFFF;
            v.u = j / 4.0f;
            v.v = i / 4.0f;
            // Each vertex keeps the unit direction from the screen centre to itself.
            m_blurDirections[static_cast<size_t>(i * 5 + j)] = Vec2Normalize({v.x - width / 2, v.y - height / 2});
        }
    }
    size_t n = 0;
    for (int i = 0; i < kBlurCells; ++i) {
        for (int j = 0; j < kBlurCells; ++j) {
            const int a = 5 * i + j;
            // Two triangles per cell; cell a = 0 gives 0, 1, 5 and 5, 1, 6, so the 16 cells fill
            // 96 indices.
            for (int k : {a, a + 1, a + 5, a + 5, a + 1, a + 6})
                m_blurIndices[n++] = static_cast<uint16_t>(k);
        }
    }
    m_radialBlur = 0;
}
