#pragma once
// Screen-space quads the renderer draws itself: the loading screen (a background picture and a progress bar) shown
// while the game starts and while scripts prepare a race, and the black fade quad over a finished frame.

#include "Platform/Gfx/GfxTypes.h"
#include "Render/Texture.h"

#include <cstdint>

class GfxDevice;
class GfxTexture;

/// A pre-transformed vertex: pixel position, depth, rhw, colour and one coordinate pair.
struct ScreenVertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    D3DCOLOR color = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(ScreenVertex) == 28);

class LoadingScreen {
public:
    LoadingScreen() = default;
    ~LoadingScreen();
    LoadingScreen(const LoadingScreen&) = delete;
    LoadingScreen& operator=(const LoadingScreen&) = delete;

    /// Draws and presents one loading-screen frame at `percent` on a `width` x `height` screen. The bar is laid out
    /// in pixels of a 1024 x 768 screen and is not scaled. A picture that cannot be read is drawn untextured (and
    /// reported), and is looked for again at the next call.
    void Draw(GfxDevice& device, int32_t percent, int32_t width, int32_t height);

    /// Lets the pictures go (the device is going); the next frame loads them again.
    void Release();

    GfxTexture* Background() const { return m_background; }
    GfxTexture* Bar() const { return m_bar; }

private:
    GfxTexture* m_background = nullptr; ///< "back2.jpg", owned
    GfxTexture* m_bar = nullptr;        ///< "load.tga", owned
    PictureCharge m_backgroundCharge, m_barCharge; ///< their room in the picture budget
};

/// The progress bar's strip at `percent`, in pixels of a 1024 x 768 screen; its texture repeats once per percent.
void LoadingBarQuad(int32_t percent, ScreenVertex (&quad)[4]);

/// The alpha of the fade quad for a fade value (256: no fade, 0: black).
uint32_t FadeAlpha(float fade);
/// Draws the black quad of `FadeAlpha(fade)` over the whole screen and sets back the frame's usual states.
void DrawFadeQuad(GfxDevice& device, float fade, int32_t width, int32_t height);
