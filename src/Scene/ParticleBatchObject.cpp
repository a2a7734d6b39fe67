#include "Scene/ParticleBatchObject.h"

#include "Core/Timer.h"
#include "Render/PerspectiveCamera.h"
#include "Scene/ParticlesManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// A colour byte from a key component of 0 to 1. Keys come from the particle files: values outside 0..1 are
// clamped and NaN gives 0.
uint32_t ColourByte(float value)
{
    const float scaled = std::trunc(value * 255.0f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// The fade's alpha: the low 8 bits of trunc((life - age) * 256 / life) while age < life. At age 0 that is 256,
// whose low byte is 0 (a new fading particle is transparent for its first frame), as the effects were tuned.
uint32_t FadeAlpha(float age, float life)
{
    if (!(age < life) || !(life > 0.0f))
        return 0;
    const double value = std::trunc((static_cast<double>(life) - age) * 256.0 / life);
    if (!(value >= 0.0) || value > 1e9)
        return 0;
    return static_cast<uint32_t>(value) & 0xFFu;
}

// The whole number of seconds-times-rate, for the atlas cell; NaN and values beyond 32 bits give 0.
int64_t TruncToInt(float value)
{
    const double t = std::trunc(static_cast<double>(value));
    if (!(t > -2147483648.0 && t < 2147483648.0))
        return 0;
    return static_cast<int64_t>(t);
}

void SetVertex(MeshVertex& v, Vector3 position, uint32_t colour, float u, float w)
{
    v.position = position;
    v.normal = {};
    v.diffuse = colour;
    v.specular = 0;
    v.uv0 = {u, w};
    v.uv1 = {};
}

} // namespace

ParticleBatchObject::ParticleBatchObject() : CPRenderObject(nullptr) {}

ParticleBatchObject::~ParticleBatchObject() = default;

int32_t ParticleBatchObject::GetVertexCount()
{
    return static_cast<int32_t>(std::min<size_t>(m_particles.size(), 0x1FFFFFFF) * 4);
}

int32_t ParticleBatchObject::GetIndexCount()
{
    return static_cast<int32_t>(std::min<size_t>(m_particles.size(), 0x15555555) * 6);
}

void ParticleBatchObject::PushParticle(Particle particle)
{
    particle.previousPosition = particle.position;
    // A life of 0 or less would divide by zero; such a particle shows its first cell.
    const float rate = particle.life > 0.0f ? static_cast<float>(m_cellCount) / particle.life : 0.0f;
    particle.animationRate = std::isfinite(rate) ? rate : 0.0f;
    m_particles.push_back(std::move(particle));
    m_active = true;
}

void ParticleBatchObject::ClearParticles()
{
    // A callback that clears its own batch must not pull the particle it was handed from under the update.
    if (m_updating) {
        m_clearPending = true;
        return;
    }
    m_particles.clear();
    m_active = false;
}

void ParticleBatchObject::UpdateParticles()
{
    const float dt = std::isfinite(g_frameTime) ? g_frameTime : 0.0f;
    CPParticlesManager* manager = GetParticlesManager();
    m_updating = true;

    // Survivors are moved down over the dead in one pass; particles that stages or callbacks append to this batch
    // during the walk are reached by it too.
    size_t kept = 0;
    for (size_t i = 0; i < m_particles.size() && !m_clearPending; ++i) {
        Particle& p = m_particles[i];
        if (p.stretched && p.velocity.x != 0.0f && p.velocity.y != 0.0f && p.velocity.z != 0.0f)
            p.keptVelocity = p.velocity;
        p.velocity += p.acceleration * dt;
        p.position += p.velocity * dt;
        p.size += p.growth * dt;

        if (p.nextStage && p.age > p.life * 0.5f) {
            std::unique_ptr<ParticleSpawn> stage = std::move(p.nextStage);
            stage->position += p.position;
            if (manager)
                manager->AddParticle(*stage);
        }
        // The age is the one from before this update; a NaN life ends the particle rather than keeping it for ever.
        if (!(p.age <= p.life)) {
            if (p.nextStage) {
                std::unique_ptr<ParticleSpawn> stage = std::move(p.nextStage);
                stage->position = p.position;
                if (manager)
                    manager->AddParticle(*stage);
            }
            continue;
        }
        p.age += dt;
        if (p.callback)
            p.callback(p.GetContext(), p);
        if (kept != i)
            m_particles[kept] = std::move(m_particles[i]);
        ++kept;
    }
    m_updating = false;
    if (m_clearPending) {
        m_clearPending = false;
        ClearParticles();
        return;
    }
    m_particles.erase(m_particles.begin() + static_cast<std::ptrdiff_t>(kept), m_particles.end());
    if (m_particles.empty())
        m_active = false;
}

int32_t ParticleBatchObject::AtlasCells() const
{
    if (!m_atlas || m_cellCount <= 0)
        return 0;
    // Cells beyond either table would be read past its end.
    const size_t tables = std::min(m_cellU.size(), m_cellV.size());
    return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(m_cellCount), tables));
}

uint32_t ParticleBatchObject::KeyedColour(const Particle& particle, float& size) const
{
    const size_t count = m_colourKeys.size();
    // A life of 0 or less counts as fully lived.
    const float t = particle.life > 0.0f ? particle.age / particle.life : 1.0f;
    ParticleColourKey key;
    if (count == 1 || !(t > 0.0f)) {
        key = m_colourKeys.front();
    } else if (t >= 1.0f) {
        key = m_colourKeys.back();
    } else {
        const auto n = static_cast<float>(count - 1);
        const size_t i = std::min(static_cast<size_t>(t * n), count - 2);
        const float f = (t - static_cast<float>(i) / n) * n;
        const ParticleColourKey& a = m_colourKeys[i];
        const ParticleColourKey& b = m_colourKeys[i + 1];
        key.alpha = a.alpha + f * (b.alpha - a.alpha);
        key.red = a.red + f * (b.red - a.red);
        key.green = a.green + f * (b.green - a.green);
        key.blue = a.blue + f * (b.blue - a.blue);
        key.size = a.size + f * (b.size - a.size);
    }
    size = key.size;
    return ColourByte(key.alpha) << 24 | ColourByte(key.red) << 16 | ColourByte(key.green) << 8 |
           ColourByte(key.blue);
}

void ParticleBatchObject::FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t)
{
    // Without a current camera (before any level) the camera stands at the origin with the identity.
    Matrix cameraToWorld = MatrixIdentity();
    Vector3 eye;
    if (CPPerspectiveCamera* camera = g_currentCamera.Get()) {
        cameraToWorld = camera->m_viewInverse;
        eye = camera->m_eye;
    }
    const Vector3 right{cameraToWorld.m[0][0], cameraToWorld.m[0][1], cameraToWorld.m[0][2]};
    const Vector3 up{cameraToWorld.m[1][0], cameraToWorld.m[1][1], cameraToWorld.m[1][2]};
    const bool useKeys = m_useKeys && !m_colourKeys.empty();
    const int32_t cells = AtlasCells();
    const bool movedThisFrame = g_frameTime > 0.0f;

    uint16_t b = baseVertex;
    for (Particle& p : m_particles) {
        float s = p.size + p.growth * p.age;
        uint32_t colour = 0xFFFFFFFFu;
        if (useKeys)
            colour = KeyedColour(p, s);
        else if (p.fade)
            colour = FadeAlpha(p.age, p.life) << 24 | 0x00FFFFFFu;

        MeshVertex* v = vertices;
        if (cells == 0 && p.stretched) {
            const Vector3 direction = Vec3Normalize(p.position - p.previousPosition);
            const bool still = p.velocity.x == 0.0f && p.velocity.y == 0.0f && p.velocity.z == 0.0f;
            const float length = Vec3Length(still ? p.keptVelocity : p.velocity);
            const Vector3 tip = p.position + direction * (s * length * 5.0f);
            const Vector3 side = Vec3Normalize(Vec3Cross(p.position - eye, tip - p.position)) * s;
            SetVertex(v[0], p.position - side, colour, 0, 0);
            SetVertex(v[1], p.position + side, colour, 1, 0);
            SetVertex(v[2], tip + side, colour, 1, 1);
            SetVertex(v[3], tip - side, colour, 0, 1);
            WriteQuadIndices(indices, b);
        } else {
            float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
            if (cells > 0) {
                int64_t cell = TruncToInt(p.animationRate * p.age) % cells;
                if (cell < 0)
                    cell += cells;
                u0 = m_cellU[static_cast<size_t>(cell)];
                v0 = m_cellV[static_cast<size_t>(cell)];
                u1 = u0 + m_cellWidth;
                v1 = v0 + m_cellHeight;
            }
            // Corners (-s, -s), (s, -s), (s, s), (-s, s) of the camera's plane, placed at the particle.
            const Vector3 r = right * s;
            const Vector3 w = up * s;
            SetVertex(v[0], p.position - r - w, colour, u0, v0);
            SetVertex(v[1], p.position + r - w, colour, u1, v0);
            SetVertex(v[2], p.position + r + w, colour, u1, v1);
            SetVertex(v[3], p.position - r + w, colour, u0, v1);
            WriteQuadIndices(indices, b, true);
        }
        if (movedThisFrame)
            p.previousPosition = p.position;
        vertices += 4;
        indices += 6;
        b = static_cast<uint16_t>(b + 4);
    }
}
