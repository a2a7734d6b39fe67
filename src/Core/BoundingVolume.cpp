#include "Core/BoundingVolume.h"

#include "Core/Geometry.h"
#include "Base/Lanes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMinHalfExtent = 0.001f;

// Corner indices of each face's plane (P0, P1, P2) and of its two triangles. The triangles are not all wound
// like the planes; PointInTriangle ignores winding.
constexpr int kPlaneCorners[6][3] = {{0, 1, 2}, {1, 5, 6}, {2, 6, 7}, {3, 7, 4}, {0, 4, 5}, {5, 4, 7}};
constexpr int kFaceTriangles[6][2][3] = {
    {{0, 1, 2}, {0, 2, 3}}, {{1, 5, 6}, {1, 2, 6}}, {{2, 6, 7}, {2, 7, 3}},
    {{3, 4, 7}, {3, 4, 0}}, {{0, 4, 5}, {0, 5, 1}}, {{4, 5, 6}, {4, 6, 7}},
};

} // namespace

BoundingVolume::BoundingVolume(Vector3 centre, Vector3 halfExtents)
    : m_centre(centre), m_halfExtents(halfExtents), m_worldMin(centre - halfExtents),
      m_worldMax(centre + halfExtents), m_world(MatrixIdentity()), m_local(MatrixIdentity()), m_spare(MatrixIdentity())
{
}

void BoundingVolume::Update()
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(m_halfExtents[axis] >= kMinHalfExtent))
            m_halfExtents[axis] = kMinHalfExtent;

    const auto& a = m_world.m;
    m_planesStale = true;
    if (!(a[0][3] == 0 && a[1][3] == 0 && a[2][3] == 0 && a[3][3] == 1)) {
        UpdateThroughCorners();
        return;
    }
    // An affine world matrix (every object's) gives w = 1 exactly, and each corner takes its x, y and z from two
    // values per axis: the 18 products are formed once and kept, and a corner is their sum in the order of the
    // full transform (the same bits). Rounding keeps order, so the least corner on an axis is the sum of the lesser
    // product per input axis: the world bounds come without the corners, which are made only when read. Objects
    // are placed every pass; few of their boxes are ever ray-tested.
    const Lanes centre{m_centre.x, m_centre.y, m_centre.z, 0};
    const Lanes half{m_halfExtents.x, m_halfExtents.y, m_halfExtents.z, 0};
    const Lanes lo = centre - half, hi = centre + half;
    for (int axis = 0; axis < 3; ++axis) {
        const Lanes row = LoadLanes(a[axis]);
        m_products[axis][0] = lo[axis] * row;
        m_products[axis][1] = hi[axis] * row;
    }
    m_translation = LoadLanes(a[3]);
    m_cornersStale = true;
    const auto& [px, py, pz] = m_products;
    const Lanes least = Lesser(px[0], px[1]) + Lesser(py[0], py[1]) + Lesser(pz[0], pz[1]) + m_translation;
    const Lanes most = Greater(px[0], px[1]) + Greater(py[0], py[1]) + Greater(pz[0], pz[1]) + m_translation;
    m_worldMin = {least[0], least[1], least[2]};
    m_worldMax = {most[0], most[1], most[2]};
    if (AnyOfThree((least != least) | (most != most))) {
        MakeCorners(); // with a NaN about, the bounds are those the corners give one by one
        BoundsFromCorners();
    }
}

void BoundingVolume::UpdateThroughCorners()
{
    const Vector3 lo = m_centre - m_halfExtents;
    const Vector3 hi = m_centre + m_halfExtents;
    // c0 (-,-,-) c1 (+,-,-) c2 (+,+,-) c3 (-,+,-), then the same four at +z.
    const Vector3 local[8] = {
        {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
    };
    for (int i = 0; i < 8; ++i)
        m_corners[i] = Vec3TransformCoord(local[i], m_world);
    m_cornersStale = false;
    BoundsFromCorners();
}

void BoundingVolume::BoundsFromCorners()
{
    m_worldMin = m_worldMax = m_corners[0];
    for (int i = 1; i < 8; ++i) {
        m_worldMin = Vec3Minimize(m_worldMin, m_corners[i]);
        m_worldMax = Vec3Maximize(m_worldMax, m_corners[i]);
    }
}

void BoundingVolume::MakeCorners() const
{
    const auto& [px, py, pz] = m_products;
    for (int i = 0; i < 8; ++i) {
        // Corner order as documented: x flips on 1, 2 (the pattern 0110), y on 2, 3, z on the upper four.
        const Lanes corner = px[(i & 3) == 1 || (i & 3) == 2] + py[(i & 3) >= 2] + pz[i >= 4] + m_translation;
        m_corners[i] = {corner[0], corner[1], corner[2]};
    }
    m_cornersStale = false;
}

std::span<const Vector3, 8> BoundingVolume::Corners() const
{
    if (m_cornersStale)
        MakeCorners();
    return std::span<const Vector3, 8>(m_corners, 8);
}

std::span<const Vector4, 6> BoundingVolume::Planes() const
{
    if (m_planesStale) {
        const std::span<const Vector3, 8> corners = Corners();
        for (int face = 0; face < 6; ++face) {
            const Vector3& p0 = corners[kPlaneCorners[face][0]];
            const Vector3& p1 = corners[kPlaneCorners[face][1]];
            const Vector3& p2 = corners[kPlaneCorners[face][2]];
            Vector3 n = Vec3Cross(p2 - p0, p1 - p0);
            m_planes[face] = {n.x, n.y, n.z, -Vec3Dot(n, p0)};
        }
        m_planesStale = false;
    }
    return std::span<const Vector4, 6>(m_planes, 6);
}

bool BoundingVolume::IntersectRay(Vector3 origin, Vector3 direction, float& distance, Vector4& plane) const
{
    const std::span<const Vector4, 6> planes = Planes();
    const std::span<const Vector3, 8> corners = Corners();
    bool hit = false;
    for (int face = 0; face < 6; ++face) {
        float t = RayPlaneDistance(origin, direction, planes[face]);
        // Strictly nearer: on equal distances the earlier face keeps the hit.
        if (!(t < distance && t >= 0))
            continue;
        Vector3 q = origin + direction * t;
        const auto& tri = kFaceTriangles[face];
        if (PointInTriangle(q, corners[tri[0][0]], corners[tri[0][1]], corners[tri[0][2]]) ||
            PointInTriangle(q, corners[tri[1][0]], corners[tri[1][1]], corners[tri[1][2]])) {
            plane = planes[face];
            distance = t;
            hit = true;
        }
    }
    return hit;
}
