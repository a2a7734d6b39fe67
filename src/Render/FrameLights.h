#pragma once
// The lights of one frame: light objects, the level's sun and interface elements queue Direct3D lights while the
// frame is collected; the sky applies them to the device once per frame and the directional one among them is
// kept as the sun that shared effects light with.

#include "Platform/Gfx/GfxTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

class GfxDevice;

// Light records are copied as whole 104-byte blocks from the scene's light objects and the level file.
static_assert(sizeof(D3DLIGHT9) == 104);
static_assert(sizeof(D3DMATERIAL9) == 68);

class FrameLights {
public:
    /// The device's fixed-function limit that the game was tuned for.
    static constexpr int kMaxLights = 30;

    /// Appends a copy; false, and nothing kept, once 30 lights are queued this frame.
    bool Queue(const D3DLIGHT9& light);
    /// Sets and enables the queued lights as device lights 0.., disables the rest up to 29, keeps the last
    /// directional one as the sun, and empties the queue.
    void Apply(GfxDevice& device);
    void Clear() { m_count = 0; }

    int32_t Count() const { return m_count; }
    const D3DLIGHT9& Light(int32_t i) const { return m_lights[static_cast<size_t>(i)]; }
    /// The last directional light applied (all zero until one is).
    const D3DLIGHT9& Sun() const { return m_sun; }

private:
    std::array<D3DLIGHT9, kMaxLights> m_lights{};
    int32_t m_count = 0;
    D3DLIGHT9 m_sun = ZeroLight();

    static D3DLIGHT9 ZeroLight()
    {
        D3DLIGHT9 light;
        light.Type = static_cast<D3DLIGHTTYPE>(0);
        return light;
    }
};
