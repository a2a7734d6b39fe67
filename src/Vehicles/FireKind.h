#pragma once
// How the weapon in hand fires, chosen from the weapon's name when the racer takes it; the HUD picks its
// ammunition cursor by it.

#include <cstdint>

enum class FireKind : int32_t {
    Gun = 0,          ///< "lgun", "mgun", "mgun2x": a tracer and a shell case a shot
    TwinGun = 1,      ///< "lgun2x": fires as Gun
    HeavyGun = 2,     ///< "hmgun": a spinning barrel and tracers spread about the aim
    SmallRocket = 3,  ///< "ssrlauncher"
    Rocket = 4,       ///< "rlauncher": the launcher is raised for a lob
    Plasma = 5,       ///< "plasma"
    Shotgun = 6,      ///< "shotgun", "autoshotgun": a pellet for each round of the shot
    Gauss = 7,        ///< "gauss"
    Flamethrower = 8, ///< "firethrower": flame particles that burn what they touch
    None = 9,         ///< any other weapon, or one that cannot fire: fires nothing
};
