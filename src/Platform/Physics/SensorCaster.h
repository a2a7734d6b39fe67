#pragma once
// A body's line sensors cast together. The world's ray test walks the broadphase and the level's triangle tree
// once per line; a car's four short lines share one neighbourhood, so the caster gathers the level triangles and
// the bodies near all of them once and tests each line against those alone: the level triangles whose boxes meet
// the line's box, with the library's triangle test, then the bodies, with the world's. (Not quite the world's
// own ray test: that one also takes hits just past a triangle's box within its edge tolerance, and turns the
// normal through the level's identity basis, which makes a -0 component +0.) Each body keeps its own caster: the
// triangles gathered round its lines serve the following steps while the lines stay inside that neighbourhood.
// The triangle test runs on four lines at once, one lane each, with the library's operations in its order, so that
// every lane gets the bits the one-line test would; a body is tested only for the lines whose boxes come near its
// own.

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <span>
#include <vector>

class SensorCaster {
public:
    /// One line to cast, from `from` to `to` in world space; `hit` answers it as the closest-hit callback would.
    struct Line {
        btVector3 from, to;
        bool hit = false;
        btScalar fraction = 1;
        btVector3 point, normal;
        btVector3 unitNormal; ///< normal.normalized(), worked out once per triangle for the level's hits
    };

    /// Casts the lines against every object in `world` except `self`; `broadphase` is the world's. `level`, when
    /// not null, is the world's triangle mesh object, placed at the identity; `levelVersion` changes whenever the
    /// mesh does.
    void Cast(btCollisionWorld& world, btDbvtBroadphase& broadphase, btCollisionObject* level, uint32_t levelVersion,
              const btCollisionObject* self, std::span<Line> lines);

private:
    /// A gathered triangle with what the line test derives from its corners alone, worked out once for all the
    /// steps it serves (the same operations as the library's triangle ray test, so the same bits).
    struct Triangle {
        btVector3 corners[3];
        btVector3 low, high;
        btVector3 normal;     ///< (corner 1 - corner 0) x (corner 2 - corner 0), not normalised
        btVector3 unitNormal; ///< normal, normalised
        btVector3 unitNormalAgain; ///< unitNormal.normalized(): not always unitNormal, to the bit
        btScalar planeDistance; ///< corner 0 . normal
        btScalar edgeTolerance; ///< |normal|^2 * -0.0001: how far outside an edge a hit still counts
        int part, index;
    };
    void GatherTriangles(const btCollisionObject* level, const btVector3& low, const btVector3& high);
    /// The objects other than `self` and `level` whose broadphase boxes meet the box, in the broadphase's order.
    void GatherObjects(btCollisionWorld& world, btDbvtBroadphase& broadphase, const btCollisionObject* level,
                       const btCollisionObject* self, const btVector3& low, const btVector3& high);
    /// The closest level hit of up to four lines (`lines` from `first`), written to their fields.
    void CastOnLevel(std::span<Line> lines, size_t first) const;

    std::vector<Triangle> m_triangles; ///< level triangles in the gathered box, in tree order
    btVector3 m_gatheredLow{1, 1, 1}, m_gatheredHigh{0, 0, 0}; ///< empty until the first gathering
    uint32_t m_levelVersion = 0;
    /// Another object near the lines, with its box where it stands now, widened by the library's ray tolerance.
    struct NearObject {
        btCollisionObject* object;
        btVector3 low, high;
    };
    std::vector<NearObject> m_objects; ///< in the broadphase's order
};
