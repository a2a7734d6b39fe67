/*
 * Builds and keeps the quads of ground spots. PushParticle turns each spot into a world-space quad
 * once and stores it beside its particle. UpdateParticles ages the spots and compacts both lists
 * together. FillBuffers only rewrites colour and atlas cell before copying each quad out. The
 * particle list and m_quads stay index-aligned: adding, removing and clearing touch both.
 */
#include "Scene/SpotBatchObject.h"

#include "Core/Timer.h"
#include "Render/PerspectiveCamera.h"

#include <cmath>
#include <utility>

namespace {

// The quad floats this far above the spot's own plane, so that it does not fight the surface it lies on.
constexpr float kLift = 0.03f;

// White while the spot does not fade or has lived no more than 60 % of its life, then a grey that
// falls toward black as age nears life. Example: life 10, age 8 gives trunc(2 * 256 / 10 * 2.5) =
// 128, so 0x80808080.
uint32_t SpotColour(const Particle& spot)
{
    if (!spot.fade || spot.age <= spot.life * 0.6f)
        return 0xFFFFFFFFu;
    // Also catches a NaN age or life and a zero life, which the division below would need.
    if (!(spot.age < spot.life) || !(spot.life > 0.0f))
        return 0;
    const double value = std::trunc((static_cast<double>(spot.life) - spot.age) * 256.0 / spot.life * 2.5);
    if (!(value >= 0.0 && value < 4096.0))
        return 0;
    const uint32_t byte = static_cast<uint32_t>(value) & 0xFFu;
    return byte << 24 | byte << 16 | byte << 8 | byte;
}

// Truncates toward zero; NaN or a value outside the int32 range gives cell 0.
int64_t WholeCells(float value)
{
    const double t = std::trunc(static_cast<double>(value));
    return t > -2147483648.0 && t < 2147483648.0 ? static_cast<int64_t>(t) : 0;
}

} // namespace

// Without an atlas the quad shows the whole texture. With one, the index wraps into [0, cells):
// with 4 cells, cell 6 gives 2, and cell -1 gives -1 % 4 = -1, then 3.
void SpotBatchObject::SetCell(Quad& quad, int64_t cell) const
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    if (const int32_t cells = AtlasCells(); cells > 0) {
        cell %= cells;
        if (cell < 0)
            cell += cells;
        u0 = m_cellU[static_cast<size_t>(cell)];
        v0 = m_cellV[static_cast<size_t>(cell)];
        u1 = u0 + m_cellWidth;
        v1 = v0 + m_cellHeight;
    }
    quad[0].uv0 = {u0, v0};
    quad[1].uv0 = {u1, v0};
    quad[2].uv0 = {u1, v1};
    quad[3].uv0 = {u0, v1};
}

void SpotBatchObject::PushParticle(Particle spot)
{
    // The velocity holds the three angles; the matrix turns the flat square and then moves it to
    // the spot's position.
    const Matrix world = MatrixRotationZ(spot.velocity.z) * MatrixRotationY(spot.velocity.y) *
                         MatrixRotationX(spot.velocity.x) *
                         MatrixTranslation(spot.position.x, spot.position.y, spot.position.z);
    const float s = spot.size;
    const Vector3 corners[4] = {{-s, -s, kLift}, {s, -s, kLift}, {s, s, kLift}, {-s, s, kLift}};
    Quad quad{};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = Vec3TransformCoord(corners[i], world);
        quad[i].normal = {0, 0, 1};
        quad[i].diffuse = 0xFFFFFFFFu;
    }
    // Starts on cell 0; FillBuffers re-cells atlas spots every frame from their age.
    SetCell(quad, 0);

    spot.previousPosition = spot.position;
    // The rate is m_cellCount cells per second of life, so the atlas is walked through once over
    // the life: 8 cells and life 4 give 2, and age 3 shows cell 6. A zero or negative life, or a
    // life so small the rate is infinite, gives 0 and stays on cell 0.
    const float rate = spot.life > 0.0f ? static_cast<float>(m_cellCount) / spot.life : 0.0f;
    spot.animationRate = std::isfinite(rate) ? rate : 0.0f;
    m_quads.push_back(quad);
    GetParticles().push_back(std::move(spot));
    SetActive(true);
}

void SpotBatchObject::UpdateParticles()
{
    // A NaN or infinite frame time counts as no time, so it never reaches the ages.
    const float dt = std::isfinite(g_frameTime) ? g_frameTime : 0.0f;
    // Without a current camera the spots measure from the origin.
    Vector3 target;
    if (CPPerspectiveCamera* camera = g_currentCamera.Get())
        target = camera->m_target;

    std::deque<Particle>& spots = GetParticles();
    size_t kept = 0;
    for (size_t i = 0; i < spots.size(); ++i) {
        Particle& spot = spots[i];
        // NaN positions and lives count as too far and too old.
        const bool near = std::fabs(spot.position.x - target.x) <= kKeepDistance &&
                          std::fabs(spot.position.y - target.y) <= kKeepDistance;
        if (!near || !(spot.age <= spot.life))
            continue;
        spot.age += dt;
        // In-place compaction: each kept spot and its quad slide down to the same index, keeping
        // both lists aligned.
        if (kept != i) {
            spots[kept] = std::move(spots[i]);
            m_quads[kept] = m_quads[i];
        }
        ++kept;
    }
    spots.erase(spots.begin() + static_cast<std::ptrdiff_t>(kept), spots.end());
    m_quads.resize(kept);
    // An empty batch turns itself off; PushParticle turns it on again.
    if (spots.empty())
        SetActive(false);
}

void SpotBatchObject::ClearParticles()
{
    m_quads.clear();
    // The quads go too, so the next push starts aligned at index 0.
    ParticleBatchObject::ClearParticles();
}

void SpotBatchObject::FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t)
{
    const std::deque<Particle>& spots = GetParticles();
    const bool atlas = AtlasCells() > 0;
    uint16_t first = baseVertex;
    // Stops at the shorter list, so m_quads is never read past its end.
    for (size_t i = 0; i < spots.size() && i < m_quads.size(); ++i) {
        const Particle& spot = spots[i];
        Quad& quad = m_quads[i];
        const uint32_t colour = SpotColour(spot);
        for (MeshVertex& v : quad)
            v.diffuse = colour;
        if (atlas)
            SetCell(quad, WholeCells(spot.animationRate * spot.age));
        for (int k = 0; k < 4; ++k)
            vertices[k] = quad[static_cast<size_t>(k)];
        // Each spot takes four vertices and six indices of the caller's buffers.
        WriteQuadIndices(indices, first);
        vertices += 4;
        indices += 6;
        first = static_cast<uint16_t>(first + 4);
    }
}
