#pragma once
// The record of one live particle in a particle batch, and the colour keys a batch spaces over a particle's life.

#include "Core/Math.h"
#include "Core/Object.h"
#include "Scene/ParticleSpawn.h"

#include <memory>

/// One key of a batch's colour ramp: colour components 0 to 1 and the drawn half size.
struct ParticleColourKey {
    float alpha = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float size = 0.0f;
};

/// Copies own a deep copy of the next-stage chain (without callbacks or contexts in it) and their own reference
/// to the context; moves take both over.
struct Particle {
    Particle() = default;
    ~Particle();
    Particle(const Particle& other);
    Particle(Particle&& other) noexcept;
    Particle& operator=(const Particle& other);
    Particle& operator=(Particle&& other) noexcept;

    /// Takes `context` with a reference of its own (releasing the one held before).
    void SetContext(IPObject* context);
    IPObject* GetContext() const { return m_context; }

    Vector3 position;           ///< first, so that a callback may read the record as a position
    Vector3 previousPosition;   ///< at the last drawn frame; a stretched quad points from it to the position
    Vector3 velocity;
    Vector3 keptVelocity;       ///< the last velocity with no zero component (stretched particles)
    Vector3 acceleration;
    float growth = 0.0f;        ///< size change per second
    float size = 0.0f;          ///< half the side of the quad
    float age = 0.0f;           ///< seconds since it was added
    float life = 0.0f;          ///< seconds
    bool fade = false;
    float animationRate = 0.0f; ///< atlas cells per second
    float rotation = 0.0f;      ///< radians; kept for effects, no drawing mode reads it
    bool stretched = false;
    std::unique_ptr<ParticleSpawn> nextStage;
    ParticleCallback callback = nullptr;

private:
    void CopyPlainValues(const Particle& other);
    void CopyValues(const Particle& other);

    IPObject* m_context = nullptr; ///< counted by hand so that moving a particle in its batch adds no reference
};
