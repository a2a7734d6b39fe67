#pragma once
// The one table through which the application reaches the singletons of later subsystems: their creation and
// deletion, and the few calls the start-up and shutdown make. The game fills every entry (GameServices.h); tests fill
// them with recording fakes. The order in which they run is EngineSingletons' and the application's, not the table's.

#include "Core/Object.h"
#include "Core/Timer.h"
#include "Input/ActionTable.h"

#include <functional>

/// A singleton that stores itself in its global when created; `destroy` is called only while it exists.
struct SingletonService {
    std::function<void()> create;
    std::function<void()> destroy;
};

struct AppServices {
    SingletonService materialManager;
    SingletonService descriptionManager;
    SingletonService soundSystem;
    SingletonService animationCache;
    SingletonService gameData;
    /// Reads Data\strings.txt into the game data's text table.
    std::function<void()> loadStrings;

    /// Tasks: each is created with the default priority; the application sets its own and adds it.
    std::function<CountedPtr<IPRunnable>()> createMusic;
    std::function<CountedPtr<IPRunnable>()> createRenderer;
    std::function<CountedPtr<IPRunnable>()> createParticles;
    std::function<CountedPtr<IPRunnable>()> createInput;

    /// The sound system's device for the window, its buffer cache and listener: placed at (0, 0, 0) at rest,
    /// facing (0, 0, 1) with (0, -1, 0) as the second vector.
    std::function<void(void* window)> initSound;
    /// The loading screen at a percentage.
    std::function<void(int percent)> drawLoadingScreen;
    /// Resets the renderer's device; called only while the renderer exists.
    std::function<void()> resetDevice;
    /// The input task's action list and bindings, written to Actions.cfg at shutdown.
    std::function<ActionTable()> inputActions;

    /// The shot pool: created right after the particle manager and run as a task from then on; deleted beside the
    /// physics world. Optional: a table without it has no pool.
    struct {
        std::function<CountedPtr<IPRunnable>()> create;
        std::function<void()> destroy;
    } shotPool;

    /// Created at start-up but started by a level.
    SingletonService computerCars;
    SingletonService physics;
    /// The interface and font manager; created once input has started.
    SingletonService fontManager;
    std::function<void()> loadFonts;

    /// Empties the sound system's name-to-sound map (each entry's pointer first, then the entries) and clears the
    /// sound-buffer cache.
    std::function<void()> clearSounds;

    /// Stops and deletes the tasks the entries above made, once every singleton is gone: the renderer frees its
    /// device here, so this runs before the window system ends.
    std::function<void()> releaseTasks;

    /// The clock the game's time is read from. Optional: empty, the timer reads the steady clock. A test holds it
    /// so that the game's time, and what happens at its moments, does not hang on how fast the machine runs passes.
    TimerClock timerClock;
};

/// The name of the first entry of `services` left empty, or null when every entry is filled (the shot pool may be
/// left out, but not half of it).
const char* MissingEntry(const AppServices& services);
