#include "Platform/Physics/SensorCaster.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>


namespace {

// How far round its lines a body's triangles are gathered: at racing speeds a car's lines leave that box after
// a dozen steps, and on a road of large triangles the box holds few more of them. A wider box changes no hit:
// each line tests only the gathered triangles that meet its own box, in the tree's order either way.
constexpr btScalar kReach = 3;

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
            const btVector3 v10 = corners[1] - corners[0];
            const btVector3 v20 = corners[2] - corners[0];
            t.normal = v10.cross(v20);
            t.planeDistance = corners[0].dot(t.normal);
            t.edgeTolerance = t.normal.length2();
            t.edgeTolerance *= btScalar(-0.0001);
            t.unitNormal = t.normal;
            // A triangle without area is never hit (both ends of every line lie on its "plane").
            if (t.normal.length2() > 0)
                t.unitNormal.normalize();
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

void SensorCaster::TestTriangle(const Triangle& t, const btVector3& from, const btVector3& to, btScalar& fraction,
                                btCollisionWorld::RayResultCallback& result, const btCollisionObject* level)
{
    btScalar distA = t.normal.dot(from);
    distA -= t.planeDistance;
    btScalar distB = t.normal.dot(to);
    distB -= t.planeDistance;
    if (distA * distB >= btScalar(0.0))
        return; // both ends on one side
    const unsigned flags = result.m_flags;
    if ((flags & btTriangleRaycastCallback::kF_FilterBackfaces) && distA <= btScalar(0.0))
        return;
    const btScalar along = distA / (distA - distB);
    if (!(along < fraction))
        return;
    btVector3 point;
    point.setInterpolate3(from, to, along);
    const btVector3 v0p = t.corners[0] - point;
    const btVector3 v1p = t.corners[1] - point;
    // Written as the library's tests are, so that a NaN fails them as it does there.
    if (!(btScalar(v0p.cross(v1p).dot(t.normal)) >= t.edgeTolerance))
        return;
    const btVector3 v2p = t.corners[2] - point;
    if (!(btScalar(v1p.cross(v2p).dot(t.normal)) >= t.edgeTolerance))
        return;
    if (!(btScalar(v2p.cross(v0p).dot(t.normal)) >= t.edgeTolerance))
        return;
    // A line that comes from behind the face gets the normal turned toward it, unless the result asks otherwise.
    const bool flip = !(flags & btTriangleRaycastCallback::kF_KeepUnflippedNormal) && distA <= btScalar(0.0);
    btCollisionWorld::LocalShapeInfo shape;
    shape.m_shapePart = t.part;
    shape.m_triangleIndex = t.index;
    btCollisionWorld::LocalRayResult hit(level, &shape, flip ? -t.unitNormal : t.unitNormal, along);
    fraction = result.addSingleResult(hit, true);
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
            btScalar fraction = result.m_closestHitFraction;
            for (const Triangle& t : m_triangles)
                if (Overlap(t.low, t.high, lineLow, lineHigh))
                    TestTriangle(t, line.from, line.to, fraction, result, level);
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
