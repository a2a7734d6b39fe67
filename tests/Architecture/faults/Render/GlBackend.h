#include "Platform/Gfx/GlDevice.h" // the application picks the backend, not the renderer
