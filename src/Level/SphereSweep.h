#pragma once
// SphereSweep: one sphere tested against many objects' collision bounds, as the level's nearby-object query does
// with every level object near the player. The answer is BoundingBox::IntersectsSphere's for each object; most
// objects are refused before it by two comparisons on one ground axis, because the exact test's own comparisons
// branch unpredictably object after object and would set the pace of a long list.

#include "Core/GameObject.h"
#include "Core/GameObjectSet.h"
#include "Core/Math.h"

#include <vector>

/// Where, along one axis, a box is out of a sphere's reach on that axis alone.
class AxisReach {
public:
    AxisReach(float centre, float radius);
    /// True only when the exact test must refuse the box: its minimum lies at or past the far face above the
    /// centre, or its maximum at or short of the far face below while its minimum is not past the centre. Each
    /// rule reads the bound the exact test measures in that case, so inverted bounds are judged as it judges
    /// them; a NaN bound fails every comparison and rules nothing out.
    bool RulesOut(float minimum, float maximum) const
    {
        return (minimum >= m_above) | ((maximum <= m_below) & (minimum <= m_centre));
    }

private:
    float m_centre, m_below, m_above;
};

class SphereSweep {
public:
    /// The centre and radius must be finite and the radius not negative (the level's query checks them first).
    SphereSweep(const Vector3& centre, float radius);
    bool Touches(const CPGameObject& object) const
    {
        return object.GetCollisionBounds().IntersectsSphere(m_centre, m_radius);
    }
    /// Inserts, in list order, each object of `objects` whose collision bounds touch the sphere; null entries are
    /// skipped.
    void Collect(const std::vector<CountedPtr<CPGameObject>>& objects, GameObjectSet& out) const;

private:
    Vector3 m_centre; ///< a copy: the caller's might lie in what Insert changes
    float m_radius;
    AxisReach m_x, m_y;
};
