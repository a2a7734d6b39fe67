#include "Level/SphereSweep.h"

#include <cmath>
#include <limits>

namespace {

/// The first face, from `radius` beyond the centre on the side `side` (-1 below, +1 above) outwards, whose
/// squared gap to the centre, computed as the exact test computes it, exceeds the squared radius. Every face
/// farther out does too, since rounding keeps both the gap and its square in order. NaN, which rules nothing out,
/// when a few steps find none: a zero radius where the squares underflow, or a radius whose square overflows
/// and so accepts every box.
float FarFace(float centre, float radius, float side)
{
    const float radiusSquared = radius * radius;
    const float outwards = side * std::numeric_limits<float>::infinity();
    float face = centre + side * radius;
    for (int step = 0; step < 8; ++step, face = std::nextafter(face, outwards))
        if ((centre - face) * (centre - face) > radiusSquared)
            return face;
    return std::numeric_limits<float>::quiet_NaN();
}

} // namespace

AxisReach::AxisReach(float centre, float radius)
    : m_centre(centre), m_below(FarFace(centre, radius, -1)), m_above(FarFace(centre, radius, 1))
{
}

SphereSweep::SphereSweep(const Vector3& centre, float radius)
    : m_centre(centre), m_radius(radius), m_x(centre.x, radius), m_y(centre.y, radius)
{
}

void SphereSweep::Collect(const std::vector<CountedPtr<CPGameObject>>& objects, GameObjectSet& out) const
{
    for (const CountedPtr<CPGameObject>& object : objects) {
        CPGameObject* held = object.Get();
        if (!held)
            continue;
        const BoundingBox& box = held->GetCollisionBounds();
        // Y only for what X lets through: a single branch, rarely taken, for most objects of the list.
        if (m_x.RulesOut(box.m_minimum.x, box.m_maximum.x) || m_y.RulesOut(box.m_minimum.y, box.m_maximum.y))
            continue;
        if (box.IntersectsSphere(m_centre, m_radius))
            out.Insert(held);
    }
}
