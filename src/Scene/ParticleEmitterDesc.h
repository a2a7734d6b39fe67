#pragma once
// One emitter description of particlesystems.dat: what each particle of one stage of a particle system is born
// with. Particle systems copy the descriptions they name, so a later change to the table leaves them alone.

#include "Core/Math.h"

#include <cstdint>
#include <string>

struct ParticleEmitterDesc {
    float life = 0.0f;             ///< seconds
    float growth = 0.0f;           ///< size change per second
    Vector3 direction{0, 0, 1};    ///< made unit length when a particle system first copies it
    float speed = 0.0f;            ///< along the emission direction
    Vector3 acceleration;
    float size = 1.0f;
    bool fade = true;
    std::string particleType;      ///< the particle type table's name
    int32_t cone = 0;              ///< full opening angle, degrees
    Vector3 spread;                ///< half extents of the random start offset
};
