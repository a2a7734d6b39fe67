/*
 * Fills two hooks: the renderer's OpenGL device and the interface's cursor reader.
 */
#include "App/LayerSeams.h"

#include "Input/Input.h"
#include "Interface/InterfaceCursor.h"
#include "Platform/Gfx/GlDevice.h"

GfxDevice* CreateGameGfxDevice()
{
    return GlDevice::Create();
}

void InstallInterfaceCursor()
{
    SetInterfaceCursorReader([](int32_t& x, int32_t& y) {
        // Without an input task, x and y keep whatever values the caller passed in.
        if (const CNInput* input = GetInput())
            input->GetCursor(x, y);
    });
}
