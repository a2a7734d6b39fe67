/*
 * Collects up to kMaxLights lights while a frame is gathered, then Apply sends them to the device
 * as lights 0 onward and switches off every remaining slot.
 */
#include "Render/FrameLights.h"

#include "Platform/Gfx/GfxDevice.h"

bool FrameLights::Queue(const D3DLIGHT9& light)
{
    if (m_count >= kMaxLights)
        return false;
    m_lights[static_cast<size_t>(m_count++)] = light;
    return true;
}

void FrameLights::Apply(GfxDevice& device)
{
    for (int32_t i = 0; i < m_count; ++i) {
        const D3DLIGHT9& light = m_lights[static_cast<size_t>(i)];
        device.SetLight(static_cast<DWORD>(i), &light);
        // When several directional lights are queued, the last one in queue order becomes the sun.
        if (light.Type == D3DLIGHT_DIRECTIONAL)
            m_sun = light;
        device.LightEnable(static_cast<DWORD>(i), 1);
    }
    for (int32_t j = m_count; j < kMaxLights; ++j)
        device.LightEnable(static_cast<DWORD>(j), 0);
    m_count = 0;
}
