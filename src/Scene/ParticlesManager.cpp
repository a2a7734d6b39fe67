/*
 * Keeps the particle tables and runs the particles each frame. Start fills the tables through the
 * loaders, and AddParticle turns a spawn record into a Particle, listing its batch as active when
 * the batch was idle. Update moves each active batch, hands the live ones to the render block and
 * drops those that went idle. The batches and flames the manager made are owned by two vectors and
 * reached through the name table and the active list.
 */
#include "Scene/ParticlesManager.h"

#include "Base/Log.h"
#include "Core/Random.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Scene/Particle.h"
#include "Scene/ParticleBatchObject.h"
#include "Scene/ParticleSystem.h"

#include <utility>

namespace {

// Set and cleared by the manager's registration member; null while no manager exists.
CPParticlesManager* g_particlesManager = nullptr;

// Pi over 180: whole degrees times this give radians.
constexpr float kRadiansPerDegree = 0.017453292f;

} // namespace

CPParticlesManager* GetParticlesManager()
{
    return g_particlesManager;
}

CPParticlesManager::CPParticlesManager() : m_registration(&g_particlesManager, this, "CPParticlesManager") {}

CPParticlesManager::~CPParticlesManager()
{
    // Only released: the batches filed by others may be gone already.
    m_active.clear();
    m_batches.clear();
}

bool CPParticlesManager::Start()
{
    // The reads short-circuit: the first file that fails stops the chain, so the files after it
    // are never loaded and the tables keep only what was read before.
    if (!LoadParticleTypes("Data\\particles.dat", false) || !LoadParticleTypes("Data\\spots.dat", true) ||
        !LoadEmitters("Data\\particlesystems.dat") || !LoadFlames("Data\\flames.dat")) {
        LogError("CPParticlesManager: not started; no particle is moved or drawn\n");
        return false;
    }
    return IPRunnable::Start();
}

void CPParticlesManager::Update()
{
    // With no renderer the batches are still moved, just not drawn.
    CountedPtr<CPRenderBlock> block;
    if (CPRender* render = GetRender())
        block = render->GetRenderBlock();
    // Batches that a next stage activates during the walk are appended and reached by it too.
    for (auto it = m_active.begin(); it != m_active.end();) {
        // Held by value, so the batch stays referenced while its update runs and while its entry
        // is erased.
        const CountedPtr<ParticleBatchObject> batch = *it;
        batch->UpdateParticles();
        if (batch->IsActive()) {
            if (block)
                block->AddParticleObject(CountedPtr<RenderObjectBase>(batch.Get()));
            ++it;
        } else {
            // A batch that ended its update idle leaves the list; AddParticle appends it again
            // when it next gets a particle.
            it = m_active.erase(it);
        }
    }
}

void CPParticlesManager::Stop()
{
    IPRunnable::Stop();
    ReleaseTables();
}

void CPParticlesManager::SetBatch(const std::string& typeName, const CountedPtr<ParticleBatchObject>& batch)
{
    auto found = m_batches.find(typeName);
    // Filing the same batch again under its name touches nothing; a different batch under that
    // name has its particles cleared first.
    if (found != m_batches.end() && found->second && found->second.Get() != batch.Get()) {
        // A replaced batch leaves the active list too, so every active batch stays reachable by its name.
        found->second->ClearParticles();
        m_active.remove(found->second);
    }
    m_batches[typeName] = batch;
}

void CPParticlesManager::AddOwnedBatch(const std::string& typeName, std::unique_ptr<ParticleBatchObject> batch)
{
    // The address is filed before the move; the owned list then keeps the object alive at that
    // same address.
    SetBatch(typeName, batch.get());
    m_ownedBatches.push_back(std::move(batch));
}

void CPParticlesManager::AddFlame(std::unique_ptr<CPParticleSystem> flame)
{
    m_flames.push_back(std::move(flame));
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
    auto found = m_batches.find(record.typeName);
    // A name filed with an empty batch is treated like an unknown one.
    if (found == m_batches.end() || !found->second)
        return;
    ParticleBatchObject* batch = found->second.Get();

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
    // Checked before the push, since PushParticle marks the batch active; a batch that is already
    // active is not listed twice.
    if (!batch->IsActive())
        m_active.push_back(found->second);
    batch->PushParticle(std::move(particle));
}

void CPParticlesManager::ClearAll()
{
    for (auto& [name, batch] : m_batches)
        if (batch)
            batch->ClearParticles();
    // The list is emptied at once rather than left for the next update to find each batch idle.
    m_active.clear();
}

void CPParticlesManager::ReleaseTables()
{
    // Particles are cleared while the batches still exist; only then are the owned batches and
    // flames deleted.
    ClearAll();
    m_batches.clear();
    m_ownedBatches.clear();
    m_emitters.clear();
    m_flames.clear();
}

ParticleEmitterDesc* CPParticlesManager::FindEmitter(const std::string& name)
{
    auto found = m_emitters.find(name);
    return found == m_emitters.end() ? nullptr : &found->second;
}

CPParticleSystem* CPParticlesManager::FlameAt(int32_t index) const
{
    // Negative indices are rejected before the cast, which would otherwise turn them into huge
    // sizes.
    if (index < 0 || static_cast<size_t>(index) >= m_flames.size())
        return nullptr;
    return m_flames[static_cast<size_t>(index)].get();
}

CountedPtr<IPRunnable> CPParticlesManager::CloneFlame(int32_t index) const
{
    CPParticleSystem* flame = FlameAt(index);
    if (!flame) {
        LogError("CPParticlesManager: flame %d is not in the flames table (%zu flames)\n", index, m_flames.size());
        return {};
    }
    return flame->Clone();
}
