#pragma once
// The particle manager as the scene objects and every effect filler reach it: one particle batch per particle
// type, kept by type name, and AddParticle, which turns a spawn record into a live particle of its batch. The
// manager's task, its data files, the ground spots and the flames build on this class.

#include "Core/Object.h"

#include <string>
#include <unordered_map>

class ParticleBatchObject;
class ParticleSpawn;

class CPParticlesManager : public IPObject {
public:
    /// Stores itself as the singleton.
    CPParticlesManager();
    /// Clears the singleton; the batches are released, not deleted (their creator deletes them).
    ~CPParticlesManager() override;
    CPParticlesManager(const CPParticlesManager&) = delete;
    CPParticlesManager& operator=(const CPParticlesManager&) = delete;

    /// Files `batch` under `typeName`, releasing a batch filed there before.
    void SetBatch(const std::string& typeName, const CountedPtr<ParticleBatchObject>& batch);
    /// The batch of a particle type, or null.
    ParticleBatchObject* FindBatch(const std::string& typeName) const;

    /// Spawns one particle (with its own copy of the record's later stages) into the batch the record names;
    /// an empty or unknown type name spawns nothing. The record stays the caller's.
    virtual void AddParticle(const ParticleSpawn& record);

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPParticlesManager"; }

private:
    std::unordered_map<std::string, CountedPtr<ParticleBatchObject>> m_batches;
};

/// The manager, or null when none exists.
CPParticlesManager* GetParticlesManager();
