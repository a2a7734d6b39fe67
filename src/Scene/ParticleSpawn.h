#pragma once
// ParticleSpawn: the record every particle is born from. The code that makes an effect fills one in and hands
// it to CPParticlesManager::AddParticle, which copies what it needs; the caller keeps and destroys its record.
// Stages of an effect are chained through the next stage: stage k + 1 is born where the stage-k particle is at
// half its life, its position being an offset from there.

#include "Core/Math.h"
#include "Core/Object.h"

#include <memory>
#include <string>

struct Particle;

/// Called once for every update of a live particle; it may end the particle by pushing its age past its life.
using ParticleCallback = void (*)(IPObject* context, Particle& particle);

class ParticleSpawn {
public:
    ParticleSpawn() = default;
    /// Deletes the whole next-stage chain and releases the context once.
    ~ParticleSpawn();
    ParticleSpawn(const ParticleSpawn&) = delete;
    ParticleSpawn& operator=(const ParticleSpawn&) = delete;

    /// Takes the source's type name, numbers and flags, and a copy of its next-stage chain record by record.
    /// This record keeps its own callback and context; the chain's copies have none.
    void Assign(const ParticleSpawn& source);
    /// A new copy of this record and its chain, without callback or context in any record.
    std::unique_ptr<ParticleSpawn> CopyChain() const;

    std::string typeName;           ///< the particle batch it is born into
    Vector3 position;               ///< world position; for a chained stage, an offset from its parent particle
    Vector3 velocity;               ///< units per second
    Vector3 acceleration;           ///< units per second squared (Z up)
    float size = 0.0f;
    float growth = 0.0f;            ///< size change per second
    float life = 0.0f;              ///< seconds
    bool fade = false;              ///< alpha falls over the life (when the batch has no colour keys)
    bool stretch = false;           ///< drawn as a quad along the motion
    std::unique_ptr<ParticleSpawn> nextStage;
    ParticleCallback callback = nullptr;
    CountedPtr<IPObject> context;   ///< handed to the callback; the live particle holds its own reference
};
