#pragma once
// CPParticlesManager: the task (priority 9000, after the scripts and before the renderer) that owns every kind of
// particle: the particle and ground-spot types (one batch each, shared table), the emitter descriptions particle
// systems are built from, and the flame prototypes burning objects clone. Start reads the four data files; any
// code hands AddParticle a spawn record; Update moves the active batches and hands them to the renderer.

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"
#include "Scene/ParticleEmitterDesc.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CPParticleSystem;
class ParticleBatchObject;
class ParticleSpawn;

class CPParticlesManager : public IPRunnable {
public:
    /// Stores itself as the singleton; empty tables.
    CPParticlesManager();
    /// Clears the singleton and deletes what the manager made.
    ~CPParticlesManager() override;
    CPParticlesManager(const CPParticlesManager&) = delete;
    CPParticlesManager& operator=(const CPParticlesManager&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPParticlesManager"; }
    int32_t TaskKind() const override { return 1; }

    /// Reads particles.dat, spots.dat, particlesystems.dat and flames.dat from Data, in that order; false (the
    /// file logged) at the first that cannot be read, the later ones unread, the task not started.
    bool Start() override;
    /// Moves every active batch by the frame time and hands those still holding particles to the render block.
    void Update() override;
    /// The task base's stop; the tables are released as well, so nothing the manager holds outlives the
    /// materials' owner at shutdown.
    void Stop() override;

    /// Files `batch` under `typeName`, releasing a batch filed there before; the caller keeps ownership.
    void SetBatch(const std::string& typeName, const CountedPtr<ParticleBatchObject>& batch);
    /// Files a batch the manager owns from now on (the type files' batches).
    void AddOwnedBatch(const std::string& typeName, std::unique_ptr<ParticleBatchObject> batch);
    /// The batch of a particle or spot type, or null.
    ParticleBatchObject* FindBatch(const std::string& typeName) const;
    /// Spawns one particle (with its own copy of the record's later stages) into the batch the record names;
    /// an empty or unknown type name spawns nothing. The record stays the caller's.
    virtual void AddParticle(const ParticleSpawn& record);
    /// Removes every live particle and ground spot; the emitter and flame tables stay.
    void ClearAll();
    /// Empties all four tables.
    void ReleaseTables();

    /// The emitter description of that name, or null.
    ParticleEmitterDesc* FindEmitter(const std::string& name);
    void SetEmitter(const std::string& name, const ParticleEmitterDesc& desc) { m_emitters[name] = desc; }
    /// The flame prototype at `index`, or null outside the table.
    CPParticleSystem* FlameAt(int32_t index) const;
    /// A clone of the flame prototype at `index`; empty (logged) outside the table.
    CountedPtr<IPRunnable> CloneFlame(int32_t index) const;
    /// Appends a prototype, which the manager owns from now on.
    void AddFlame(std::unique_ptr<CPParticleSystem> flame);
    size_t FlameCount() const { return m_flames.size(); }
    /// The batches holding live particles, in the order they became active.
    const std::list<CountedPtr<ParticleBatchObject>>& ActiveBatches() const { return m_active; }

    /// The file loaders (Start calls them in order); each is false, logged, when its file cannot be read.
    bool LoadParticleTypes(const std::string& path, bool spots);
    bool LoadEmitters(const std::string& path);
    bool LoadFlames(const std::string& path);

private:
    // Counted pointers never delete, so what the manager makes is owned here and reached through the tables.
    std::vector<std::unique_ptr<ParticleBatchObject>> m_ownedBatches;
    std::vector<std::unique_ptr<CPParticleSystem>> m_flames;
    std::unordered_map<std::string, CountedPtr<ParticleBatchObject>> m_batches;
    std::list<CountedPtr<ParticleBatchObject>> m_active;
    std::unordered_map<std::string, ParticleEmitterDesc> m_emitters;
    ScopedRegistration<CPParticlesManager> m_registration; ///< last: set after the other members, cleared before
};

/// The manager, or null when none exists.
CPParticlesManager* GetParticlesManager();
