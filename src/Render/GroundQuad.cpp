#include "Render/GroundQuad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

int32_t ReadInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Vector3 ReadPoint(const uint8_t* p)
{
    float xyz[3];
    std::memcpy(xyz, p, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

/// The triangles taken so far, by their sorted corners: an open-addressed table on the stack, sized for the
/// candidates of one decal, so that the decal of every car in every frame is built without allocating.
class TakenTriangles {
public:
    explicit TakenTriangles(size_t candidates)
    {
        while (m_mask + 1 < 2 * candidates && m_mask + 1 < kSlots)
            m_mask = 2 * m_mask + 1;
        for (size_t s = 0; s <= m_mask; ++s)
            m_slots[s][0] = -1;
    }
    /// True the first time a key is offered. Keys hold vertex indices, never -1.
    bool Insert(const std::array<int32_t, 3>& key)
    {
        const uint32_t hash = uint32_t(key[0]) * 73856093u ^ uint32_t(key[1]) * 19349663u ^
                              uint32_t(key[2]) * 83492791u;
        for (size_t s = hash & m_mask;; s = (s + 1) & m_mask) {
            if (m_slots[s][0] == -1) {
                m_slots[s] = key;
                return true;
            }
            if (m_slots[s] == key)
                return false;
        }
    }

private:
    // Twice the most candidates a decal reads, so that the table never fills.
    static constexpr size_t kSlots = 2048;
    static_assert(kSlots >= 2 * kMaxGroundCandidates);
    size_t m_mask = 15;
    std::array<std::array<int32_t, 3>, kSlots> m_slots;
};

std::array<int32_t, 3> Sorted(std::array<int32_t, 3> key)
{
    if (key[0] > key[1])
        std::swap(key[0], key[1]);
    if (key[1] > key[2])
        std::swap(key[1], key[2]);
    if (key[0] > key[1])
        std::swap(key[0], key[1]);
    return key;
}

} // namespace

bool BuildGroundQuad(Vector3 h, const Matrix& matrix, std::span<const int32_t> candidates, const TerrainView& terrain,
                     std::vector<MeshVertex>& vertices, std::vector<uint16_t>& indices)
{
    const Vector3 c0 = Vec3TransformCoord({-h.x - 0.1f, -h.y - 0.1f, -h.z}, matrix);
    const Vector3 c1 = Vec3TransformCoord({h.x + 0.1f, -h.y - 0.1f, -h.z}, matrix);
    const Vector3 c2 = Vec3TransformCoord({-h.x - 0.1f, h.y + 0.1f, -h.z}, matrix);
    const double ox = c0.x, oy = c0.y;
    const double e1x = double(c1.x) - ox, e1y = double(c1.y) - oy;
    const double e2x = double(c2.x) - ox, e2y = double(c2.y) - oy;
    // The footprint's area seen from above against its own area: a car on its side leaves at most a sliver of
    // rounding error, whose inverse would throw the texture coordinates far away.
    const double det = e1x * e2y - e1y * e2x;
    const double area = double(Vec3Length(c1 - c0)) * double(Vec3Length(c2 - c0));
    if (!std::isfinite(det) || !(area > 0.0) || !(std::fabs(det) > 1e-4 * area))
        return false;

    vertices.clear();
    indices.clear();
    if (!terrain.vertices || !terrain.triangles)
        return true;
    const size_t count = std::min(candidates.size(), kMaxGroundCandidates);
    TakenTriangles taken(count);
    for (size_t c = 0; c < count; ++c) {
        const int32_t t = candidates[c];
        if (t < 0 || t >= terrain.triangleCount)
            continue;
        const uint8_t* tri = terrain.triangles + size_t(t) * TerrainView::kTriangleStride;
        std::array<int32_t, 3> corner = {ReadInt(tri), ReadInt(tri + 4), ReadInt(tri + 8)};
        if (std::any_of(corner.begin(), corner.end(), [&](int32_t i) { return i < 0 || i >= terrain.vertexCount; }))
            continue;
        if (!taken.Insert(Sorted(corner)))
            continue;
        for (int32_t i : corner) {
            const Vector3 p = ReadPoint(terrain.vertices + size_t(i) * TerrainView::kVertexStride);
            const double dx = double(p.x) - ox, dy = double(p.y) - oy;
            const double u = (dx * e2y - dy * e2x) / det;
            const double v = (e1x * dy - e1y * dx) / det;
            MeshVertex m;
            m.position = {p.x, p.y, p.z + 0.03f};
            m.normal = {0, 0, 1};
            m.diffuse = 0xFFFFFFFF;
            m.uv0 = {static_cast<float>(u - 1.0), static_cast<float>(v)};
            indices.push_back(static_cast<uint16_t>(vertices.size()));
            vertices.push_back(m);
        }
    }
    return true;
}
