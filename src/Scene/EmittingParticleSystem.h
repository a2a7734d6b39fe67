#pragma once
// The particle system that really emits: every period it builds one chain of spawn records from its stages (the
// emitter descriptions it copied when made) and hands it to the particle manager, and it deals its damage to the
// script owner of the object it is attached to. A timed system (a flame) turns its object's tree to the fire
// material at half its life and stops itself after it. Description `psystem` entries build it through the
// particle-system factory; flame prototypes are made by the particle manager.

#include "Core/Math.h"
#include "Scene/ParticleEmitterDesc.h"
#include "Scene/ParticleSystem.h"

#include <memory>
#include <string>
#include <vector>

class ParticleSpawn;

class CPEmittingParticleSystem : public CPParticleSystem {
public:
    /// An update emits at most this many chains; a longer backlog is dropped.
    static constexpr int kMaxEmissionsPerUpdate = 1000;

    /// Copies the named emitter descriptions from the particle manager (unknown names are skipped), making
    /// each table entry's direction unit length first.
    CPEmittingParticleSystem(CPGameObject* attached, const std::vector<std::string>& emitterNames);

    /// Zeroes the timers; refused (logged) for a period that is not a finite number above 0.
    bool Start() override;
    void Update() override;
    /// A new system with this one's attached object, period, life, damage and stages, not running.
    CountedPtr<IPRunnable> Clone() override;

    /// Emits one chain of particles, one stage after another.
    void Emit();
    /// One stage's spawn record; `atObject` places it at the attached object, else it is an offset only.
    void MakeSpawn(const ParticleEmitterDesc& stage, bool atObject, ParticleSpawn& spawn) const;

    const std::vector<ParticleEmitterDesc>& Stages() const { return m_stages; }
    float Accumulator() const { return m_accumulator; }
    float Elapsed() const { return m_elapsed; }
    void SetTimers(float accumulator, float elapsed)
    {
        m_accumulator = accumulator;
        m_elapsed = elapsed;
    }

    /// Whether a period lets the emission loop end.
    static bool ValidPeriod(float period);

private:
    std::vector<ParticleEmitterDesc> m_stages;
    float m_accumulator = 0.0f;
    float m_elapsed = 0.0f;
};

/// Makes description `psystem` entries build emitting systems and fills the flames hook of the game objects from
/// the particle manager's table. Assigns (never wraps) the entries; installing twice changes nothing.
void InstallParticles();
