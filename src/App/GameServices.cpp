#include "App/GameServices.h"

#include "App/StandInServices.h"
#include "Core/GameData.h"
#include "Input/Input.h"
#include "Input/InputInstall.h"
#include "Interface/FontManager.h"
#include "Interface/Navigation.h"
#include "Platform/Gfx/GfxWindow.h"
#include "Platform/Window/GameWindow.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/SceneScriptServices.h"

#include <memory>

namespace {

struct RenderState {
    std::unique_ptr<MaterialManager> materials;
    std::unique_ptr<CPRender> renderer; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<DescriptionManager> descriptions;
    std::unique_ptr<AnimationCache> animations;
    std::unique_ptr<CNInput> input; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<FontManager> fonts;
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
    services.resetDevice = [] {
        if (CPRender* render = GetRender())
            render->ResetDevice();
    };
    // Keyboard and mouse from the window's input events, with the bindings of Actions.cfg.
    InstallInput();
    services.createInput = [state] {
        state->input = std::make_unique<CNInput>();
        return CountedPtr<IPRunnable>(state->input.get());
    };
    services.inputActions = [state] { return state->input ? state->input->Actions() : ActionTable{}; };
    // The game data's text table, which screens show by key.
    services.gameData = {
        [state] { state->gameData = std::make_unique<CPGameData>(); },
        [state] { state->gameData.reset(); },
    };
    // Fonts and interface screens; the input task's mouse and menu keys reach the screens.
    InstallInterface();
    services.fontManager = {
        [state] { state->fonts = std::make_unique<FontManager>(); },
        [state] { state->fonts.reset(); },
    };
    services.loadFonts = [] {
        if (FontManager* fonts = GetFontManager())
            fonts->LoadFonts();
    };
    return services;
}
