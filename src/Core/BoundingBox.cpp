#include "Core/BoundingBox.h"

#include "Base/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Comparisons written so that a NaN candidate fails them and never replaces a bound.
void Lower(float& bound, float candidate)
{
    if (candidate < bound)
        bound = candidate;
}

void Raise(float& bound, float candidate)
{
    if (candidate > bound)
        bound = candidate;
}

// The shadow of a light straight down onto a horizontal plane at a finite height other than zero: x and y kept, z
// made the height, with w = 1. Compared a row at a time, as every object with a shadow asks every pass.
bool IsStraightDown(const Matrix& shadow)
{
    const auto& a = shadow.m;
    const float ground = a[3][2];
    const LaneMask same = (LoadLanes(a[0]) == Lanes{1, 0, 0, 0}) & (LoadLanes(a[1]) == Lanes{0, 1, 0, 0}) &
                          (LoadLanes(a[2]) == Lanes{0, 0, 0, 0}) & (LoadLanes(a[3]) == Lanes{0, 0, ground, 1});
    return AllLanes(same) && ground != 0 && std::isfinite(ground);
}

} // namespace

void BoundingBox::SetInverted()
{
    m_minimum = {kEmptyExtent, kEmptyExtent, kEmptyExtent};
    m_maximum = {-kEmptyExtent, -kEmptyExtent, -kEmptyExtent};
}

void BoundingBox::UpdateCentre()
{
    m_centre = (m_minimum + m_maximum) * 0.5f;
    m_halfExtents = (m_maximum - m_minimum) * 0.5f;
}

void BoundingBox::Grow(const BoundingBox& other)
{
    Enclose(other);
    UpdateCentre();
}

void BoundingBox::Enclose(const BoundingBox& other)
{
    for (int axis = 0; axis < 3; ++axis) {
        Lower(m_minimum[axis], other.m_minimum[axis]);
        Raise(m_maximum[axis], other.m_maximum[axis]);
    }
}

void BoundingBox::FromVolume(const BoundingVolume& volume)
{
    m_minimum = volume.m_worldMin;
    m_maximum = volume.m_worldMax;
    m_halfExtents = (m_maximum - m_minimum) * 0.5f;
    m_centre = m_minimum + m_halfExtents;
}

void BoundingBox::EncloseWorldBounds(const BoundingVolume& volume)
{
    for (int axis = 0; axis < 3; ++axis) {
        Lower(m_minimum[axis], volume.m_worldMin[axis]);
        Raise(m_maximum[axis], volume.m_worldMax[axis]);
    }
}

bool BoundingBox::ExtendByStraightDownShadow(const Matrix& shadow)
{
    constexpr float kHuge = std::numeric_limits<float>::max();
    const bool finiteAndOrdered = -kHuge <= m_minimum.x && m_minimum.x <= m_maximum.x && m_maximum.x <= kHuge &&
                                  -kHuge <= m_minimum.y && m_minimum.y <= m_maximum.y && m_maximum.y <= kHuge &&
                                  std::isfinite(m_minimum.z) && std::isfinite(m_maximum.z);
    if (!finiteAndOrdered || !IsStraightDown(shadow))
        return false;
    // The parallel rule below with this matrix: on x and y the least and most values are the box's own plus signed
    // zeros, which compare equal and so change no bound of an ordered box; on z both are the plane's height plus
    // signed zeros, the height itself as it is not zero.
    const float ground = shadow.m[3][2];
    Lower(m_minimum.z, ground);
    Raise(m_maximum.z, ground);
    return true;
}

bool BoundingBox::ExtendByParallelShadow(const Matrix& shadow)
{
    // A light at infinity gives a matrix whose w column is (0, 0, 0, d), so every corner of a finite box has
    // w = d exactly. Rounding keeps order (a <= b gives a + c <= b + c and a / d <= b / d for d > 0), so the least
    // projected value on an axis is the sum, in a full transform's order, of the lesser product on each input
    // axis, divided by d: the same bits as the least of the eight projected corners, for three divisions a side
    // instead of twenty-four. Anything that could make a NaN is left to the corner-by-corner projection.
    const auto& a = shadow.m;
    const float d = a[3][3];
    if (a[0][3] != 0 || a[1][3] != 0 || a[2][3] != 0 || d == 0 || !std::isfinite(d))
        return false;
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(m_minimum[axis]) || !std::isfinite(m_maximum[axis]))
            return false;
    float low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        const float x0 = m_minimum.x * a[0][c], x1 = m_maximum.x * a[0][c];
        const float y0 = m_minimum.y * a[1][c], y1 = m_maximum.y * a[1][c];
        const float z0 = m_minimum.z * a[2][c], z1 = m_maximum.z * a[2][c];
        const float least = std::min(x0, x1) + std::min(y0, y1) + std::min(z0, z1) + a[3][c];
        const float most = std::max(x0, x1) + std::max(y0, y1) + std::max(z0, z1) + a[3][c];
        // x / 1 is x: the level's usual light straight down needs no division.
        low[c] = d == 1 ? least : (d > 0 ? least : most) / d;
        high[c] = d == 1 ? most : (d > 0 ? most : least) / d;
        if (std::isnan(low[c]) || std::isnan(high[c]))
            return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        Lower(m_minimum[axis], low[axis]);
        Raise(m_maximum[axis], high[axis]);
    }
    return true;
}

void BoundingBox::ExtendByShadow(const Matrix& shadow)
{
    if (ExtendByStraightDownShadow(shadow) || ExtendByParallelShadow(shadow))
        return;
    // A light at a point: the products of the two values per axis with the matrix are formed once and summed per
    // corner in the order of a full transform (the same bits).
    const auto& a = shadow.m;
    float px[2][4], py[2][4], pz[2][4];
    for (int s = 0; s < 2; ++s) {
        const float x = s ? m_maximum.x : m_minimum.x, y = s ? m_maximum.y : m_minimum.y,
                    z = s ? m_maximum.z : m_minimum.z;
        for (int c = 0; c < 4; ++c) {
            px[s][c] = x * a[0][c];
            py[s][c] = y * a[1][c];
            pz[s][c] = z * a[2][c];
        }
    }
    Vector3 projected[8];
    for (int i = 0; i < 8; ++i) {
        const float* x = px[i & 1];
        const float* y = py[(i >> 1) & 1];
        const float* z = pz[(i >> 2) & 1];
        float h[4];
        for (int c = 0; c < 4; ++c)
            h[c] = x[c] + y[c] + z[c] + a[3][c];
        // w is 0 for every corner while no level has set the matrix (it is all zero then: no shadow yet), and for
        // a light parallel to the ground, whose shadow reaches infinity. Either way no finite box encloses it.
        if (h[3] == 0 || std::isnan(h[3]))
            return;
        projected[i] = {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
    }
    for (const Vector3& p : projected)
        for (int axis = 0; axis < 3; ++axis) {
            Lower(m_minimum[axis], p[axis]);
            Raise(m_maximum[axis], p[axis]);
        }
}

bool BoundingBox::Contains(Vector3 point) const
{
    return std::fabs(m_centre.x - point.x) < m_halfExtents.x && std::fabs(m_centre.y - point.y) < m_halfExtents.y &&
           std::fabs(m_centre.z - point.z) < m_halfExtents.z;
}

bool BoundingBox::IntersectSegment(Vector3 origin, Vector3 direction, float length) const
{
    const float h = length * 0.5f;
    const Vector3 d = m_centre - (origin + direction * h);
    const Vector3& e = m_halfExtents;
    const Vector3 r{std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z)};
    // Separating axes: the box's three, then the segment's direction crossed with each of them. The cross-axis
    // tests drop the factor h on both sides, which changes nothing for a positive length. Written as !(a <= b)
    // so that NaN input reports no intersection.
    if (!(std::fabs(d.x) <= e.x + h * r.x) || !(std::fabs(d.y) <= e.y + h * r.y) || !(std::fabs(d.z) <= e.z + h * r.z))
        return false;
    if (!(std::fabs(d.y * direction.z - d.z * direction.y) <= e.y * r.z + e.z * r.y))
        return false;
    if (!(std::fabs(d.z * direction.x - d.x * direction.z) <= e.x * r.z + e.z * r.x))
        return false;
    if (!(std::fabs(d.x * direction.y - d.y * direction.x) <= e.x * r.y + e.y * r.x))
        return false;
    return true;
}

bool BoundingBox::IntersectsSphere(Vector3 centre, float radius) const
{
    float distanceSq = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float s = centre[axis];
        if (s < m_minimum[axis])
            distanceSq += (s - m_minimum[axis]) * (s - m_minimum[axis]);
        else if (s > m_maximum[axis])
            distanceSq += (s - m_maximum[axis]) * (s - m_maximum[axis]);
    }
    return distanceSq <= radius * radius;
}
