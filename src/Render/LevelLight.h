#pragma once
// The level's directional light and the sun position, kept below the sky and the level so that both reach them:
// the level sets the light when it loads, the sky writes the sun's direction and colour into it every frame and
// queues it, and the level's lens flare projects the sun position the sky publishes.

#include "Core/Math.h"
#include "Platform/Gfx/GfxTypes.h"

/// The level's light record: directional, pointing down, 0.99609375 grey diffuse and specular until the sky sets it.
extern D3DLIGHT9 g_levelLight;
/// Sky body 0's position times 100, refreshed by the sky every frame; zero before the first.
extern Vector3 g_sunPosition;

/// The level light as a level starts it: directional, down, range 10000, grey 255/256 with alpha 0.
D3DLIGHT9 DefaultLevelLight();
/// Queues a copy of the level light for this frame (dropped once 30 lights are queued); nothing without a renderer.
void AddLevelLightRecord();
