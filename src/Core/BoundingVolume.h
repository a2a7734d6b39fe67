#pragma once
// An oriented box: centre and half extents in an object's local space, carried into world space by a matrix.
// Update() takes the world bounds at once and keeps what the eight world corners and six face planes are made
// from; they are made on first read after it (objects are placed every pass, their boxes seldom ray-tested), and
// kept until the next Update(), so that each ray test after the first is plain arithmetic.

#include "Base/Lanes.h"
#include "Core/Math.h"

#include <span>

class BoundingVolume {
public:
    /// Corners and planes stay zero until the first Update(); world bounds start as the local box.
    BoundingVolume(Vector3 centre = {}, Vector3 halfExtents = {});
    virtual ~BoundingVolume() = default;
    BoundingVolume(const BoundingVolume&) = default;
    BoundingVolume& operator=(const BoundingVolume&) = default;

    /// Takes every field of `source`.
    void Copy(const BoundingVolume& source) { *this = source; }
    /// Recomputes world bounds, and the corners and planes as read after it, from centre, half extents and the
    /// world matrix as they are now. Half extents below 0.001 (or NaN) are raised to 0.001 first, so no face
    /// degenerates.
    void Update();
    /// World corners: (-x,-y), (+x,-y), (+x,+y), (-x,+y) at -z, then the same four at +z.
    std::span<const Vector3, 8> Corners() const;
    /// World face planes, normals outward for a non-reflecting matrix: -z, +x, +y, -x, -y, +z. Not normalised.
    std::span<const Vector4, 6> Planes() const;
    /// Nearest face hit closer than `distance` (strictly) and not behind the origin: true, `distance` and `plane`
    /// set to it. A ray starting inside sees only faces turned away from it and reports no hit.
    bool IntersectRay(Vector3 origin, Vector3 direction, float& distance, Vector4& plane) const;

    // Those Update() reads and writes come first, together with its private record below, so that it touches few
    // cache lines.
    Vector3 m_centre;      ///< local space
    Vector3 m_halfExtents; ///< local space
    Vector3 m_worldMin;
    Vector3 m_worldMax;
    Matrix m_world; ///< set by the owner before Update()
    Matrix m_local; ///< placement relative to the owner: world = local * owner's world

private:
    /// The full transform of each corner, for a matrix that is not affine.
    void UpdateThroughCorners();
    void BoundsFromCorners();
    void MakeCorners() const;

    // What the last Update() saw of an affine matrix: the two local values per axis times that axis's row, and
    // the translation, each as a row of four (the fourth unused). Later changes to the public fields leave the
    // corners of that update as they were.
    Lanes m_products[3][2] = {};
    Lanes m_translation = {};
    mutable bool m_cornersStale = false;
    mutable bool m_planesStale = false;
    mutable Vector3 m_corners[8];
    mutable Vector4 m_planes[6];

public:
    Matrix m_spare; ///< identity; carried along with the record, read by no test
};
