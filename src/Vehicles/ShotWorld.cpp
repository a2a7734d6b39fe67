/*
 * Holds the installed shot world as a plain global pointer that each set replaces.
 */
#include "Vehicles/ShotWorld.h"

namespace {
ShotWorld* g_shotWorld = nullptr;
}

ShotWorld* GetShotWorld()
{
    return g_shotWorld;
}

void SetShotWorld(ShotWorld* world)
{
    g_shotWorld = world;
}
