#pragma once
// CPParticleSystem: the task that emits a game object's particles (smoke, fire, snow) from named emitters.
// This base keeps what a description gives it and emits nothing; the particles subsystem registers its emitting
// class through SetParticleSystemFactory, behind this same interface.

#include "Core/Object.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPGameObject;

class CPParticleSystem : public IPRunnable {
public:
    /// Keeps the attached object (not counted) and the emitter names in their order.
    CPParticleSystem(CPGameObject* attached, const std::vector<std::string>& emitterNames);
    ~CPParticleSystem() override;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPParticleSystem"; }
    int32_t TaskKind() const override { return 1; }
    /// Emits nothing: the emitting class overrides it.
    void Update() override {}
    /// A new system with the same emitters, period, life, damage and damaged object, attached to nothing yet.
    CountedPtr<IPRunnable> Clone() override;

    CPGameObject* GetAttached() const { return m_attached; }
    void SetAttached(CPGameObject* object) { m_attached = object; }
    const std::vector<std::string>& GetEmitterNames() const { return m_emitterNames; }

    float m_period = 0.5f;   ///< seconds between two emissions
    float m_life = -1.0f;    ///< seconds; -1 runs for ever
    float m_damage = 0.0f;   ///< dealt to the damaged object per emission
    CPGameObject* m_damagedObject = nullptr;

protected:
    /// Copies this system's settings into a new one (for Clone in derived classes).
    void CopySettingsTo(CPParticleSystem& copy) const;

private:
    CPGameObject* m_attached;
    std::vector<std::string> m_emitterNames;
};

/// Makes the particle system of a description's `psystem` entry: the registered class, else this base. Filled
/// by the particles subsystem's installer (InstallParticles; tests assign fakes).
using ParticleSystemFactory =
    std::function<CPParticleSystem*(CPGameObject* attached, const std::vector<std::string>& emitterNames)>;
void SetParticleSystemFactory(ParticleSystemFactory factory);
CPParticleSystem* CreateParticleSystem(CPGameObject* attached, const std::vector<std::string>& emitterNames);
