#pragma once
// A body's line sensors cast together. The world's ray test walks the broadphase and the level's triangle tree
// once per line; a car's four short lines share one neighbourhood, so the caster gathers the level triangles and
// the bodies near all of them once and tests each line against those alone. The hits are the world ray test's:
// the closest one, with the same triangle test, normals and hit points.

#include <btBulletDynamicsCommon.h>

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
    };

    /// Casts the lines against every object in `world` except `self`. `level`, when not null, is the world's
    /// triangle mesh object, placed at the identity.
    void Cast(btCollisionWorld& world, btCollisionObject* level, const btCollisionObject* self,
              std::span<Line> lines);

private:
    struct Triangle {
        btVector3 corners[3];
        btVector3 low, high;
        int part, index;
    };
    std::vector<Triangle> m_triangles;               ///< level triangles near the lines, in tree order
    std::vector<btCollisionObject*> m_objects;   ///< other objects near the lines
};
