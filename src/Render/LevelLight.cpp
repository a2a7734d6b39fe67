/*
 * Holds the level's shared light record, which starts as the default directional light, and the
 * sun position, and queues a copy of the light with the renderer whenever one exists.
 */
#include "Render/LevelLight.h"

#include "Render/Render.h"

D3DLIGHT9 DefaultLevelLight()
{
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.99609375f, 0.99609375f, 0.99609375f, 0.0f};
    light.Specular = light.Diffuse;
    light.Ambient = {0, 0, 0, 0};
    light.Direction = {0, 0, -1};
    light.Range = 10000.0f;
    return light;
}

D3DLIGHT9 g_levelLight = DefaultLevelLight();
Vector3 g_sunPosition;

void AddLevelLightRecord()
{
    if (CPRender* render = GetRender())
        render->QueueLight(g_levelLight);
}
