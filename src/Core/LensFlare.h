#pragma once
// The sun's lens flare as the level reaches it each frame: whether the light source is in view, where it is on
// the screen, and the update that places, fades and draws the flare. The interface subsystem implements it.

#include <cstdint>

class CPLensFlareBase {
public:
    virtual ~CPLensFlareBase() = default;
    virtual void SetInView(bool inView) = 0;
    /// The light source's screen position in pixels.
    virtual void SetSource(int32_t x, int32_t y) = 0;
    /// Fades, places the sprites along the line through the screen's centre, and draws them this frame.
    virtual void UpdateFlare() = 0;
};
