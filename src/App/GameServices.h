#pragma once
// The service table of the game itself, every entry filled by its subsystem: the renderer and its materials, the
// scene's descriptions and animations, sound and music, input, the interface's fonts, the physics world, the
// computer cars, the shot pool and the game data.

#include "App/AppServices.h"

AppServices MakeGameServices();
