#pragma once
// The full-screen passes that work on the picture drawn so far in a frame: the speed blur, run before the first
// layer numbered 120 or more, and the bloom, before the first layer numbered 195 or more. The renderer creates
// their effects when it starts and after every device reset, and releases them on loss and at stop; each pass makes
// its targets the first time it draws (the software rasterizer clears every target it makes).

#include "Platform/Gfx/GfxDevice.h"
#include "Render/Render.h"
#include "Render/Texture.h"

#include <array>
#include <vector>

class FxEffect;

class PostEffects {
public:
    /// The full-screen and blur quads span 1024 x 768 until the targets are made.
    PostEffects();
    virtual ~PostEffects();
    PostEffects(const PostEffects&) = delete;
    PostEffects& operator=(const PostEffects&) = delete;

    /// Loads the effects (the blur mask and blur effect only with the "blur" setting on) and keeps the back
    /// buffer, whose size the targets will have; E_FAIL without a device.
    HRESULT Create(GfxDevice* device);
    /// Releases the targets, the kept back-buffer and depth surfaces, then everything Release does.
    void OnLostDevice();
    /// Releases the effects and the mask; the targets stay.
    void Release();
    /// Blurs the frame through the mask in proportion to the player's speed ("blur" setting on only): the
    /// effect reads a copy of the frame (target B) and its result is blended over the frame, straight from a
    /// single pass that writes every pixel, else through target A.
    virtual void SpeedBlur();
    /// Adds the glow of the down-scaled frame's bright areas.
    virtual void Bloom();

    /// 0..1: the player racer's speed x 0.04; 0 without a level.
    static float SpeedRatio();

    using Quad = std::array<BlurVertex, 4>;
    const Quad& FullQuad() const { return m_fullQuad; }
    const Quad& SmallQuad() const { return m_smallQuad; }
    /// Covers the speed blur's targets, which have the back buffer's size.
    const Quad& BlurQuad() const { return m_blurQuad; }
    /// The bloom's two small targets: the frame scaled down goes into the first, each bloom pass draws into the
    /// one it does not read.
    GfxTexture* SmallTarget() const { return m_small.texture; }
    GfxTexture* CopyTarget() const { return m_copy.texture; }
    GfxTexture* ScreenTargetA() const { return m_screenA.texture; }
    GfxTexture* ScreenTargetB() const { return m_screenB.texture; }
    GfxSurface* SmallSurface() const { return m_small.surface; }
    GfxSurface* CopySurface() const { return m_copy.surface; }
    GfxSurface* ScreenSurfaceA() const { return m_screenA.surface; }
    GfxSurface* ScreenSurfaceB() const { return m_screenB.surface; }
    GfxSurface* BackBuffer() const { return m_backBuffer; }
    GfxSurface* DepthSurface() const { return m_depthSurface; }
    GfxTexture* BlurMask() const { return m_mask; }
    GfxTexture* ScreenMaskTarget() const { return m_screenMask.texture; }
    GfxSurface* ScreenMaskSurface() const { return m_screenMask.surface; }
    FxEffect* BloomEffect() const { return m_bloom; }
    FxEffect* Bloom2Effect() const { return m_bloom2; }
    FxEffect* BlurEffect() const { return m_blur; }

    static constexpr UINT kSmallWidth = 512, kSmallHeight = 384;

private:
    struct Target {
        GfxTexture* texture = nullptr; ///< counted
        GfxSurface* surface = nullptr; ///< counted, level 0
    };
    /// Keeps the back buffer and depth surface and takes the targets' size and format from them.
    HRESULT KeepSurfaces();
    /// Each pass's targets, made when it first draws; false (reported once) when the device refuses them.
    bool MakeBloomTargets();
    bool MakeBlurTargets();
    /// True when the pass begun last neither blends nor tests alpha, so that it writes every pixel it covers.
    bool DrawsWhole() const;
    HRESULT CreateTarget(UINT width, UINT height, D3DFORMAT format, Target& target);
    void SetPassStates();
    void RestorePassStates();
    /// Stage 0 reads through the point filter: for reads at texel centres, where the linear filter gives the
    /// texel itself, so that a software rasterizer spares the filtering.
    void SetPointFilter();
    void DrawQuad(const Quad& quad);
    /// Draws `picture` over `target` through stage 0 alone with the blend state set, then restores stage 0's
    /// operations and arguments.
    void DrawPicture(GfxSurface* target, GfxTexture* picture, const Quad& quad);
    /// DrawPicture over the whole back buffer, without the depth surface while it draws.
    void Composite(GfxTexture* picture);
    /// Fills the screen-sized mask from the mask texture (once after the targets are made).
    void DrawScreenMask();
    /// Runs every pass of an effect over the small quad, each with all its texture parameters on `picture` and
    /// drawing into `spare`; the two are swapped after each pass, so `picture` ends as the effect's result.
    void RunBloomEffect(FxEffect* effect, const std::vector<const void*>& handles, Target*& picture, Target*& spare);

    GfxDevice* m_device = nullptr;         ///< the renderer's, not counted
    GfxSurface* m_backBuffer = nullptr;    ///< counted
    GfxSurface* m_depthSurface = nullptr;  ///< counted
    Target m_small, m_copy, m_screenA, m_screenB;
    /// The blur mask at the blur targets' size, as the linear filter reads it there; made and drawn on the first
    /// blur with a level, kept while the device lasts.
    Target m_screenMask;
    bool m_screenMaskDrawn = false;
    D3DFORMAT m_targetFormat = D3DFMT_A8R8G8B8;
    UINT m_blurWidth = 1024, m_blurHeight = 768;
    /// Set when the device refused a pass's targets, so that a frame does not ask again until the next Create.
    bool m_bloomTargetsFailed = false, m_blurTargetsFailed = false;
    FxEffect* m_bloom = nullptr;
    FxEffect* m_bloom2 = nullptr;
    FxEffect* m_blur = nullptr;
    std::vector<const void*> m_bloomTextures, m_bloom2Textures;
    GfxTexture* m_mask = nullptr;
    PictureCharge m_maskCharge; ///< the mask's room in the picture budget
    Quad m_fullQuad{}, m_smallQuad{}, m_blurQuad{};
};
