#pragma once
// The sun's lens flare: a screen whose windows are the flare's sprites, read from a tab-separated file and placed
// every frame along the line from the light source through the screen's centre, fading in and out.

#include "Core/LensFlare.h"
#include "Interface/Screen.h"

#include <functional>
#include <vector>

struct FlareElement {
    std::string name;
    int32_t axisPosition = 0; ///< 0 at the light source, 50 at the screen centre, 100 mirrored beyond it
    float scaleX = 0;
    float scaleY = 0;
    int32_t colour = 0;       ///< red, green, blue in the low 24 bits
    int32_t width = 0;        ///< screen pixels before scaling
    int32_t height = 0;
    int32_t halfWidth = 0;    ///< of the scaled size
    int32_t halfHeight = 0;
    int32_t textureX = 0;     ///< screen-scaled texture offsets
    int32_t textureY = 0;
};

class LensFlareInterface : public InterfaceScreen, public CPLensFlareBase {
public:
    /// The fade reads the millisecond clock; without one, timeGetTime.
    using MilliClock = std::function<uint32_t()>;
    explicit LensFlareInterface(MilliClock clock = {});
    /// Tells, as a notice, in how many frames the light source was in view (when it ever was).
    ~LensFlareInterface() override;

    /// Reads "Data\Interface\<name>.int"; the sprites go to render layer layer + 200.
    void Load(const std::string& name, int32_t layer) override;
    /// The flare's per-frame update (the level calls it instead of drawing the screen as it stands).
    void Draw() override;

    void SetInView(bool inView) override { m_inView = inView; }
    void SetSource(int32_t x, int32_t y) override
    {
        m_flareX = x;
        m_flareY = y;
    }
    void UpdateFlare() override { Draw(); }

    const std::vector<FlareElement>& FlareElements() const { return m_elements; }
    float Alpha() const { return m_alpha; }
    /// The updates that drew the flare with the light source in view.
    int32_t FramesShown() const { return m_framesShown; }

private:
    MilliClock m_clock;
    std::vector<FlareElement> m_elements;
    bool m_inView = false;
    int32_t m_flareX = 0;
    int32_t m_flareY = 0;
    float m_alpha = 0;
    int32_t m_framesShown = 0;
};
