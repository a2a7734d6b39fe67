#pragma once
// The service table of the game itself: the stand-ins where a service has no real one, with the renderer's
// entries filled by the real renderer (material manager, renderer task on the OpenGL device, device reset) and the
// main window made ready for OpenGL.

#include "App/AppServices.h"

AppServices MakeGameServices();
