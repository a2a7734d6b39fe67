#pragma once
// The one owner of the engine's singletons. Each is made and destroyed through its row of one list, in the order
// of the start-up; whatever a run leaves alive (a launcher "Exit", a short teardown) is destroyed when the owner
// goes, last made first, and then the tasks of the service table are let go. A full shutdown destroys them earlier
// in an order of its own (the fonts and scripts first, the sound system last: CPApplication::Shutdown). The getters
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

class EngineSingletons {
public:
    explicit EngineSingletons(AppServices& services);
    ~EngineSingletons();
    EngineSingletons(const EngineSingletons&) = delete;
    EngineSingletons& operator=(const EngineSingletons&) = delete;

    /// Makes, in list order, every row up to and including `last` that is not alive.
    void CreateThrough(Singleton last);
    /// Destroys one row's singleton when it is alive.
    void Destroy(Singleton which);
    bool Alive(Singleton which) const;

    AppServices& Services() { return m_services; }

private:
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
