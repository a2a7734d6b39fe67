#include "App/GameServices.h"

#include "App/StandInServices.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderInstaller.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneServices.h"
#include "Script/ScriptManager.h"
#include "Vehicles/ShotFile.h"
#include "Vehicles/ShotPool.h"

#include <memory>

namespace {

struct RenderState {
    std::unique_ptr<MaterialManager> materials;
    std::unique_ptr<CPRender> renderer; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<DescriptionManager> descriptions;
    std::unique_ptr<AnimationCache> animations;
    std::unique_ptr<CPShotPool> shots;
};

/// A renderer that still runs (a start-up that never reached the main loop, whose end stops every task) stops
/// here: it holds a material and frees OpenGL objects, so it must go before the materials and before the window
/// system shuts down.
void StopRenderer(RenderState& state)
{
    if (state.renderer && state.renderer->IsRunning())
        state.renderer->Stop();
}

} // namespace

AppServices MakeGameServices()
{
    AppServices services = MakeStandInServices();
    // Each subsystem fills its entries of the hook tables below it, once, before anything runs.
    InstallScriptHost();
    InstallRenderServices();
    InstallSceneServices();

    auto state = std::make_shared<RenderState>();
    services.materialManager = {
        [state] { state->materials = std::make_unique<MaterialManager>(); },
        [state] {
            StopRenderer(*state);
            state->materials.reset();
        },
    };
    // Descriptions, with their animated meshes and keyframe files; scripts load and draw objects through them.
    services.descriptionManager = {
        [state] {
            state->descriptions = std::make_unique<DescriptionManager>();
            InstallAnimationReaders(*state->descriptions);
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
    services.shotPool = {
        [state] {
            state->shots = std::make_unique<CPShotPool>();
            LoadShotFile(*state->shots);
            return CountedPtr<IPRunnable>(state->shots.get());
        },
        [state] { state->shots.reset(); },
    };
    services.resetDevice = [] {
        if (CPRender* render = GetRender())
            render->ResetDevice();
    };
    // Nothing the table made outlives the shutdown: the window system ends right after it.
    services.releaseAll = [state, standIns = services.releaseAll] {
        state->descriptions.reset();
        state->animations.reset();
        state->shots.reset();
        StopRenderer(*state);
        state->materials.reset();
        state->renderer.reset();
        if (standIns)
            standIns();
    };
    return services;
}
