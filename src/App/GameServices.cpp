#include "App/GameServices.h"

#include "App/StandInServices.h"
#include "Platform/Gfx/GfxWindow.h"
#include "Platform/Window/GameWindow.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneScriptServices.h"
#include "Sound/SoundServices.h"

#include <memory>

namespace {

struct RenderState {
    std::unique_ptr<MaterialManager> materials;
    std::unique_ptr<CPRender> renderer; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<DescriptionManager> descriptions;
    std::unique_ptr<AnimationCache> animations;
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
    services.resetDevice = [] {
        if (CPRender* render = GetRender())
            render->ResetDevice();
    };

    // Sound effects and music on the audio device; without one the game runs silent.
    auto sound = std::make_shared<SoundServices>();
    services.soundSystem = {[sound] { sound->CreateSoundSystem(); }, [sound] { sound->DestroySoundSystem(); }};
    services.initSound = [sound](void* window) { sound->InitSound(window); };
    services.clearSounds = [sound] { sound->ClearSounds(); };
    services.createMusic = [sound] { return sound->CreateMusic(); };
    return services;
}
