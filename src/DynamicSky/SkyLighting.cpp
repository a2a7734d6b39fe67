/*
 * Converts the sky's float colours into packed or normalised forms and hands them to the renderer
 * and the device; each step is skipped when GetRender or SkyDevice::Get gives null.
 */
#include "DynamicSky/SkyLighting.h"

#include "Render/LevelLight.h"
#include "Render/Render.h"
#include "Render/RenderDevice.h"

#include <cmath>

namespace {

uint32_t Byte(float value)
{
    // Truncates rather than rounds, so 12.9 gives 12; NaN fails the test and gives 0.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255u : static_cast<uint32_t>(value);
}

// 255 at 1 or above, 0 at 0 or below, else rounded to the nearest step.
uint32_t UnitByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? 255u : static_cast<uint32_t>(value * 255.0f + 0.5f);
}

} // namespace

D3DCOLOR SkyColour(float r, float g, float b)
{
    // Red lands in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    return 0xFF000000u | Byte(r) << 16 | Byte(g) << 8 | Byte(b);
}

void SetSkyAmbient(float r, float g, float b)
{
    if (CPRender* render = GetRender())
        render->SetAmbient(SkyColour(r, g, b), r / 255.0f, g / 255.0f, b / 255.0f);
}

void SetSkyFogColour(float r, float g, float b)
{
    const D3DCOLOR colour = SkyColour(r, g, b);
    if (CPRender* render = GetRender())
        render->m_fogColor = colour;
    if (GfxDevice* device = SkyDevice::Get())
        device->SetRenderState(D3DRS_FOGCOLOR, colour);
}

void SetSunLight(const Vector3& direction, const Vector4& colour)
{
    const Vector3 d = Vec3Normalize(direction);
    g_levelLight.Direction = {d.x, d.y, d.z};
    // The byte over 256 never reaches 1: colour 1.0 gives 255/256, 0.5 gives 128/256.
    const D3DCOLORVALUE c{static_cast<float>(UnitByte(colour.x)) / 256.0f,
                          static_cast<float>(UnitByte(colour.y)) / 256.0f,
                          static_cast<float>(UnitByte(colour.z)) / 256.0f, 0.0f};
    g_levelLight.Diffuse = c;
    g_levelLight.Specular = c;
    AddLevelLightRecord();
    if (CPRender* render = GetRender())
        render->ApplyLights();
}

void ClearSkyDepth()
{
    if (GfxDevice* device = SkyDevice::Get())
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}
