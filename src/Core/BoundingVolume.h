#pragma once
// An oriented box: centre and half extents in an object's local space, carried into world space by a matrix.
// Update() caches the eight world corners and six face planes so that each ray test is plain arithmetic.

#include "Core/Math.h"

class BoundingVolume {
public:
    /// Corners and planes stay zero until the first Update(); world bounds start as the local box.
    BoundingVolume(Vector3 centre = {}, Vector3 halfExtents = {});
    virtual ~BoundingVolume() = default;
    BoundingVolume(const BoundingVolume&) = default;
    BoundingVolume& operator=(const BoundingVolume&) = default;

    /// Takes every field of `source`.
    void Copy(const BoundingVolume& source) { *this = source; }
    /// Recomputes corners, planes and world bounds from centre, half extents and the world matrix.
    /// Half extents below 0.001 (or NaN) are raised to 0.001 first, so no face degenerates.
    void Update();
    /// Nearest face hit closer than `distance` (strictly) and not behind the origin: true, `distance` and `plane`
    /// set to it. A ray starting inside sees only faces turned away from it and reports no hit.
    bool IntersectRay(Vector3 origin, Vector3 direction, float& distance, Vector4& plane) const;

    Vector3 m_centre;      ///< local space
    Vector3 m_halfExtents; ///< local space
    Matrix m_spare;        ///< identity; carried along with the record, read by no test
    /// World corners: (-x,-y), (+x,-y), (+x,+y), (-x,+y) at -z, then the same four at +z.
    Vector3 m_corners[8];
    /// World face planes, normals outward for a non-reflecting matrix: -z, +x, +y, -x, -y, +z. Not normalised.
    Vector4 m_planes[6];
    Vector3 m_worldMin;
    Vector3 m_worldMax;
    Matrix m_world; ///< set by the owner before Update()
    Matrix m_local; ///< placement relative to the owner: world = local * owner's world

private:
    void ComputePlanes();
};
