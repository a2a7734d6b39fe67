/*
 * Emits particles for a system built from emitter names. The constructor copies the particle
 * manager's emitter descriptions as stages. Update turns accumulated frame time into whole periods
 * and calls Emit once per period. Emit links one spawn record per stage into a chain and hands it
 * to the manager. Each emission also damages the attached object's script owner; reaching half the
 * life switches that owner to the fire material, and passing the life stops the system.
 */
#include "Scene/EmittingParticleSystem.h"

#include "Base/Log.h"
#include "Core/GameObject.h"
#include "Core/GameObjectHooks.h"
#include "Core/Geometry.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"

#include <cmath>
#include <set>
#include <string>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kInverseRandomMax = 0.000030518509f;

} // namespace

CPEmittingParticleSystem::CPEmittingParticleSystem(CPGameObject* attached,
                                                   const std::vector<std::string>& emitterNames)
    : CPParticleSystem(attached, emitterNames)
{
    CPParticlesManager* manager = GetParticlesManager();
    if (!manager)
        return;
    for (const std::string& name : emitterNames) {
        ParticleEmitterDesc* desc = manager->FindEmitter(name);
        if (!desc) {
            // Every copy of a system is built from the same names: a misspelt one is told once.
            static std::set<std::string> reported;
            // The set is static, so a misspelt name is logged once per process, however many
            // systems name it.
            if (reported.insert(name).second)
                LogError("CPParticleSystem: the emitter \"%s\" is not in Data\\particlesystems.dat; it is left out\n",
                         Excerpt(name).c_str());
            continue;
        }
        // This normalizes the manager's own table entry before copying it. Normalizing an already
        // unit vector keeps it, so later systems copy the same direction.
        desc->direction = Vec3Normalize(desc->direction);
        m_stages.push_back(*desc);
    }
}

bool CPEmittingParticleSystem::ValidPeriod(float period)
{
    // NaN, infinity, zero and negative periods all fail here. With any of them, the emission loop
    // in Update could not subtract its backlog away.
    return std::isfinite(period) && period > 0.0f;
}

bool CPEmittingParticleSystem::Start()
{
    // The timers are zeroed before the check, so a refused start still leaves both of them at
    // zero.
    m_accumulator = 0.0f;
    m_elapsed = 0.0f;
    if (!ValidPeriod(m_period)) {
        LogError("CPParticleSystem: the period %g would never end an update; the system does not start\n",
                 static_cast<double>(m_period));
        return false;
    }
    return IPRunnable::Start();
}

void CPEmittingParticleSystem::Update()
{
    if (!ValidPeriod(m_period))
        return;
    // A non-finite frame time counts as no time passing.
    const float dt = std::isfinite(g_frameTime) ? g_frameTime : 0.0f;
    const float startElapsed = m_elapsed;
    m_accumulator += dt;
    // This is taken before the loop, so the check below fires on the update whose emissions carry
    // the elapsed time to half the life or past it.
    const bool beforeHalfLife = m_life * 0.5f > m_elapsed;

    int emissions = 0;
    // The test is strictly greater, so a backlog equal to the period waits. Example: a period of
    // 0.1 and a backlog of 0.25 emit twice and keep 0.05.
    while (m_accumulator > m_period) {
        if (emissions == kMaxEmissionsPerUpdate) {
            // A tiny period (or a huge frame) would emit without end once the subtraction stops shrinking the
            // backlog; what is left over is dropped.
            m_accumulator = std::fmod(m_accumulator, m_period);
            break;
        }
        ++emissions;
        m_accumulator -= m_period;
        // Elapsed advances per emission, so the life check below sees each emission's own time
        // rather than the frame's end.
        m_elapsed += m_period;
        if (CPGameObject* attached = GetAttached()) {
            if (CountedPtr<CPGameObject> owner = attached->GetScriptOwner())
                owner->Damage({0, 0, 0}, {0, 0, 0}, m_damage, 0, false);
        }
        Emit();
        // A life of 0 or less never stops the system here.
        if (m_life > 0.0f && m_elapsed > m_life)
            Stop();
    }
    if (beforeHalfLife && !(m_life * 0.5f > m_elapsed)) {
        if (CPGameObject* attached = GetAttached()) {
            if (CountedPtr<CPGameObject> owner = attached->GetScriptOwner())
                owner->ApplyFireMaterial();
        }
    }
    // Elapsed ends at the frame time actually passed, replacing the whole periods stepped through
    // in the loop.
    m_elapsed = startElapsed + dt;
}

void CPEmittingParticleSystem::Emit()
{
    ParticleSpawn head;
    ParticleSpawn* record = &head;
    // Stage 0 fills head, and each later stage gets a fresh record linked from the previous
    // record's nextStage.
    for (size_t i = 0; i < m_stages.size(); ++i) {
        if (i > 0) {
            record->nextStage = std::make_unique<ParticleSpawn>();
            record = record->nextStage.get();
        }
        // Only the first stage is placed at the object; later stages carry offsets only.
        MakeSpawn(m_stages[i], i == 0, *record);
    }
    if (CPParticlesManager* manager = GetParticlesManager())
        manager->AddParticle(head);
}

void CPEmittingParticleSystem::MakeSpawn(const ParticleEmitterDesc& stage, bool atObject, ParticleSpawn& spawn) const
{
    Vector3 offset;
    // The random factor is scaled to twice the spread and then shifted down by it. A factor of 0
    // gives -spread, 0.5 gives 0 and 1 gives +spread on that axis.
    offset.x = static_cast<float>(RandomInt()) * kInverseRandomMax * stage.spread.x * 2.0f - stage.spread.x;
    offset.y = static_cast<float>(RandomInt()) * kInverseRandomMax * stage.spread.y * 2.0f - stage.spread.y;
    offset.z = static_cast<float>(RandomInt()) * kInverseRandomMax * stage.spread.z * 2.0f - stage.spread.z;

    // Without an attached object, the identity leaves the offset and velocity untransformed.
    const Matrix object = GetAttached() ? GetAttached()->GetWorldMatrix() : MatrixIdentity();
    if (atObject)
        offset += Vector3{object.m[3][0], object.m[3][1], object.m[3][2]};

    const float azimuth = static_cast<float>(RandomInt() % 360) * kRadiansPerDegree;
    // A cone of 1 degree has no whole-degree half to draw from; it emits straight, as a cone of 0.
    const int32_t half = stage.cone / 2;
    // Example: a cone of 30 gives a half of 15, so the tilt away from the direction is a whole
    // number of degrees below 15.
    const float polar = half == 0 ? 0.0f : static_cast<float>(RandomInt() % half) * kRadiansPerDegree;

    const float u = std::sin(polar) * stage.speed;
    Vector3 velocity{u * std::cos(azimuth), u * std::sin(azimuth), stage.speed * std::cos(polar)};
    const Vector3& d = stage.direction;
    // This rotates +z onto the stage direction about the axis z × d by acos(d.z), then turns the
    // result by the object's world matrix as a direction.
    velocity = Vec3TransformNormal(velocity, MatrixRotationAxisCosineOnZero({-d.y, d.x, 0}, ClampedAcos(d.z)));
    velocity = Vec3TransformNormal(velocity, object);

    spawn.typeName = stage.particleType;
    spawn.position = offset;
    spawn.velocity = velocity;
    spawn.acceleration = stage.acceleration;
    spawn.size = stage.size;
    spawn.growth = stage.growth;
    spawn.life = stage.life;
    spawn.fade = stage.fade;
    spawn.stretch = false;
}

CountedPtr<IPRunnable> CPEmittingParticleSystem::Clone()
{
    // The constructor looks the names up again, but the stages are then overwritten with this
    // system's, so the copy keeps them even if the manager's table has changed.
    auto* copy = new CPEmittingParticleSystem(GetAttached(), GetEmitterNames());
    CopySettingsTo(*copy);
    copy->m_stages = m_stages;
    return copy;
}

void InstallParticles()
{
    SetParticleSystemFactory([](CPGameObject* attached, const std::vector<std::string>& names) -> CPParticleSystem* {
        return new CPEmittingParticleSystem(attached, names);
    });
    GetGameObjectHooks().flamePrototype = [](int32_t index) -> IPRunnable* {
        CPParticlesManager* manager = GetParticlesManager();
        // Without a particle manager there is no flame prototype.
        return manager ? manager->FlameAt(index) : nullptr;
    };
}
