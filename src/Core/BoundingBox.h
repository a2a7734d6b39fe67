#pragma once
// An axis-aligned box in world space with its centre and half extents, for culling and coarse queries.
// The half extents and centre are derived: call UpdateCentre() after changing the minimum or maximum.

#include "Core/BoundingVolume.h"
#include "Core/Geometry.h"
#include "Core/Math.h"

#include <type_traits>

class BoundingBox {
public:
    /// The inverted box stands for "empty": growing it by any box gives that box.
    static constexpr float kEmptyExtent = 1000000.0f;

    /// The inverted box, with zero centre and half extents.
    BoundingBox() { SetInverted(); }
    BoundingBox(Vector3 minimum, Vector3 maximum) : m_minimum(minimum), m_maximum(maximum) { UpdateCentre(); }

    /// Minimum and maximum become the inverted box; centre and half extents are left as they are.
    void SetInverted();
    void UpdateCentre();
    /// Grow and Merge are the same rule (enclose `other`, then UpdateCentre); callers use one name per bounds kind.
    void Grow(const BoundingBox& other);
    void Merge(const BoundingBox& other) { Grow(other); }
    /// Grows over `other`; centre and half extents are left for UpdateCentre.
    void Enclose(const BoundingBox& other);
    /// The volume's world bounds, with centre and half extents.
    void FromVolume(const BoundingVolume& volume);
    /// Encloses the world bounds of every volume of a list of volumes or of pointers to them; an empty list gives
    /// the inverted box (centre and half extents untouched).
    template <class List>
    void FromVolumes(const List& volumes);
    /// Grows to enclose the box's shadow under g_shadowMatrix. Does nothing while that matrix is all zero (no level)
    /// or when a corner projects to w = 0; a NaN never replaces a bound. Centre and half extents are not refreshed.
    void ExtendByShadow() { ExtendByShadow(g_shadowMatrix); }
    void ExtendByShadow(const Matrix& shadow);

    /// Strictly inside: a point on a face is outside.
    bool Contains(Vector3 point) const;
    /// Whether the segment origin .. origin + direction * length meets the box (separating-axis test).
    bool IntersectSegment(Vector3 origin, Vector3 direction, float length) const;
    /// True also for a sphere that just touches the box.
    bool IntersectsSphere(Vector3 centre, float radius) const;

    Vector3 m_minimum;
    Vector3 m_maximum;
    Vector3 m_halfExtents;
    Vector3 m_centre;

private:
    void EncloseWorldBounds(const BoundingVolume& volume);
    /// The usual light, straight down onto the ground plane; false (nothing changed) for any other or a box that is
    /// not finite and ordered on x and y.
    bool ExtendByStraightDownShadow(const Matrix& shadow);
    /// The shadow of a light at infinity, taken per axis; false (nothing changed) where the corners are needed.
    bool ExtendByParallelShadow(const Matrix& shadow);
};

template <class List>
void BoundingBox::FromVolumes(const List& volumes)
{
    SetInverted();
    bool any = false;
    for (const auto& entry : volumes) {
        if constexpr (std::is_base_of_v<BoundingVolume, std::remove_cvref_t<decltype(entry)>>)
            EncloseWorldBounds(entry);
        else
            EncloseWorldBounds(*entry);
        any = true;
    }
    if (any)
        UpdateCentre();
}
