#include "App/GameServices.h"

#include "App/StandInServices.h"
#include "Core/GameData.h"
#include "Platform/Gfx/GfxWindow.h"
#include "Platform/Window/GameWindow.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneScriptServices.h"
#include "Vehicles/Physics.h"
#include "Vehicles/VehiclesInstall.h"

#include <memory>

namespace {

struct RenderState {
    std::unique_ptr<MaterialManager> materials;
    std::unique_ptr<CPRender> renderer; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<DescriptionManager> descriptions;
    std::unique_ptr<AnimationCache> animations;
    std::unique_ptr<CPPhysics> physics;
    std::unique_ptr<CPGameData> gameData;
};

} // namespace

AppServices MakeGameServices()
{
    AppServices services = MakeStandInServices();
    // The window is created before the renderer exists, so it asks for an OpenGL-capable window up front.
    GameWindow::SetCreationHook(GfxPrepareWindow);

    auto state = std::make_shared<RenderState>();
    services.materialManager = {
        [state] { state->materials = std::make_unique<MaterialManager>(); },
        [state] { state->materials.reset(); },
    };
    // Descriptions, with their animated meshes and keyframe files; scripts load and draw objects through them.
    services.descriptionManager = {
        [state] {
            state->descriptions = std::make_unique<DescriptionManager>();
            InstallAnimationReaders(*state->descriptions);
            InstallSceneScriptServices();
        },
        [state] { state->descriptions.reset(); },
    };
    services.animationCache = {
        [state] { state->animations = std::make_unique<AnimationCache>(); },
        [state] { state->animations.reset(); },
    };
    services.createRenderer = [state] {
        state->renderer = std::make_unique<CPRender>();
        return CountedPtr<IPRunnable>(state->renderer.get());
    };
    services.gameData = {
        [state] { state->gameData = std::make_unique<CPGameData>(); },
        [state] { state->gameData.reset(); },
    };
    // The physics world; the vehicles' hooks go in with it.
    services.physics = {
        [state] {
            state->physics = std::make_unique<CPPhysics>();
            InstallVehicles();
        },
        [state] { state->physics.reset(); },
    };
    services.resetDevice = [] {
        if (CPRender* render = GetRender())
            render->ResetDevice();
    };
    return services;
}
