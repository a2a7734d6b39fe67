#include "Platform/Physics/SensorCaster.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

namespace {

// How far round its lines a body's triangles are gathered: at racing speeds a car's lines leave that box after
// a few steps, and on a road of large triangles the box holds few more of them.
constexpr btScalar kReach = 1;

bool Inside(const btVector3& low, const btVector3& high, const btVector3& outerLow, const btVector3& outerHigh)
{
    return low.x() >= outerLow.x() && low.y() >= outerLow.y() && low.z() >= outerLow.z() &&
           high.x() <= outerHigh.x() && high.y() <= outerHigh.y() && high.z() <= outerHigh.z();
}

bool Overlap(const btVector3& lowA, const btVector3& highA, const btVector3& lowB, const btVector3& highB)
{
    return lowA.x() <= highB.x() && highA.x() >= lowB.x() && lowA.y() <= highB.y() && highA.y() >= lowB.y() &&
           lowA.z() <= highB.z() && highA.z() >= lowB.z();
}

// A level triangle's hit goes to the closest-hit callback as the world's ray test hands it on (the level stands
// at the identity, so its local frame is the world's).
class LevelLine : public btTriangleRaycastCallback {
public:
    LevelLine(btCollisionWorld::RayResultCallback& result, const btCollisionObject* level, const btVector3& from,
              const btVector3& to)
        : btTriangleRaycastCallback(from, to, result.m_flags), m_result(result), m_level(level)
    {
        m_hitFraction = result.m_closestHitFraction;
    }
    btScalar reportHit(const btVector3& normal, btScalar fraction, int part, int index) override
    {
        btCollisionWorld::LocalShapeInfo shape;
        shape.m_shapePart = part;
        shape.m_triangleIndex = index;
        btCollisionWorld::LocalRayResult hit(m_level, &shape, normal, fraction);
        return m_result.addSingleResult(hit, true);
    }

private:
    btCollisionWorld::RayResultCallback& m_result;
    const btCollisionObject* m_level;
};

} // namespace

void SensorCaster::GatherTriangles(const btCollisionObject* level, const btVector3& low, const btVector3& high)
{
    struct Gather : btTriangleCallback {
        std::vector<Triangle>* out = nullptr;
        void processTriangle(btVector3* corners, int part, int index) override
        {
            Triangle& t = out->emplace_back();
            t.low = t.high = corners[0];
            for (int c = 0; c < 3; ++c) {
                t.corners[c] = corners[c];
                t.low.setMin(corners[c]);
                t.high.setMax(corners[c]);
            }
            t.part = part;
            t.index = index;
        }
    } gather;
    m_triangles.clear();
    gather.out = &m_triangles;
    static_cast<const btConcaveShape*>(level->getCollisionShape())->processAllTriangles(&gather, low, high);
    m_gatheredLow = low;
    m_gatheredHigh = high;
}

void SensorCaster::Cast(btCollisionWorld& world, btCollisionObject* level, uint32_t levelVersion,
                        const btCollisionObject* self, std::span<Line> lines)
{
    if (lines.empty())
        return;
    btVector3 low = lines[0].from, high = low;
    for (const Line& line : lines) {
        low.setMin(line.from);
        low.setMin(line.to);
        high.setMax(line.from);
        high.setMax(line.to);
    }

    if (!level)
        m_triangles.clear();
    else if (levelVersion != m_levelVersion || !Inside(low, high, m_gatheredLow, m_gatheredHigh))
        GatherTriangles(level, low - btVector3(kReach, kReach, kReach), high + btVector3(kReach, kReach, kReach));
    m_levelVersion = levelVersion;

    m_objects.clear();
    struct Near : btBroadphaseAabbCallback {
        std::vector<btCollisionObject*>* out = nullptr;
        const btCollisionObject* skip[2] = {};
        bool process(const btBroadphaseProxy* proxy) override
        {
            auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (object != skip[0] && object != skip[1])
                out->push_back(object);
            return true;
        }
    } near;
    near.out = &m_objects;
    near.skip[0] = self;
    near.skip[1] = level;
    world.getBroadphase()->aabbTest(low, high, near);

    for (Line& line : lines) {
        btCollisionWorld::ClosestRayResultCallback result(line.from, line.to);
        btVector3 lineLow = line.from, lineHigh = line.from;
        lineLow.setMin(line.to);
        lineHigh.setMax(line.to);
        if (level && result.needsCollision(level->getBroadphaseHandle())) {
            LevelLine test(result, level, line.from, line.to);
            for (Triangle& t : m_triangles)
                if (Overlap(t.low, t.high, lineLow, lineHigh))
                    test.processTriangle(t.corners, t.part, t.index);
        }
        const btTransform from(btMatrix3x3::getIdentity(), line.from), to(btMatrix3x3::getIdentity(), line.to);
        for (btCollisionObject* object : m_objects) {
            // As the world's test: a line that starts on a surface stops looking.
            if (result.m_closestHitFraction == 0)
                break;
            if (result.needsCollision(object->getBroadphaseHandle()))
                btCollisionWorld::rayTestSingle(from, to, object, object->getCollisionShape(),
                                                object->getWorldTransform(), result);
        }
        line.hit = result.hasHit();
        line.fraction = result.m_closestHitFraction;
        line.point = result.m_hitPointWorld;
        line.normal = result.m_hitNormalWorld;
    }
}
