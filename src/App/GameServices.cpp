#include "App/GameServices.h"

#include "App/StandInServices.h"
#include "DynamicSky/SkyScape.h"
#include "Platform/Gfx/GfxWindow.h"
#include "Platform/Window/GameWindow.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/EmittingParticleSystem.h"
#include "Scene/ParticlesManager.h"
#include "Scene/SceneScriptServices.h"

#include <memory>

namespace {

struct RenderState {
    std::unique_ptr<MaterialManager> materials;
    std::unique_ptr<CPRender> renderer; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<DescriptionManager> descriptions;
    std::unique_ptr<AnimationCache> animations;
    std::unique_ptr<CPParticlesManager> particles; ///< released by the application; its Stop empties its tables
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
        [state] {
            // The particle batches wear materials: they go first, also when the task never ran.
            if (state->particles)
                state->particles->ReleaseTables();
            state->materials.reset();
        },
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
    services.createParticles = [state] {
        state->particles = std::make_unique<CPParticlesManager>();
        return CountedPtr<IPRunnable>(state->particles.get());
    };
    InstallParticles();
    InstallDynamicSky();
    services.resetDevice = [] {
        if (CPRender* render = GetRender())
            render->ResetDevice();
    };
    return services;
}
