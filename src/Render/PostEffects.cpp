#include "Render/PostEffects.h"

#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Platform/Gfx/GfxErrors.h"
#include "Render/FxEffect.h"
#include "Render/ImageLoader.h"
#include "Render/LevelView.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kSource = "Bloom";

template <class T>
void ReleaseRef(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

/// Compiles one effect file and selects its first valid technique; a file that cannot be read leaves it null
/// quietly (the game ships without some of them), one that does not compile is reported.
FxEffect* LoadEffect(GfxDevice* device, const std::string& path)
{
    DataFile file(path, kEffectFileLimit);
    if (Failed(file.Load()))
        return nullptr;
    FxEffect* effect = nullptr;
    std::string errors;
    const HRESULT hr = FxEffect::Create(device, reinterpret_cast<const char*>(file.GetData()),
                                        static_cast<size_t>(file.GetLength()), nullptr, path, &effect, &errors);
    if (Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        LogError("Effect \"%s\": %s\n", path.c_str(), errors.c_str());
        return nullptr;
    }
    FxHandle technique = nullptr;
    if (!Failed(effect->FindNextValidTechnique(nullptr, &technique)))
        effect->SetTechnique(technique);
    return effect;
}

/// The handles of the effect's texture parameters in declaration order.
std::vector<const void*> TextureHandles(FxEffect* effect)
{
    std::vector<const void*> handles;
    if (!effect)
        return handles;
    for (UINT i = 0; i < effect->ParameterCount(); ++i) {
        FxHandle p = effect->GetParameter(nullptr, i);
        if (!p)
            break;
        FxParameterDesc desc;
        if (!Failed(effect->GetParameterDesc(p, &desc)) && desc.type == GfxUniformType::Texture)
            handles.push_back(p);
    }
    return handles;
}

PostEffects::Quad MakeQuad(float right, float bottom)
{
    PostEffects::Quad q{};
    const float xs[4] = {right, right, -0.5f, -0.5f}, ys[4] = {-0.5f, bottom, -0.5f, bottom};
    const float us[4] = {1, 1, 0, 0}, vs[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        q[size_t(i)] = {xs[i], ys[i], 1.0f, 1.0f, 0xFFFFFFFF, us[i], vs[i]};
    return q;
}

} // namespace

PostEffects::PostEffects()
    : m_fullQuad(MakeQuad(1024 - 0.5f, 768 - 0.5f)), m_smallQuad(MakeQuad(kSmallWidth - 0.5f, kSmallHeight - 0.5f)),
      m_blurQuad(MakeQuad(512 - 0.5f, 384 - 0.5f))
{
}

PostEffects::~PostEffects() { OnLostDevice(); }

float PostEffects::SpeedRatio()
{
    const LevelView* level = GetLevelView();
    if (!level)
        return 0;
    const float ratio = Vec3Length(level->PlayerVelocity()) * 0.04f;
    // A NaN speed from a broken physics step must not reach the effect.
    return ratio > 0 ? std::min(ratio, 1.0f) : 0.0f;
}

HRESULT PostEffects::Create(GfxDevice* device)
{
    if (!device)
        return E_FAIL;
    // A second Create without a loss in between must not leak what the first made.
    OnLostDevice();
    m_device = device;
    m_bloom = LoadEffect(device, "Data\\Effects\\bloom.fx");
    m_bloomTextures = TextureHandles(m_bloom);
    m_bloom2 = LoadEffect(device, "Data\\Effects\\bloom2.fx");
    m_bloom2Textures = TextureHandles(m_bloom2);
    if (Config::blur != 0) {
        // One level: the blur reads level 0 only, and a sampler without a mip filter is much cheaper on a software
        // rasterizer. A missing mask is silent; one that does not decode or has no room was logged.
        const HRESULT hr = LoadChargedPicture(*device, "Data\\TEXTUREs\\blurmask_2.tga", 1, &m_mask, m_maskCharge);
        if (Failed(hr) && hr != D3DERR_NOTFOUND)
            ReportGfxError(kSource, __LINE__, hr);
        m_blur = LoadEffect(device, "Data\\Effects\\blur.fx");
    }
    return KeepSurfaces();
}

HRESULT PostEffects::CreateTarget(UINT width, UINT height, D3DFORMAT format, Target& target)
{
    if (target.surface)
        return S_OK;
    HRESULT hr = m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                         &target.texture);
    if (!Failed(hr))
        hr = target.texture->GetSurfaceLevel(0, &target.surface);
    if (Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        // A texture without its surface is no target: kept, it would be overwritten by the next attempt.
        ReleaseRef(target.texture);
    }
    return hr;
}

HRESULT PostEffects::KeepSurfaces()
{
    // Nothing to keep for passes that cannot run: a held surface would block a device reset for nothing.
    const bool bloom = m_bloom || m_bloom2, blur = m_blur != nullptr;
    if (!bloom && !blur)
        return S_OK;
    if (Failed(m_device->GetRenderTarget(0, &m_backBuffer)) || !m_backBuffer) {
        m_backBuffer = nullptr;
        return E_FAIL;
    }
    if (Failed(m_device->GetDepthStencilSurface(&m_depthSurface)))
        m_depthSurface = nullptr;
    D3DSURFACE_DESC desc;
    m_backBuffer->GetDesc(&desc);
    m_targetFormat = desc.Format;
    m_fullQuad = MakeQuad(static_cast<float>(desc.Width) - 0.5f, static_cast<float>(desc.Height) - 0.5f);
    // The speed blur keeps the screen's size: its targets are copies of the frame it smears.
    m_blurWidth = desc.Width;
    m_blurHeight = desc.Height;
    m_blurQuad = MakeQuad(static_cast<float>(m_blurWidth) - 0.5f, static_cast<float>(m_blurHeight) - 0.5f);
    return S_OK;
}

bool PostEffects::MakeBloomTargets()
{
    if (m_small.surface && m_copy.surface)
        return true;
    if (m_bloomTargetsFailed)
        return false;
    // A second small target: reading the target being drawn into is undefined on some devices, so each bloom pass
    // reads one and draws into the other.
    m_bloomTargetsFailed = Failed(CreateTarget(kSmallWidth, kSmallHeight, m_targetFormat, m_small)) ||
                           Failed(CreateTarget(kSmallWidth, kSmallHeight, m_targetFormat, m_copy));
    return !m_bloomTargetsFailed;
}

bool PostEffects::MakeBlurTargets()
{
    // A refused target stops the pass until the next Create; target A too, which the pass asks for itself once
    // the others are made.
    if (m_blurTargetsFailed)
        return false;
    // Without a level the speed is nought and the pass reads the mask itself, through the filter that the
    // stretched copy stands in for: the copy, another screen-sized image to clear and draw, waits for a level.
    const bool screenMask = m_mask && GetLevelView();
    if (m_screenB.surface && (!screenMask || m_screenMask.surface))
        return true;
    // The pass's own target (A) is made only for an effect that cannot draw straight over the frame.
    const bool maskMade = m_screenMask.surface != nullptr;
    m_blurTargetsFailed =
        Failed(CreateTarget(m_blurWidth, m_blurHeight, m_targetFormat, m_screenB)) ||
        (screenMask && Failed(CreateTarget(m_blurWidth, m_blurHeight, m_targetFormat, m_screenMask)));
    if (!maskMade)
        m_screenMaskDrawn = false;
    return !m_blurTargetsFailed;
}

void PostEffects::Release()
{
    ReleaseRef(m_bloom);
    ReleaseRef(m_bloom2);
    ReleaseRef(m_blur);
    ReleaseRef(m_mask);
    m_maskCharge.Reset();
    m_bloomTextures.clear();
    m_bloom2Textures.clear();
}

void PostEffects::OnLostDevice()
{
    for (Target* t : {&m_small, &m_copy, &m_screenA, &m_screenB, &m_screenMask}) {
        ReleaseRef(t->surface);
        ReleaseRef(t->texture);
    }
    ReleaseRef(m_depthSurface);
    ReleaseRef(m_backBuffer);
    m_bloomTargetsFailed = m_blurTargetsFailed = false;
    m_screenMaskDrawn = false;
    Release();
}

void PostEffects::SetPassStates()
{
    GfxDevice& d = *m_device;
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.SetRenderState(D3DRS_ZENABLE, 0);
    d.SetRenderState(D3DRS_FOGENABLE, 0);
    d.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d.SetRenderState(D3DRS_LIGHTING, 0);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    for (DWORD s : {0u, 1u})
        for (D3DSAMPLERSTATETYPE f : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
            d.SetSamplerState(s, f, D3DTEXF_LINEAR);
    d.SetFVF(FVF_SCREENVERTEX);
    d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void PostEffects::RestorePassStates()
{
    GfxDevice& d = *m_device;
    d.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d.SetRenderState(D3DRS_ZENABLE, 1);
    d.SetRenderState(D3DRS_FOGENABLE, 0);
    d.SetRenderState(D3DRS_LIGHTING, 1);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d.SetFVF(FVF_MESHVERTEX);
    if (CPRender* render = GetRender())
        render->ApplyTextureFiltering();
}

void PostEffects::SetPointFilter()
{
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
}

void PostEffects::DrawQuad(const Quad& quad)
{
    m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(BlurVertex));
}

void PostEffects::DrawPicture(GfxSurface* target, GfxTexture* picture, const Quad& quad)
{
    GfxDevice& d = *m_device;
    // The quads are white, so the texture alone is what the stage's modulation gives: selecting it spares the
    // multiply, and a lone texture read drawn without a depth surface is a screen-aligned rectangle that a software
    // rasterizer draws on its fast fixed-point path.
    const D3DTEXTURESTAGESTATETYPE states[] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1};
    const DWORD select[] = {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE};
    DWORD saved[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        d.GetTextureStageState(0, states[i], &saved[i]);
        d.SetTextureStageState(0, states[i], select[i]);
    }
    d.SetRenderTarget(0, target);
    d.SetTexture(0, picture);
    DrawQuad(quad);
    for (size_t i = 0; i < 4; ++i)
        d.SetTextureStageState(0, states[i], saved[i]);
}

void PostEffects::Composite(GfxTexture* picture)
{
    // The composites test no depth: drawn without the depth surface, they stay screen-aligned rectangles.
    m_device->SetDepthStencilSurface(nullptr);
    DrawPicture(m_backBuffer, picture, m_fullQuad);
    m_device->SetDepthStencilSurface(m_depthSurface);
}

void PostEffects::DrawScreenMask()
{
    // The mask stretched over the blur's target through the same linear filter the pass would read it with: the
    // pass then reads each pixel's own texel of it, which the point filter gives for a fraction of the cost.
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    DrawPicture(m_screenMask.surface, m_mask, m_blurQuad);
    m_screenMaskDrawn = true;
}

void PostEffects::RunBloomEffect(FxEffect* effect, const std::vector<const void*>& handles, Target*& picture,
                                 Target*& spare)
{
    if (!effect)
        return;
    UINT passes = 0;
    effect->Begin(&passes, 0);
    for (UINT p = 0; p < passes; ++p) {
        m_device->SetRenderTarget(0, spare->surface);
        for (const void* h : handles)
            effect->SetTexture(h, picture->texture);
        effect->BeginPass(p);
        // A pass that blends does so over the picture as it stands, which the spare target must then hold.
        DWORD blends = 0;
        if (!Failed(m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blends)) && blends)
            m_device->StretchRect(picture->surface, nullptr, spare->surface, nullptr, D3DTEXF_POINT);
        DrawQuad(m_smallQuad);
        effect->EndPass();
        std::swap(picture, spare);
    }
    effect->End();
}

bool PostEffects::DrawsWhole() const
{
    DWORD blends = 0, tests = 0;
    return !Failed(m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blends)) &&
           !Failed(m_device->GetRenderState(D3DRS_ALPHATESTENABLE, &tests)) && !blends && !tests;
}

void PostEffects::SpeedBlur()
{
    // Without its effect the pass would only cover the frame with an undrawn target.
    if (Config::blur == 0 || !m_device || !m_blur || !m_backBuffer)
        return;
    if (!MakeBlurTargets())
        return;
    GfxDevice& d = *m_device;
    SetPassStates();
    d.StretchRect(m_backBuffer, nullptr, m_screenB.surface, nullptr, D3DTEXF_LINEAR);
    // The targets have no depth buffer of their size; Z is off for the pass anyway.
    d.SetDepthStencilSurface(nullptr);
    const bool screenMask = m_mask && m_screenMask.surface;
    if (screenMask && !m_screenMaskDrawn)
        DrawScreenMask();
    // The blending the blurred picture is laid over the frame with: the frame's, before the effect sets its own.
    DWORD srcBlend = D3DBLEND_SRCALPHA, destBlend = D3DBLEND_INVSRCALPHA;
    d.GetRenderState(D3DRS_SRCBLEND, &srcBlend);
    d.GetRenderState(D3DRS_DESTBLEND, &destBlend);
    UINT passes = 0;
    m_blur->Begin(&passes, 0);
    m_blur->SetTexture("tex0", m_screenB.texture);
    if (m_mask)
        m_blur->SetTexture("tex1", screenMask ? m_screenMask.texture : m_mask);
    if (screenMask) {
        d.SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d.SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }
    // The mask read itself is clamped at its edges, as its stretched copy is drawn; stage 1's modes come back after.
    const bool rawMask = m_mask && !screenMask;
    DWORD maskAddress[2] = {D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP};
    const D3DSAMPLERSTATETYPE addresses[2] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV};
    for (size_t i = 0; rawMask && i < 2; ++i) {
        d.GetSamplerState(1, addresses[i], &maskAddress[i]);
        d.SetSamplerState(1, addresses[i], D3DTADDRESS_CLAMP);
    }
    const float ratio = SpeedRatio();
    m_blur->SetFloat("SpeedRatio", ratio);
    // Standing still, the blur has no weight anywhere and every tap is the pixel's own texel centre, which the
    // point filter reads as the linear one does, at a fraction of the cost.
    if (ratio <= 0)
        SetPointFilter();
    m_blur->SetInt(m_blur->GetParameterByName(nullptr, "Forward"), 1);
    bool composite = true;
    for (UINT p = 0; p < passes; ++p) {
        m_blur->BeginPass(p);
        // A single pass that writes every pixel whole is blended straight over the frame: the same picture as
        // drawing it into a target of its own and laying that over the frame texel for pixel, since the blend
        // takes the pass's colour at the target's precision either way, without the target (a screen-sized
        // image cleared when it is made) or the second full-screen draw.
        if (passes == 1 && DrawsWhole()) {
            composite = false;
            d.SetRenderTarget(0, m_backBuffer);
            d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            d.SetRenderState(D3DRS_SRCBLEND, srcBlend);
            d.SetRenderState(D3DRS_DESTBLEND, destBlend);
        } else if (p == 0) {
            if (Failed(CreateTarget(m_blurWidth, m_blurHeight, m_targetFormat, m_screenA))) {
                m_blurTargetsFailed = true;
                m_blur->EndPass();
                break;
            }
            d.SetRenderTarget(0, m_screenA.surface);
        }
        DrawQuad(m_blurQuad);
        m_blur->EndPass();
    }
    m_blur->End();
    for (size_t i = 0; rawMask && i < 2; ++i)
        d.SetSamplerState(1, addresses[i], maskAddress[i]);
    if (composite && m_screenA.surface) {
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // The blurred picture has the frame's size, so each pixel reads its own texel centre, where the linear
        // filter gives the texel itself.
        SetPointFilter();
        Composite(m_screenA.texture);
    } else {
        d.SetDepthStencilSurface(m_depthSurface);
    }
    RestorePassStates();
}

void PostEffects::Bloom()
{
    if (!m_device || (!m_bloom && !m_bloom2) || !m_backBuffer || !MakeBloomTargets())
        return;
    GfxDevice& d = *m_device;
    SetPassStates();
    d.StretchRect(m_backBuffer, nullptr, m_small.surface, nullptr, D3DTEXF_LINEAR);
    d.SetDepthStencilSurface(nullptr);
    // Every pass reads the small picture as the pass before it left it, and draws into the other small target,
    // which then holds the picture: no copy of the target being drawn is needed.
    Target* picture = &m_small;
    Target* spare = &m_copy;
    RunBloomEffect(m_bloom, m_bloomTextures, picture, spare);
    RunBloomEffect(m_bloom2, m_bloom2Textures, picture, spare);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Composite(picture->texture);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    RestorePassStates();
}
