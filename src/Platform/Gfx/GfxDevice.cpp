/*
 * Implements a device with a Direct3D 9-shaped interface. Each call first goes through Enter
 * (injected failure, tracing, the outside-scene change flag), then checks its arguments and the
 * device's state, records state or bindings, and hands the real work to backend methods such as
 * OpenBackend, ClearBackend, DrawBackend and StretchBackend. Bound textures, buffers, targets and
 * the program are held by counted references, which ReleaseBindings drops. m_stateSerial rises
 * whenever recorded state changes. While m_lost is set, clears, draws and copies are checked but
 * skipped with success, and Present reports the loss.
 */
#include "Platform/Gfx/GfxDevice.h"

#include "Platform/Gfx/GfxCalls.h"
#include "Platform/Gfx/GfxFrameChanges.h"
#include "Platform/Gfx/GfxStateTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using gfxcalls::Fmt;

namespace {

/// Larger buffers than this are refused rather than attempted (bad sizes must not turn into huge allocations).
constexpr UINT kMaxBufferBytes = 256u << 20;
// Largest back buffer width or height that ValidateParams accepts, in pixels.
constexpr UINT kMaxBackBufferSize = 16384;

D3DMATRIX Identity()
{
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

const char* TransformName(D3DTRANSFORMSTATETYPE type)
{
    switch (type) {
    case D3DTS_VIEW: return "VIEW";
    case D3DTS_PROJECTION: return "PROJECTION";
    case D3DTS_WORLD: return "WORLD";
    }
    // Any other transform type is traced as "?".
    return "?";
}

std::string MatrixText(const D3DMATRIX& m)
{
    // Writes the 16 values row by row, separated by spaces; only the first (r + c == 0) has no
    // leading space.
    std::string s;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            s += Fmt(r + c ? " %g" : "%g", static_cast<double>(m.m[r][c]));
    return s;
}

bool IsTextureFormat(D3DFORMAT format)
{
    // The only formats CreateTexture and CreateCubeTexture accept.
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

UINT VertexSize(DWORD fvf)
{
    // The stride each accepted vertex format needs, in bytes. Zero marks a format SetFVF refuses
    // and the draw calls reject.
    if (fvf == FVF_MESHVERTEX)
        return 48;
    if (fvf == FVF_SCREENVERTEX)
        return 28;
    return 0;
}

} // namespace

bool gfxcalls::g_changedOutsideScene = false;

bool TakeChangesOutsideScene()
{
    // Reads and clears the flag, so each change outside a scene is reported once.
    const bool changed = gfxcalls::g_changedOutsideScene;
    gfxcalls::g_changedOutsideScene = false;
    return changed;
}

uint32_t FullMipChain(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    // Halves each side, never going below 1, until both reach 1. For example, 256x64 gives 256x64,
    // 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1, which is 9 levels.
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

std::string gfxcalls::Fmt(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf always ends the text with a NUL, so anything beyond 255 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

GfxDevice::GfxDevice() : m_world(Identity()), m_view(Identity()), m_projection(Identity()) {}

GfxDevice::~GfxDevice() = default;

uint32_t GfxDevice::Release()
{
    // A Release on a device with no references left does nothing.
    if (m_refs == 0)
        return 0;
    if (--m_refs)
        return m_refs;
    *m_liveness = nullptr;
    // Work through the backend here, while it still exists; the destructor runs after it has gone.
    ReleaseBindings();
    // Iterates over a copy after clearing the list, so the loop does not depend on m_resources
    // staying unchanged while each resource is detached.
    const std::vector<GfxResource*> live = m_resources;
    m_resources.clear();
    for (GfxResource* r : live)
        r->Detach();
    // The back and depth buffers are not in m_resources (MakeDeviceBuffers takes them out), so
    // they are freed separately here.
    FreeDeviceBuffers();
    if (m_open)
        CloseBackend();
    m_open = false;
    // The device owns itself through its reference count. Nothing may touch it after this line.
    delete this;
    return 0;
}

void GfxDevice::Register(GfxResource* resource) { m_resources.push_back(resource); }

void GfxDevice::Forget(GfxResource* resource)
{
    // Removal swaps in the last element, so m_resources keeps no order.
    auto it = std::find(m_resources.begin(), m_resources.end(), resource);
    if (it != m_resources.end()) {
        *it = m_resources.back();
        m_resources.pop_back();
    }
}

const GfxDevice::Capabilities& GfxDevice::Caps()
{
    // Capabilities are queried from the backend once, on first need, and cached after that.
    if (!m_capsRead) {
        m_caps = QueryCapabilities();
        m_capsRead = true;
    }
    return m_caps;
}

HRESULT GfxDevice::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                   D3DFORMAT backBufferFormat, int windowed)
{
    if (HRESULT hr = Enter("CheckDeviceType", [&] {
            return Fmt("%u, %u, %u, %u, %d", adapter, type, displayFormat, backBufferFormat, windowed);
        }))
        return hr;
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    // The five 16- and 32-bit formats listed are always accepted; A1R5G5B5 is accepted only when
    // the capabilities allow it.
    auto usable = [&](D3DFORMAT f) {
        if (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5)
            return true;
        return f == D3DFMT_A1R5G5B5 && Caps().a1r5g5b5;
    };
    return usable(displayFormat) && usable(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GfxDevice::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, int windowed,
                                              D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels)
{
    if (HRESULT hr = Enter("CheckDeviceMultiSampleType",
                           [&] { return Fmt("%u, %u, %u, %d, %u", adapter, type, format, windowed, samples); }))
        return hr;
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    // NONE gives one level, NONMASKABLE gives the capabilities' quality levels, and any other
    // sample count gives none. An unknown format also gives none, and zero levels is reported as
    // NOTAVAILABLE.
    DWORD levels = 1;
    if (samples == D3DMULTISAMPLE_NONMASKABLE)
        levels = Caps().multiSampleQualityLevels;
    else if (samples != D3DMULTISAMPLE_NONE)
        levels = 0;
    if (format == D3DFMT_UNKNOWN)
        levels = 0;
    if (levels == 0)
        return D3DERR_NOTAVAILABLE;
    if (qualityLevels)
        *qualityLevels = levels;
    return D3D_OK;
}

UINT GfxDevice::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    // The injected failure is ignored here, since the count has no error code to carry it; only
    // the trace line is kept.
    Enter("GetAdapterModeCount", [&] { return Fmt("%u, %u", adapter, format); });
    if (adapter != 0 || format == D3DFMT_UNKNOWN)
        return 0;
    UINT count = 0;
    for (const D3DDISPLAYMODE& m : Caps().modes)
        count += GfxIs16BitFormat(m.Format) == GfxIs16BitFormat(format);
    return count;
}

HRESULT GfxDevice::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode)
{
    if (HRESULT hr = Enter("EnumAdapterModes", [&] { return Fmt("%u, %u, %u", adapter, format, index); }))
        return hr;
    if (adapter != 0 || !mode || format == D3DFMT_UNKNOWN)
        return D3DERR_INVALIDCALL;
    UINT n = 0;
    for (const D3DDISPLAYMODE& m : Caps().modes) {
        if (GfxIs16BitFormat(m.Format) != GfxIs16BitFormat(format))
            continue;
        // index counts only the matching modes, in the same order GetAdapterModeCount counts them.
        if (n++ == index) {
            *mode = m;
            // The mode is reported in the format that was asked for, not the one stored in the
            // capabilities.
            mode->Format = format;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT GfxDevice::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (HRESULT hr = Enter("GetDeviceCaps", [&] { return Fmt("%u, %u", adapter, type); }))
        return hr;
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    caps->DeviceType = type;
    caps->MaxTextureWidth = caps->MaxTextureHeight = Caps().maxTextureSize;
    caps->MaxAnisotropy = Caps().maxAnisotropy;
    return D3D_OK;
}

HRESULT GfxDevice::ValidateParams(const D3DPRESENT_PARAMETERS& p)
{
    if (p.BackBufferWidth < 1 || p.BackBufferWidth > kMaxBackBufferSize || p.BackBufferHeight < 1 ||
        p.BackBufferHeight > kMaxBackBufferSize)
        return D3DERR_INVALIDCALL;
    // Only a full-screen device checks its back-buffer format. Because this goes through
    // CheckDeviceType, a failure injected on that call also makes the parameters invalid.
    if (!p.Windowed && CheckDeviceType(0, D3DDEVTYPE_HAL, p.BackBufferFormat, p.BackBufferFormat, 0) != D3D_OK)
        return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) {
        DWORD levels = 0;
        // The only multisampling accepted is NONMASKABLE, with a quality below the level count
        // reported for A8R8G8B8. For example, with 4 levels, qualities 0 to 3 pass and 4 is
        // refused.
        if (p.MultiSampleType != D3DMULTISAMPLE_NONMASKABLE ||
            CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, p.Windowed, p.MultiSampleType, &levels) !=
                D3D_OK ||
            p.MultiSampleQuality >= levels)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT GfxDevice::CreateDevice(UINT adapter, D3DDEVTYPE type, void* focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* params, GfxDevice** device)
{
    if (HRESULT hr = Enter("CreateDevice", [&] {
            return params ? Fmt("%u, %u, 0x%X, %ux%u fmt %u ms %u windowed %d", adapter, type, behaviorFlags,
                                params->BackBufferWidth, params->BackBufferHeight, params->BackBufferFormat,
                                params->MultiSampleType, params->Windowed)
                          : std::string("null");
        }))
        return hr;
    // m_open limits each object to one open device at a time; a second CreateDevice is refused
    // until the device is released.
    if (adapter != 0 || !params || !device || m_open)
        return D3DERR_INVALIDCALL;
    if (HRESULT hr = ValidateParams(*params))
        return hr;
    if (HRESULT hr = OpenBackend(*params, focusWindow); Failed(hr))
        return hr;
    m_open = true;
    m_lost = false;
    m_params = *params;
    // The buffers need m_params already stored, and ResetState needs the buffers, to bind them as
    // the target and the depth surface.
    MakeDeviceBuffers();
    ResetState();
    // The reference handed back through device; the caller releases it to destroy the device.
    AddRef();
    *device = this;
    return D3D_OK;
}

HRESULT GfxDevice::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (HRESULT hr = Enter("Reset", [&] {
            return params ? Fmt("%ux%u fmt %u ms %u windowed %d", params->BackBufferWidth, params->BackBufferHeight,
                                params->BackBufferFormat, params->MultiSampleType, params->Windowed)
                          : std::string("null");
        }))
        return hr;
    if (!m_open || !params)
        return D3DERR_INVALIDCALL;
    if (HRESULT hr = ValidateParams(*params))
        return hr;
    // Bindings are dropped first, so references held only by bindings do not block the checks
    // below. They stay dropped even when the reset is then refused.
    ReleaseBindings();
    // Any default-pool resource still alive refuses the reset. The back and depth buffers are not
    // in this list.
    for (const GfxResource* r : m_resources)
        if (r->Pool() == D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
    for (const GfxSurface* s : {m_backBuffer, m_depthBuffer})
        if (s && s->m_refs > 1) // someone still holds the old buffers
            return D3DERR_INVALIDCALL;
    FreeDeviceBuffers();
    // Set before the backend reset, so a failed ResetBackend leaves the device lost, with its
    // buffers freed. TestCooperativeLevel then reports DEVICELOST.
    m_lost = true;
    if (HRESULT hr = ResetBackend(*params); Failed(hr))
        return hr;
    m_lost = false;
    m_params = *params;
    MakeDeviceBuffers();
    ResetState();
    return D3D_OK;
}

HRESULT GfxDevice::TestCooperativeLevel()
{
    if (HRESULT hr = Enter("TestCooperativeLevel", [] { return std::string(); }))
        return hr;
    if (!m_open)
        return D3DERR_INVALIDCALL;
    return m_lost ? D3DERR_DEVICELOST : D3D_OK;
}

void GfxDevice::MakeDeviceBuffers()
{
    D3DSURFACE_DESC desc;
    // UNKNOWN falls back to A8R8G8B8; the depth format below falls back to D16 the same way.
    desc.Format = m_params.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : m_params.BackBufferFormat;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.MultiSampleType = m_params.MultiSampleType;
    desc.MultiSampleQuality = m_params.MultiSampleQuality;
    desc.Width = m_params.BackBufferWidth;
    desc.Height = m_params.BackBufferHeight;
    m_backBuffer = new GfxSurface(this, nullptr, 0, desc, false);
    // Keeping the buffer out of m_resources matters: it is a default-pool surface, and if it
    // stayed there Reset would always refuse. FreeDeviceBuffers frees it instead.
    Forget(m_backBuffer);
    CreateNative(*m_backBuffer);
    if (m_params.EnableAutoDepthStencil) {
        desc.Format = m_params.AutoDepthStencilFormat == D3DFMT_UNKNOWN ? D3DFMT_D16 : m_params.AutoDepthStencilFormat;
        desc.Usage = 0;
        m_depthBuffer = new GfxSurface(this, nullptr, 0, desc, true);
        Forget(m_depthBuffer);
        CreateNative(*m_depthBuffer);
    }
}

void GfxDevice::FreeDeviceBuffers()
{
    for (GfxSurface** s : {&m_backBuffer, &m_depthBuffer}) {
        if (!*s)
            continue;
        GfxSurface* surface = *s;
        *s = nullptr;
        surface->Detach();
        surface->Release();
    }
}

void GfxDevice::ReleaseBindings()
{
    // Drops the device's reference on every bound object and clears each slot. It is called before
    // the device changes or goes away.
    for (GfxBaseTexture*& t : m_textures) {
        if (t)
            t->Release();
        t = nullptr;
    }
    if (m_stream)
        m_stream->Release();
    m_stream = nullptr;
    if (m_indices)
        m_indices->Release();
    m_indices = nullptr;
    if (m_renderTarget)
        m_renderTarget->Release();
    m_renderTarget = nullptr;
    if (m_depthStencil)
        m_depthStencil->Release();
    m_depthStencil = nullptr;
    if (m_program)
        m_program->Release();
    m_program = nullptr;
}

void GfxDevice::ResetState()
{
    ReleaseBindings();
    std::memset(m_renderState, 0, sizeof m_renderState);
    DWORD* rs = m_renderState;
    // Depth testing starts on only when the device made its own depth buffer. The other values set
    // below are the defaults of the interface's state model.
    rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = GfxFloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = GfxFloatBits(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = GfxFloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (int s = 0; s < GFX_MAX_STAGES; ++s) {
        DWORD* ts = m_stageState[s];
        std::memset(ts, 0, sizeof m_stageState[s]);
        // Only stage 0 starts enabled, modulating texture by the current colour. Each stage reads
        // the texture coordinate set with its own number.
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        DWORD* ss = m_samplerState[s];
        std::memset(ss, 0, sizeof m_samplerState[s]);
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    m_world = m_view = m_projection = Identity();
    m_material = D3DMATERIAL9{};
    for (D3DLIGHT9& l : m_lights) {
        l = D3DLIGHT9{};
        l.Diffuse = {1, 1, 1, 0};
        l.Direction = {0, 0, 1};
    }
    m_lightEnabled.fill(false);
    m_fvf = 0;
    m_streamOffset = m_streamStride = 0;
    // The device's own buffers become the target and depth surface again, each taking a reference
    // that ReleaseBindings will later drop.
    m_renderTarget = m_backBuffer;
    if (m_renderTarget)
        m_renderTarget->AddRef();
    m_depthStencil = m_depthBuffer;
    if (m_depthStencil)
        m_depthStencil->AddRef();
    m_inScene = false;
    // Every reset counts as a change of state, even when the values are unchanged.
    ++m_stateSerial;
}

// Frame ---------------------------------------------------------------------------------------------------------

HRESULT GfxDevice::BeginScene()
{
    if (HRESULT hr = Enter("BeginScene", [] { return std::string(); }))
        return hr;
    // Scenes do not nest, and the device must be open.
    if (!m_open || m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT GfxDevice::EndScene()
{
    if (HRESULT hr = Enter("EndScene", [] { return std::string(); }))
        return hr;
    if (!m_open || !m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

HRESULT GfxDevice::Present(const RECT*, const RECT*, void*, const void*)
{
    if (HRESULT hr = Enter("Present", [] { return std::string(); }))
        return hr;
    // Presenting inside a scene is refused. A lost device reports the loss instead of reaching the
    // backend.
    if (!m_open || m_inScene)
        return D3DERR_INVALIDCALL;
    if (m_lost)
        return D3DERR_DEVICELOST;
    return PresentBackend();
}

HRESULT GfxDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (HRESULT hr = Enter("Clear", [&] {
            return Fmt("%u, 0x%X, 0x%08X, %g, %u", count, flags, color, static_cast<double>(z), stencil);
        }))
        return hr;
    // A nonzero count needs a rectangle array.
    if (!m_open || (count && !rects))
        return D3DERR_INVALIDCALL;
    // Clearing colour needs a render target, and clearing depth or stencil needs a depth surface.
    if ((flags & D3DCLEAR_TARGET) && !m_renderTarget)
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depthStencil)
        return D3DERR_INVALIDCALL;
    // A lost device accepts the clear but does not do it, as with the other drawing calls.
    if (m_lost)
        return D3D_OK;
    ClearBackend(flags, color, z);
    return D3D_OK;
}

// State ---------------------------------------------------------------------------------------------------------

HRESULT GfxDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix)
{
    if (HRESULT hr = Enter("SetTransform",
                           [&] { return std::string(TransformName(type)) + (matrix ? ", " + MatrixText(*matrix) : ""); }))
        return hr;
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (type) {
    case D3DTS_WORLD: m_world = *matrix; break;
    case D3DTS_VIEW: m_view = *matrix; break;
    case D3DTS_PROJECTION: m_projection = *matrix; break;
    default: return D3DERR_INVALIDCALL;
    }
    // The serial goes up on every successful set, even when the matrix is the same.
    ++m_stateSerial;
    return D3D_OK;
}

HRESULT GfxDevice::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    // The Get calls are not traced and cannot have failures injected, since they skip Enter.
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (type) {
    case D3DTS_WORLD: *matrix = m_world; break;
    case D3DTS_VIEW: *matrix = m_view; break;
    case D3DTS_PROJECTION: *matrix = m_projection; break;
    default: return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT GfxDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (HRESULT hr = Enter("SetRenderState", [&] { return FormatGfxState(GfxStateKind::Render, state, value); }))
        return hr;
    // D3DRS_COUNT bounds the array, so any state number at or above it is refused.
    if (state >= static_cast<DWORD>(D3DRS_COUNT))
        return D3DERR_INVALIDCALL;
    // The serial goes up only when the value really changes, so repeating a setting does not count
    // as new state. The stage and sampler setters do the same.
    if (m_renderState[state] != value) {
        m_renderState[state] = value;
        ++m_stateSerial;
    }
    return D3D_OK;
}

HRESULT GfxDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || state >= static_cast<DWORD>(D3DRS_COUNT))
        return D3DERR_INVALIDCALL;
    *value = m_renderState[state];
    return D3D_OK;
}

HRESULT GfxDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (HRESULT hr = Enter("SetTextureStageState",
                           [&] { return Fmt("%u, ", stage) + FormatGfxState(GfxStateKind::Stage, type, value); }))
        return hr;
    if (stage >= GFX_MAX_STAGES || type >= static_cast<DWORD>(D3DTSS_COUNT))
        return D3DERR_INVALIDCALL;
    if (m_stageState[stage][type] != value) {
        m_stageState[stage][type] = value;
        ++m_stateSerial;
    }
    return D3D_OK;
}

HRESULT GfxDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= GFX_MAX_STAGES || type >= static_cast<DWORD>(D3DTSS_COUNT))
        return D3DERR_INVALIDCALL;
    *value = m_stageState[stage][type];
    return D3D_OK;
}

HRESULT GfxDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (HRESULT hr = Enter("SetSamplerState",
                           [&] { return Fmt("%u, ", sampler) + FormatGfxState(GfxStateKind::Sampler, type, value); }))
        return hr;
    if (sampler >= GFX_MAX_STAGES || type >= static_cast<DWORD>(D3DSAMP_COUNT))
        return D3DERR_INVALIDCALL;
    if (m_samplerState[sampler][type] != value) {
        m_samplerState[sampler][type] = value;
        ++m_stateSerial;
    }
    return D3D_OK;
}

HRESULT GfxDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value || sampler >= GFX_MAX_STAGES || type >= static_cast<DWORD>(D3DSAMP_COUNT))
        return D3DERR_INVALIDCALL;
    *value = m_samplerState[sampler][type];
    return D3D_OK;
}

HRESULT GfxDevice::SetFVF(DWORD fvf)
{
    if (HRESULT hr = Enter("SetFVF", [&] { return Fmt("0x%X", fvf); }))
        return hr;
    // Only the two vertex formats VertexSize knows are accepted.
    if (!VertexSize(fvf))
        return D3DERR_INVALIDCALL;
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT GfxDevice::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = m_fvf;
    return D3D_OK;
}

HRESULT GfxDevice::SetMaterial(const D3DMATERIAL9* material)
{
    if (HRESULT hr = Enter("SetMaterial", [&] {
            if (!material)
                return std::string("null");
            const D3DMATERIAL9& m = *material;
            return Fmt("D(%g %g %g %g) A(%g %g %g %g) S(%g %g %g %g) E(%g %g %g %g) P %g", m.Diffuse.r, m.Diffuse.g,
                       m.Diffuse.b, m.Diffuse.a, m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a, m.Specular.r,
                       m.Specular.g, m.Specular.b, m.Specular.a, m.Emissive.r, m.Emissive.g, m.Emissive.b,
                       m.Emissive.a, m.Power);
        }))
        return hr;
    if (!material)
        return D3DERR_INVALIDCALL;
    m_material = *material;
    ++m_stateSerial;
    return D3D_OK;
}

HRESULT GfxDevice::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = m_material;
    return D3D_OK;
}

HRESULT GfxDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (HRESULT hr = Enter("SetLight", [&] { return Fmt("%u, type %u", index, light ? light->Type : 0u); }))
        return hr;
    // kMaxLights bounds m_lights and m_lightEnabled.
    if (!light || index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    m_lights[index] = *light;
    ++m_stateSerial;
    return D3D_OK;
}

HRESULT GfxDevice::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (!light || index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    *light = m_lights[index];
    return D3D_OK;
}

HRESULT GfxDevice::LightEnable(DWORD index, int enable)
{
    if (HRESULT hr = Enter("LightEnable", [&] { return Fmt("%u, %d", index, enable); }))
        return hr;
    if (index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    // Any nonzero value counts as on.
    m_lightEnabled[index] = enable != 0;
    ++m_stateSerial;
    return D3D_OK;
}

HRESULT GfxDevice::GetLightEnable(DWORD index, int* enable)
{
    if (!enable || index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    *enable = m_lightEnabled[index];
    return D3D_OK;
}

HRESULT GfxDevice::SetTexture(DWORD stage, GfxBaseTexture* texture)
{
    if (HRESULT hr = Enter("SetTexture", [&] { return Fmt("%u, %p", stage, static_cast<void*>(texture)); }))
        return hr;
    // A texture made by another device is refused.
    if (stage >= GFX_MAX_STAGES || (texture && texture->Device() != this))
        return D3DERR_INVALIDCALL;
    // The new texture gains its reference before the old one loses its own, so binding the texture
    // already bound never drops its last reference.
    if (texture)
        texture->AddRef();
    if (m_textures[stage])
        m_textures[stage]->Release();
    m_textures[stage] = texture;
    return D3D_OK;
}

HRESULT GfxDevice::GetTexture(DWORD stage, GfxBaseTexture** texture)
{
    if (!texture || stage >= GFX_MAX_STAGES)
        return D3DERR_INVALIDCALL;
    *texture = m_textures[stage];
    // The caller receives its own reference and must release it.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

// Buffers and draws ---------------------------------------------------------------------------------------------

HRESULT GfxDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, GfxVertexBuffer** buffer,
                                      void*)
{
    if (HRESULT hr = Enter("CreateVertexBuffer",
                           [&] { return Fmt("%u, 0x%X, 0x%X, %u", length, usage, fvf, pool); }))
        return hr;
    // Only pools up to D3DPOOL_SYSTEMMEM are accepted. A zero length is a bad call, while an
    // oversized one is reported as out of memory.
    if (!buffer || !m_open || length == 0 || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new GfxVertexBuffer(this, length, usage, fvf, pool);
    // When the backend fails, releasing the new buffer destroys it, and the failure code is passed
    // back.
    if (HRESULT hr = CreateNative(*b); Failed(hr)) {
        b->Release();
        return hr;
    }
    *buffer = b;
    return D3D_OK;
}

HRESULT GfxDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     GfxIndexBuffer** buffer, void*)
{
    if (HRESULT hr = Enter("CreateIndexBuffer", [&] { return Fmt("%u, 0x%X, %u, %u", length, usage, format, pool); }))
        return hr;
    // Only 16-bit indices are supported; DrawIndexedPrimitive reads them as uint16_t.
    if (!buffer || !m_open || length == 0 || format != D3DFMT_INDEX16 || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new GfxIndexBuffer(this, length, usage, pool);
    if (HRESULT hr = CreateNative(*b); Failed(hr)) {
        b->Release();
        return hr;
    }
    *buffer = b;
    return D3D_OK;
}

HRESULT GfxDevice::SetStreamSource(UINT stream, GfxVertexBuffer* buffer, UINT offset, UINT stride)
{
    if (HRESULT hr = Enter("SetStreamSource",
                           [&] { return Fmt("%u, %p, %u, %u", stream, static_cast<void*>(buffer), offset, stride); }))
        return hr;
    // Only stream 0 exists.
    if (stream != 0 || (buffer && buffer->Device() != this))
        return D3DERR_INVALIDCALL;
    if (buffer)
        buffer->AddRef();
    if (m_stream)
        m_stream->Release();
    m_stream = buffer;
    // Offset and stride are kept as given; DrawIndexedPrimitive checks them against the buffer.
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT GfxDevice::SetIndices(GfxIndexBuffer* buffer)
{
    if (HRESULT hr = Enter("SetIndices", [&] { return Fmt("%p", static_cast<void*>(buffer)); }))
        return hr;
    if (buffer && buffer->Device() != this)
        return D3DERR_INVALIDCALL;
    if (buffer)
        buffer->AddRef();
    if (m_indices)
        m_indices->Release();
    m_indices = buffer;
    return D3D_OK;
}

HRESULT GfxDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minIndex, UINT numVertices,
                                        UINT startIndex, UINT primitiveCount)
{
    if (HRESULT hr = Enter("DrawIndexedPrimitive", [&] {
            return Fmt("%u, %d, %u, %u, %u, %u", type, baseVertex, minIndex, numVertices, startIndex, primitiveCount);
        }))
        return hr;
    // Only triangle lists can be drawn with indices, and both a vertex stream and an index buffer
    // must be bound.
    if (!m_open || !m_inScene || type != D3DPT_TRIANGLELIST || primitiveCount == 0 || !m_stream || !m_indices)
        return D3DERR_INVALIDCALL;
    const UINT vertexSize = VertexSize(m_fvf);
    // The stride must hold at least one vertex of the set format, and locked buffers cannot be
    // drawn from.
    if (!vertexSize || m_streamStride < vertexSize || m_stream->IsLocked() || m_indices->IsLocked())
        return D3DERR_INVALIDCALL;
    // A lost device accepts the draw before the range checks; nothing is read.
    if (m_lost)
        return D3D_OK;
    // Byte end of the indices used, computed in 64 bits. For example, startIndex 6 with 4
    // triangles gives (6 + 12) * 2 = 36 bytes, which must not exceed the index buffer's length.
    const uint64_t indexEnd = (uint64_t(startIndex) + uint64_t(primitiveCount) * 3) * 2;
    if (indexEnd > m_indices->Length() || m_streamOffset > m_stream->Length())
        return D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the bound buffer: bad geometry must not read past it.
    const int64_t vertexCount = (m_stream->Length() - m_streamOffset) / m_streamStride;
    const auto* indices = reinterpret_cast<const uint16_t*>(m_indices->Bytes()) + startIndex;
    // Compared as signed numbers offset by half the range: the processors' plain vector instructions take the
    // lowest and highest of signed 16-bit lanes, not of unsigned ones.
    int16_t lowest = INT16_MAX, highest = INT16_MIN;
    for (UINT i = 0; i < primitiveCount * 3; ++i) {
        // Flipping the top bit maps 0..65535 onto -32768..32767 while keeping the order. For
        // example, 0 becomes -32768 and 65535 becomes 32767; adding 0x8000 afterwards gives back
        // the real index.
        const auto index = static_cast<int16_t>(indices[i] ^ 0x8000u);
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
    }
    const int64_t lowestIndex = int64_t(lowest) + 0x8000, highestIndex = int64_t(highest) + 0x8000;
    // baseVertex can be negative, so both ends are checked. minIndex and numVertices are passed to
    // the backend without being checked.
    if (int64_t(baseVertex) + lowestIndex < 0 || int64_t(baseVertex) + highestIndex >= vertexCount)
        return D3DERR_INVALIDCALL;
    return DrawBackend({type, baseVertex, minIndex, numVertices, startIndex, primitiveCount, nullptr, 0});
}

HRESULT GfxDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride)
{
    if (HRESULT hr = Enter("DrawPrimitiveUP", [&] { return Fmt("%u, %u, %u", type, primitiveCount, stride); }))
        return hr;
    // Only triangle strips can be drawn from caller memory, which makes a strip of primitiveCount
    // triangles use primitiveCount + 2 vertices.
    if (!m_open || !m_inScene || type != D3DPT_TRIANGLESTRIP || primitiveCount == 0 || !data)
        return D3DERR_INVALIDCALL;
    const UINT vertexSize = VertexSize(m_fvf);
    if (!vertexSize || stride < vertexSize)
        return D3DERR_INVALIDCALL;
    HRESULT hr = m_lost ? D3D_OK : DrawBackend({type, 0, 0, primitiveCount + 2, 0, primitiveCount, data, stride});
    // After the draw, stream 0 is unbound whether or not the draw succeeded, so a following
    // indexed draw must bind its stream again.
    if (m_stream)
        m_stream->Release();
    m_stream = nullptr;
    m_streamOffset = m_streamStride = 0;
    return hr;
}

// Textures and targets ------------------------------------------------------------------------------------------

HRESULT GfxDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 GfxTexture** texture, void*)
{
    if (HRESULT hr = Enter("CreateTexture", [&] {
            return Fmt("%u, %u, %u, 0x%X, %u, %u", width, height, levels, usage, format, pool);
        }))
        return hr;
    if (!texture || !m_open || width == 0 || height == 0 || !IsTextureFormat(format) || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // A side larger than the capabilities' maximum texture size is refused.
    if (width > Caps().maxTextureSize || height > Caps().maxTextureSize)
        return D3DERR_INVALIDCALL;
    // The only usage allowed is render target, and render targets must live in the default pool.
    if ((usage & ~D3DUSAGE_RENDERTARGET) || ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    const UINT full = FullMipChain(width, height);
    // Zero levels asks for the full chain; more levels than the full chain has are refused.
    if (levels > full)
        return D3DERR_INVALIDCALL;
    auto* t = new GfxTexture(this, D3DRTYPE_TEXTURE, 1, width, height, levels ? levels : full, usage, format, pool);
    if (HRESULT hr = CreateNative(*t); Failed(hr)) {
        t->Release();
        return hr;
    }
    *texture = t;
    return D3D_OK;
}

HRESULT GfxDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     GfxCubeTexture** texture, void*)
{
    if (HRESULT hr = Enter("CreateCubeTexture",
                           [&] { return Fmt("%u, %u, 0x%X, %u, %u", edge, levels, usage, format, pool); }))
        return hr;
    // Cube textures take no usage flags, so they cannot be render targets. Each one has 6 faces of
    // edge x edge.
    if (!texture || !m_open || edge == 0 || edge > Caps().maxTextureSize || !IsTextureFormat(format) || usage != 0 ||
        pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    const UINT full = FullMipChain(edge, edge);
    if (levels > full)
        return D3DERR_INVALIDCALL;
    auto* t = new GfxCubeTexture(this, D3DRTYPE_CUBETEXTURE, 6, edge, edge, levels ? levels : full, usage, format,
                                 pool);
    if (HRESULT hr = CreateNative(*t); Failed(hr)) {
        t->Release();
        return hr;
    }
    *texture = t;
    return D3D_OK;
}

HRESULT GfxDevice::GetRenderTarget(DWORD index, GfxSurface** surface)
{
    if (HRESULT hr = Enter("GetRenderTarget", [&] { return Fmt("%u", index); }))
        return hr;
    if (!surface || index != 0 || !m_renderTarget)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own.
    m_renderTarget->AddRef();
    *surface = m_renderTarget;
    return D3D_OK;
}

HRESULT GfxDevice::GetDepthStencilSurface(GfxSurface** surface)
{
    if (HRESULT hr = Enter("GetDepthStencilSurface", [] { return std::string(); }))
        return hr;
    if (!surface)
        return D3DERR_INVALIDCALL;
    // Having no depth surface is reported as NOTFOUND rather than as a bad call.
    if (!m_depthStencil)
        return D3DERR_NOTFOUND;
    m_depthStencil->AddRef();
    *surface = m_depthStencil;
    return D3D_OK;
}

HRESULT GfxDevice::SetRenderTarget(DWORD index, GfxSurface* surface)
{
    if (HRESULT hr = Enter("SetRenderTarget", [&] { return Fmt("%u, %p", index, static_cast<void*>(surface)); }))
        return hr;
    // A colour target cannot be unbound (null is refused) and cannot be a depth surface.
    if (index != 0 || !surface || surface->Device() != this || surface->IsDepth())
        return D3DERR_INVALIDCALL;
    // Only the back buffer or a level of a render-target texture can be drawn into.
    if (surface != m_backBuffer && !(surface->Container() && (surface->Container()->Usage() & D3DUSAGE_RENDERTARGET)))
        return D3DERR_INVALIDCALL;
    // The reference is taken before the old target is released, so setting the current target
    // again keeps it alive.
    surface->AddRef();
    if (m_renderTarget)
        m_renderTarget->Release();
    m_renderTarget = surface;
    return D3D_OK;
}

HRESULT GfxDevice::SetDepthStencilSurface(GfxSurface* surface)
{
    if (HRESULT hr = Enter("SetDepthStencilSurface", [&] { return Fmt("%p", static_cast<void*>(surface)); }))
        return hr;
    // Null is allowed here, and it turns depth use off.
    if (surface && (surface->Device() != this || !surface->IsDepth()))
        return D3DERR_INVALIDCALL;
    if (surface)
        surface->AddRef();
    if (m_depthStencil)
        m_depthStencil->Release();
    m_depthStencil = surface;
    return D3D_OK;
}

HRESULT GfxDevice::StretchRect(GfxSurface* source, const RECT* sourceRect, GfxSurface* dest, const RECT* destRect,
                               D3DTEXTUREFILTERTYPE filter)
{
    if (HRESULT hr = Enter("StretchRect", [&] {
            return Fmt("%p, %p, %u", static_cast<void*>(source), static_cast<void*>(dest), filter);
        }))
        return hr;
    // Colour copies are allowed inside a scene: the post passes copy the frame drawn so far in the middle of it.
    if (!source || !dest || source->Device() != this || dest->Device() != this || source->IsDepth() ||
        dest->IsDepth() || source == dest)
        return D3DERR_INVALIDCALL;
    auto isTarget = [&](GfxSurface* s) {
        // Both ends must be something drawable: the back buffer or a level of a render-target
        // texture.
        return s == m_backBuffer || (s->Container() && (s->Container()->Usage() & D3DUSAGE_RENDERTARGET));
    };
    if (!isTarget(source) || !isTarget(dest))
        return D3DERR_INVALIDCALL;
    auto inside = [](const RECT* r, const GfxSurface& s, RECT& out) {
        // A null rectangle means the whole surface. Otherwise the rectangle must be non-empty and
        // inside the surface: for example, on 640x480, {0,0,640,480} passes and a right edge of
        // 641 fails.
        out = r ? *r : RECT{0, 0, static_cast<int32_t>(s.Width()), static_cast<int32_t>(s.Height())};
        return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
               out.right <= static_cast<int32_t>(s.Width()) && out.bottom <= static_cast<int32_t>(s.Height());
    };
    RECT from, to;
    if (!inside(sourceRect, *source, from) || !inside(destRect, *dest, to))
        return D3DERR_INVALIDCALL;
    // A lost device accepts the copy after checking it, but does not do it.
    if (m_lost)
        return D3D_OK;
    return StretchBackend(*source, from, *dest, to, filter);
}

// Effect passes -------------------------------------------------------------------------------------------------

HRESULT GfxDevice::CreateProgram(const GfxProgramDesc& desc, GfxProgram** program, std::string* infoLog)
{
    if (HRESULT hr = Enter("CreateProgram", [&] { return desc.name; }))
        return hr;
    if (!program || !m_open)
        return D3DERR_INVALIDCALL;
    auto* p = new GfxProgram(this, desc);
    // BuildProgram may fill infoLog. If it fails, releasing the program destroys it.
    if (HRESULT hr = BuildProgram(*p, infoLog); Failed(hr)) {
        p->Release();
        return hr;
    }
    *program = p;
    return D3D_OK;
}

HRESULT GfxDevice::SetProgram(GfxProgram* program)
{
    // A null program means the fixed pipeline, and it is traced as "fixed".
    if (HRESULT hr = Enter("SetProgram", [&] { return program ? program->Desc().name : std::string("fixed"); }))
        return hr;
    if (program && program->Device() != this)
        return D3DERR_INVALIDCALL;
    if (program)
        program->AddRef();
    if (m_program)
        m_program->Release();
    m_program = program;
    return D3D_OK;
}

HRESULT GfxDevice::SetProgramConstant(UINT index, const void* values)
{
    // These checks come before Enter, so a refused call is neither traced nor given an injected
    // failure. The trace also needs the uniform's declaration.
    if (!m_program || !values || index >= m_program->Desc().uniforms.size())
        return D3DERR_INVALIDCALL;
    const GfxUniformDecl& u = m_program->Desc().uniforms[index];
    if (HRESULT hr = Enter("SetProgramConstant", [&] {
            std::string s = u.name + "=";
            const int n = GfxUniformComponents(u.type);
            for (int i = 0; i < n; ++i) {
                // Int and Bool values are read as 32-bit integers and every other type as floats.
                // The number of values read is GfxUniformComponents(type).
                if (u.type == GfxUniformType::Int || u.type == GfxUniformType::Bool)
                    s += Fmt(i ? " %d" : "%d", static_cast<const int32_t*>(values)[i]);
                else
                    s += Fmt(i ? " %g" : "%g", static_cast<double>(static_cast<const float*>(values)[i]));
            }
            return s;
        }))
        return hr;
    // Nothing is stored here; the new value goes straight to ProgramConstantChanged.
    ProgramConstantChanged(index, values);
    return D3D_OK;
}

void GfxDevice::NoteEffectCall(const char* call, const std::string& detail)
{
    // Only traced: it does not go through Enter, so no failure can be injected here and the
    // outside-scene flag is never set.
    if (Tracing())
        Trace(call, std::string(detail));
}
