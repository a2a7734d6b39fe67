/*
 * Finds the first empty entry of an AppServices table, so that the start-up can refuse a table it
 * could not run. Each entry is checked in a fixed order, and the entry's name is returned for
 * logging.
 */
#include "App/AppServices.h"

const char* MissingEntry(const AppServices& s)
{
    // A two-part service counts as filled only when both create and destroy are set. The shot pool
    // also counts as filled when both are empty, so only a half-filled pool is reported.
    const struct {
        const char* name;
        bool filled;
    } entries[] = {
        {"materialManager", s.materialManager.create && s.materialManager.destroy},
        {"descriptionManager", s.descriptionManager.create && s.descriptionManager.destroy},
        {"soundSystem", s.soundSystem.create && s.soundSystem.destroy},
        {"animationCache", s.animationCache.create && s.animationCache.destroy},
        {"gameData", s.gameData.create && s.gameData.destroy},
        {"loadStrings", bool(s.loadStrings)},
        {"createMusic", bool(s.createMusic)},
        {"createRenderer", bool(s.createRenderer)},
        {"createParticles", bool(s.createParticles)},
        {"createInput", bool(s.createInput)},
        {"initSound", bool(s.initSound)},
        {"drawLoadingScreen", bool(s.drawLoadingScreen)},
        {"resetDevice", bool(s.resetDevice)},
        {"inputActions", bool(s.inputActions)},
        {"shotPool", bool(s.shotPool.create) == bool(s.shotPool.destroy)},
        {"computerCars", s.computerCars.create && s.computerCars.destroy},
        {"physics", s.physics.create && s.physics.destroy},
        {"fontManager", s.fontManager.create && s.fontManager.destroy},
        {"loadFonts", bool(s.loadFonts)},
        {"clearSounds", bool(s.clearSounds)},
        {"releaseTasks", bool(s.releaseTasks)},
    };
    for (const auto& entry : entries)
        if (!entry.filled)
            return entry.name;
    // Null means every entry passed its check.
    return nullptr;
}
