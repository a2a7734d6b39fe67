#include "App/GameServices.h"

#include "App/LayerSeams.h"
#include "Core/GameData.h"
#include "Input/Input.h"
#include "Level/ComputerCars.h"
#include "App/ScriptTables.h"
#include "Interface/FontManager.h"
#include "Interface/Navigation.h"
#include "Level/LevelInstall.h"
#include "DynamicSky/SkyScape.h"
#include "Game/CatalogueFile.h"
#include "Game/ClonedObjects.h"
#include "Game/GameDataFiles.h"
#include "Game/RaceScriptSupport.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderInstaller.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/DescriptionManager.h"
#include "Scene/EmittingParticleSystem.h"
#include "Scene/ParticlesManager.h"
#include "Scene/SceneServices.h"
#include "Script/ScriptManager.h"
#include "Sound/SoundServices.h"
#include "Vehicles/Physics.h"
#include "Vehicles/VehiclesInstall.h"
#include "Vehicles/ShotFile.h"
#include "Vehicles/ShotPool.h"

#include <memory>

namespace {

struct RenderState {
    std::unique_ptr<MaterialManager> materials;
    std::unique_ptr<CPRender> renderer; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<DescriptionManager> descriptions;
    std::unique_ptr<ClonedObjects> clones; ///< the scripts' copies share what the descriptions made: they go first
    std::unique_ptr<AnimationCache> animations;
    std::unique_ptr<CNInput> input; ///< released by the application, never deleted by it; goes with the table
    std::unique_ptr<FontManager> fonts;
    std::unique_ptr<GameScripts::ScriptObjects> scriptObjects; ///< made and deleted with the fonts its screens use
    std::unique_ptr<CPPhysics> physics;
    std::unique_ptr<CPGameData> gameData;
    std::unique_ptr<CPParticlesManager> particles; ///< released by the application; its Stop empties its tables
    std::unique_ptr<CPShotPool> shots;
    std::unique_ptr<AI_Task> computerCars; ///< started by a level; goes with the physics world
};

/// A renderer that still runs (a start-up that never reached the main loop, whose end stops every task) stops
/// here: it holds a material and frees OpenGL objects, so it must go before the materials and before the window
/// system shuts down.
void StopRenderer(RenderState& state)
{
    if (state.renderer && state.renderer->IsRunning())
        state.renderer->Stop();
}

/// The game data's bonus list holds whatever object a script gave it (AddBonus): one the descriptions loaded, a copy,
/// a screen. Its entries release their objects, so they go before any owner of such objects deletes them, not with
/// the game data, which goes after the descriptions. A level empties the list of its own objects when it goes.
void ReleaseHeldBonuses()
{
    if (CPGameData* data = GetGameData())
        data->bonusList.clear();
}

} // namespace

AppServices MakeGameServices()
{
    AppServices services;
    // Each subsystem fills its entries of the hook tables below it, once, before anything runs.
    InstallScriptHost();
    InstallRenderServices();
    InstallSceneServices();
    InstallInterface();
    InstallInterfaceCursor();
    InstallVehicles();
    InstallParticles();
    InstallDynamicSky();
    InstallScriptTables();
    InstallLevel();

    auto state = std::make_shared<RenderState>();
    services.materialManager = {
        [state] { state->materials = std::make_unique<MaterialManager>(); },
        [state] {
            StopRenderer(*state);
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
            state->clones = std::make_unique<ClonedObjects>();
            SetClonedObjects(state->clones.get());
        },
        [state] {
            ReleaseHeldBonuses(); // again: the scripts' last resumption, after the screens went, may add some
            SetClonedObjects(nullptr);
            state->clones.reset();
            state->descriptions.reset();
        },
    };
    services.animationCache = {
        [state] { state->animations = std::make_unique<AnimationCache>(); },
        [state] { state->animations.reset(); },
    };
    services.createRenderer = [state] {
        state->renderer = std::make_unique<CPRender>(CreateGameGfxDevice);
        return CountedPtr<IPRunnable>(state->renderer.get());
    };
    services.gameData = {
        [state] { state->gameData = std::make_unique<CPGameData>(); },
        [state] { state->gameData.reset(); },
    };
    services.computerCars = {
        [state] { state->computerCars = std::make_unique<AI_Task>(); },
        [state] { state->computerCars.reset(); },
    };
    services.physics = {
        [state] { state->physics = std::make_unique<CPPhysics>(); },
        [state] { state->physics.reset(); },
    };
    services.createParticles = [state] {
        state->particles = std::make_unique<CPParticlesManager>();
        return CountedPtr<IPRunnable>(state->particles.get());
    };
    // The texts, the part catalogue and the best times of earlier runs, read once at start-up.
    services.loadStrings = [] {
        if (CPGameData* data = GetGameData()) {
            LoadStrings(*data);
            LoadCatalogue(*data);
            LoadScores(*data);
        }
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
    services.drawLoadingScreen = [](int percent) {
        if (CPRender* render = GetRender())
            render->DrawLoadingScreen(percent);
    };
    // The singletons are gone by now; the particle manager only goes with the table (its tables went with the
    // materials).
    services.releaseTasks = [state] {
        state->input.reset();
        StopRenderer(*state);
        state->renderer.reset();
    };

    // Sound effects and music on the audio device; without one the game runs silent.
    auto sound = std::make_shared<SoundServices>();
    services.soundSystem = {[sound] { sound->CreateSoundSystem(); }, [sound] { sound->DestroySoundSystem(); }};
    services.initSound = [sound](void* window) { sound->InitSound(window); };
    services.clearSounds = [sound] { sound->ClearSounds(); };
    services.createMusic = [sound] { return sound->CreateMusic(); };

    // Keyboard and mouse from the window's input events, with the bindings of Actions.cfg.
    services.createInput = [state] {
        state->input = std::make_unique<CNInput>();
        return CountedPtr<IPRunnable>(state->input.get());
    };
    services.inputActions = [state] { return state->input ? state->input->Actions() : ActionTable{}; };
    // Fonts and interface screens; the input task's mouse and menu keys reach the screens.
    services.fontManager = {
        [state] {
            state->fonts = std::make_unique<FontManager>();
            state->scriptObjects = std::make_unique<GameScripts::ScriptObjects>();
            GameScripts::SetScriptObjects(state->scriptObjects.get());
        },
        [state] {
            ReleaseHeldBonuses();
            // What the scripts made goes first: its screens use the fonts.
            GameScripts::SetScriptObjects(nullptr);
            state->scriptObjects.reset();
            state->fonts.reset();
        },
    };
    services.loadFonts = [] {
        if (FontManager* fonts = GetFontManager())
            fonts->LoadFonts();
    };
    return services;
}
