#pragma once
// The one owner of the engine's singletons. Each is made through its row of one list, in the order of the
// start-up, and destroyed in the one order of the teardown, stage by stage: the application's shutdown asks for the
// stages one after another and does its own part between them; whatever a run leaves alive (a launcher "Exit", a
// short teardown, the shutdown after a refused input task) is destroyed in the same order when the owner goes, the
// scripts without a last resumption, and then the tasks of the service table are let go. The getters
// (GetTaskKernel(), ...) only point at what lives here.

#include "App/AppServices.h"

#include <array>
#include <memory>

class ConfigRegistry;
class ScriptManager;
class TaskKernel;

/// The rows of the list, in the order in which a start-up makes them.
enum class Singleton {
    ConfigRegistry,
    TaskKernel,
    ScriptManager,
    MaterialManager,
    DescriptionManager,
    SoundSystem,
    AnimationCache,
    GameData,
    ComputerCars, ///< made once the input task exists, started by a level
    Physics,
    FontManager, ///< made once the input task has started
};

/// The stages of a teardown, in the order in which it runs them.
enum class TeardownStage {
    Scripts, ///< the fonts, then the scripts
    World,   ///< the physics world and the computer cars
    Scene,   ///< the descriptions, the game data and the animations
    Engine,  ///< the materials, the kernel, the settings registry, the sound system
};

class EngineSingletons {
public:
    explicit EngineSingletons(AppServices& services);
    ~EngineSingletons();
    EngineSingletons(const EngineSingletons&) = delete;
    EngineSingletons& operator=(const EngineSingletons&) = delete;

    /// Makes, in list order, every row up to and including `last` that is not alive.
    void CreateThrough(Singleton last);
    /// Destroys the singletons of one stage that are alive, in the teardown's order.
    void Destroy(TeardownStage stage);
    bool Alive(Singleton which) const;

    AppServices& Services() { return m_services; }

private:
    void Destroy(Singleton which);

    struct Row {
        const char* name;
        std::function<void()> create;
        std::function<void()> destroy;
        bool alive = false;
    };

    AppServices& m_services;
    std::unique_ptr<ConfigRegistry> m_config;
    std::unique_ptr<TaskKernel> m_kernel;
    std::unique_ptr<ScriptManager> m_scripts;
    std::array<Row, static_cast<size_t>(Singleton::FontManager) + 1> m_rows;
};
