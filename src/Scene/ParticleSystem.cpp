/*
 * Builds particle systems: the base class copies its period, life, damage and damaged object into
 * clones, and a replaceable factory decides which class CreateParticleSystem makes.
 */
#include "Scene/ParticleSystem.h"

#include <utility>

namespace {

ParticleSystemFactory& Factory()
{
    // A function-local static, made on its first call, so the factory exists before anything can
    // set or read it.
    static ParticleSystemFactory factory;
    return factory;
}

} // namespace

CPParticleSystem::CPParticleSystem(CPGameObject* attached, const std::vector<std::string>& emitterNames)
    : m_attached(attached), m_emitterNames(emitterNames)
{
}

CPParticleSystem::~CPParticleSystem() = default;

CountedPtr<IPRunnable> CPParticleSystem::Clone()
{
    // The clone keeps the emitter names but is attached to nothing.
    auto* copy = new CPParticleSystem(nullptr, m_emitterNames);
    CopySettingsTo(*copy);
    return copy;
}

void CPParticleSystem::CopySettingsTo(CPParticleSystem& copy) const
{
    copy.m_period = m_period;
    copy.m_life = m_life;
    copy.m_damage = m_damage;
    copy.m_damagedObject = m_damagedObject;
}

void SetParticleSystemFactory(ParticleSystemFactory factory)
{
    Factory() = std::move(factory);
}

CPParticleSystem* CreateParticleSystem(CPGameObject* attached, const std::vector<std::string>& emitterNames)
{
    // An empty factory, whether never set or set empty, falls back to the base class.
    if (const ParticleSystemFactory& factory = Factory())
        return factory(attached, emitterNames);
    return new CPParticleSystem(attached, emitterNames);
}
