#pragma once
// The names of the race HUD's windows that a full HUD layout holds: part icons, weapons on and off, mines, the
// mine and super-weapon places. Layouts add the weapon slots, the bullet and overheat segments and the texts
// themselves, at the places they want.

inline constexpr const char* kHudWindowNames[] = {
    "krest", "steel", "steelfibre", "titan", "energy", "engine1", "engine2", "engine3", "analyzer", "repair",
    "laser", "bullets", "firerate", "damage", "regeneration", "analyzer2", "repair2", "laser2", "bullets2",
    "firerate2", "damage2", "regeneration2", "noequipment1", "noequipment2", "lgun", "lgun2x", "gauss", "shotgun",
    "mgun", "mgun2x", "hmgun", "rlauncher", "ssrlauncher", "plasma", "firethrower", "autoshotgun", "lgun_off",
    "lgun2x_off", "gauss_off", "shotgun_off", "mgun_off", "mgun2x_off", "hmgun_off", "rlauncher_off",
    "ssrlauncher_off", "plasma_off", "firethrower_off", "autoshotgun_off", "contact", "emcontact", "timer",
    "nocontact", "emnocontact", "cassette", "no_mina", "mines", "super1", "super2", "super3", "nosuper1",
    "nosuper2", "nosuper3"};
