#include "Scene/ParticlesManager.h"

#include "Core/Random.h"
#include "Scene/Particle.h"
#include "Scene/ParticleBatchObject.h"

#include <utility>

namespace {

CPParticlesManager* g_particlesManager = nullptr;

constexpr float kRadiansPerDegree = 0.017453292f;

} // namespace

CPParticlesManager* GetParticlesManager()
{
    return g_particlesManager;
}

CPParticlesManager::CPParticlesManager()
{
    g_particlesManager = this;
}

CPParticlesManager::~CPParticlesManager()
{
    if (g_particlesManager == this)
        g_particlesManager = nullptr;
}

void CPParticlesManager::SetBatch(const std::string& typeName, const CountedPtr<ParticleBatchObject>& batch)
{
    m_batches[typeName] = batch;
}

ParticleBatchObject* CPParticlesManager::FindBatch(const std::string& typeName) const
{
    auto found = m_batches.find(typeName);
    return found == m_batches.end() ? nullptr : found->second.Get();
}

void CPParticlesManager::AddParticle(const ParticleSpawn& record)
{
    // The angle is drawn before the batch is looked up, so an unknown type uses up its number like any other.
    const float rotation = static_cast<float>(RandomInt() % 360) * kRadiansPerDegree;
    ParticleBatchObject* batch = FindBatch(record.typeName);
    if (!batch)
        return;

    Particle particle;
    particle.position = record.position;
    particle.previousPosition = record.position;
    particle.velocity = record.velocity;
    particle.acceleration = record.acceleration;
    particle.size = record.size;
    particle.growth = record.growth;
    particle.life = record.life;
    particle.fade = record.fade;
    particle.stretched = record.stretch;
    particle.rotation = rotation;
    particle.callback = record.callback;
    particle.SetContext(record.context.Get());
    if (record.nextStage)
        particle.nextStage = record.nextStage->CopyChain();
    batch->PushParticle(std::move(particle));
}
