#pragma once
// What the sky changes in the renderer's scene each frame: ambient light, fog colour, the sun light (through the
// level's light record) and the depth buffer it clears when it is done.

#include "Core/Math.h"
#include "Platform/Gfx/GfxTypes.h"

/// A colour of 0-255 components as a packed ARGB value with alpha 255; components are clamped, NaN gives 0.
D3DCOLOR SkyColour(float r, float g, float b);
/// The renderer's ambient light: the packed colour and the components divided by 255.
void SetSkyAmbient(float r, float g, float b);
/// The renderer's fog colour and the device's fog colour state.
void SetSkyFogColour(float r, float g, float b);
/// The level light points along `direction` (normalised) with the colour's bytes over 256 as diffuse and specular
/// (alphas 0); it is queued and the renderer applies the frame's lights.
void SetSunLight(const Vector3& direction, const Vector4& colour);
/// Clears the depth buffer to 1 and nothing else.
void ClearSkyDepth();
