/*
 * Draws the loading screen and the fade quad as pre-transformed screen quads. Draw pumps window
 * events and loads any missing picture through LoadPicture, charging it to the picture budget. It
 * then clears, sets identity transforms and flat drawing states, draws the background strip and
 * the progress bar from LoadingBarQuad, and presents. Release frees both pictures and their
 * charges, so the next Draw loads them again. DrawFadeQuad blends a black quad over the frame,
 * with alpha from FadeAlpha, and then restores the states that mesh drawing uses.
 */
#include "Render/LoadingScreen.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/EventPump.h"
#include "Render/Texture.h"

#include <cmath>

namespace {

constexpr const char* kSource = "Render\\PRender";

/// The picture as a managed texture with its full mip chain, charged to the picture budget, or null (reported);
/// nothing is kept on failure, so the next loading-screen frame tries again.
GfxTexture* LoadPicture(GfxDevice& device, const char* path, PictureCharge& charge)
{
    GfxTexture* texture = nullptr;
    const HRESULT hr = LoadChargedPicture(device, path, 0, &texture, charge);
    // A picture that does not decode, or has no room in the budget, was logged with its reason.
    if (Failed(hr))
        ReportGfxError(kSource, __LINE__, hr);
    return texture;
}

void DrawStrip(GfxDevice& device, const ScreenVertex (&quad)[4])
{
    // Four vertices make two triangles in strip order. Each quad lists top-right, bottom-right,
    // top-left, bottom-left, so both triangles share the diagonal.
    device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
}

} // namespace

// Frees any pictures still held, so a screen destroyed without a call to Release still gives back
// its textures and budget charges.
LoadingScreen::~LoadingScreen() { Release(); }

void LoadingScreen::Release()
{
    if (m_background)
        m_background->Release();
    if (m_bar)
        m_bar->Release();
    // Nulling after releasing lets Draw see the pictures as missing and load them again, and makes
    // a second Release harmless.
    m_background = nullptr;
    m_bar = nullptr;
    // Gives the pictures' room back to the picture budget.
    m_backgroundCharge.Reset();
    m_barCharge.Reset();
}

void LoadingScreen::Draw(GfxDevice& device, int32_t percent, int32_t width, int32_t height)
{
    // Called outside the main loop: keep the window responsive while the game loads.
    PumpWindowEvents();
    // Only a missing picture is loaded, so a loaded one is read once, and a failed one is tried
    // again on every frame.
    if (!m_background)
        m_background = LoadPicture(device, "data\\textures\\back2.jpg", m_backgroundCharge);
    if (!m_bar)
        m_bar = LoadPicture(device, "data\\textures\\load.tga", m_barCharge);

    // Clears to opaque black and sets depth to 1.
    device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device.BeginScene();
    D3DMATRIX identity;
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    device.SetTransform(D3DTS_WORLD, &identity);
    device.SetTransform(D3DTS_VIEW, &identity);
    device.SetTransform(D3DTS_PROJECTION, &identity);

    // The first stage takes the texture's colour and alpha as they are, without the vertex colour.
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Depth, lighting, culling and fog are off because the quads are flat pictures drawn in order.
    // Blending is on so that the bar's alpha shows.
    device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device.SetRenderState(D3DRS_ZENABLE, 0);
    device.SetRenderState(D3DRS_LIGHTING, 0);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device.SetRenderState(D3DRS_FOGENABLE, 0);
    device.SetFVF(FVF_SCREENVERTEX);
    device.SetTexture(0, m_background);
    // Only the top three quarters of the picture are shown: its bottom holds no part of the design.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Edges sit half a pixel up and left so that texel centres land on pixel centres. v runs from
    // 0 to 0.75 down the screen.
    const ScreenVertex background[4] = {{w - 0.5f, -0.5f, 1, 1, 0, 1, 0},
                                        {w - 0.5f, h - 0.5f, 1, 1, 0, 1, 0.75f},
                                        {-0.5f, -0.5f, 1, 1, 0, 0, 0},
                                        {-0.5f, h - 0.5f, 1, 1, 0, 0, 0.75f}};
    DrawStrip(device, background);

    // Alpha is now taken from the bar's texture too.
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device.SetTexture(0, m_bar);
    ScreenVertex bar[4];
    // The strip is placed for a 1024 x 768 screen, whatever width and height are.
    LoadingBarQuad(percent, bar);
    DrawStrip(device, bar);
    device.EndScene();
    device.Present();
}

void LoadingBarQuad(int32_t percent, ScreenVertex (&quad)[4])
{
    const float p = static_cast<float>(percent);
    // At 10.24 pixels per percent, 100 percent ends at x = 1024 and 50 percent at 512.
    const float right = 10.24f * p;
    // u runs from 0 up to the percent, which gives the once-per-percent repeat: 30 percent spreads
    // the texture 30 times.
    quad[0] = {right, 758, 1, 1, 0xFFFFFFFF, p, 0};
    // The strip covers y from 758 to 768, the bottom ten pixels of the layout.
    quad[1] = {right, 768, 1, 1, 0xFFFFFFFF, p, 1};
    quad[2] = {0, 758, 1, 1, 0xFFFFFFFF, 0, 0};
    quad[3] = {0, 768, 1, 1, 0xFFFFFFFF, 0, 1};
}

uint32_t FadeAlpha(float fade)
{
    // The integer part, so a fade just above 255 gives a fully transparent quad rather than a wrapped one.
    const float alpha = std::trunc(255.0f - fade);
    // Negative values, zero and NaN all fail this test and return 0.
    if (!(alpha > 0.0f))
        return 0;
    // Negative fades would go above 255, so the result is clamped there.
    return alpha >= 255.0f ? 255u : static_cast<uint32_t>(alpha);
}

void DrawFadeQuad(GfxDevice& device, float fade, int32_t width, int32_t height)
{
    // Only the alpha byte is set, so the quad's colour is black.
    const D3DCOLOR color = FadeAlpha(fade) << 24;
    // Colour and alpha both come from the vertex colour alone, not from a texture.
    device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device.SetRenderState(D3DRS_ZENABLE, 0);
    device.SetRenderState(D3DRS_FOGENABLE, 0);
    device.SetRenderState(D3DRS_LIGHTING, 0);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device.SetFVF(FVF_SCREENVERTEX);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // Standard alpha blending: alpha 255 covers the frame in black, and alpha 0 leaves it
    // unchanged.
    device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const ScreenVertex quad[4] = {{w - 0.5f, -0.5f, 1, 1, color, 1, 0},
                                  {w - 0.5f, h - 0.5f, 1, 1, color, 1, 1},
                                  {-0.5f, -0.5f, 1, 1, color, 0, 0},
                                  {-0.5f, h - 0.5f, 1, 1, color, 0, 1}};
    DrawStrip(device, quad);
    // Puts back depth testing and writing, lighting, the mesh vertex format, modulated colour, no
    // blending and counter-clockwise culling.
    device.SetRenderState(D3DRS_ZENABLE, 1);
    device.SetRenderState(D3DRS_FOGENABLE, 0);
    device.SetRenderState(D3DRS_LIGHTING, 1);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device.SetFVF(FVF_MESHVERTEX);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
