#include "Render/RenderInstaller.h"

#include "Core/TaskKernel.h"
#include "Platform/Gfx/GfxWindow.h"
#include "Platform/Window/GameWindow.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Render/Render.h"

void InstallRenderServices()
{
    // The window is created before the renderer exists, so it asks for an OpenGL-capable window up front.
    GameWindow::SetCreationHook(GfxPrepareWindow);
    TaskKernel::SetClearBatchListsHook([] {
        if (MaterialManager* materials = GetMaterialManager())
            materials->ClearBatchLists();
    });
    // Layers hold cameras that their owners delete; a deleted camera must not be drawn with.
    SetCameraDestroyedHook([](CPBaseCamera* camera) {
        if (CPRender* render = GetRender())
            render->Layers().DropCamera(camera);
    });
}
