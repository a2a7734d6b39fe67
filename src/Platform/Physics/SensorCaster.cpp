#include "Platform/Physics/SensorCaster.h"

#include "Base/Lanes.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

namespace {

// How far round its lines a body's triangles are gathered: at racing speeds a car's lines leave that box after
// a dozen steps, and on a road of large triangles the box holds few more of them. A wider box changes no hit:
// each line tests only the gathered triangles that meet its own box, in the tree's order either way.
constexpr btScalar kReach = 3;

// The library's ray test against a convex shape reports a hit within a thousandth of a unit of its surface (a
// hundredth with the simplex cast); a line whose box stays this far from a body's box cannot hit that body. The
// broadphase's boxes are a step old when the sensors are cast, so the body's box is taken anew.
constexpr btScalar kRayTolerance = btScalar(0.1);

// Up to this many objects in the world, the objects near the lines are found by looking at each.
constexpr int kFewObjects = 16;

bool Overlap(const btVector3& lowA, const btVector3& highA, const btVector3& lowB, const btVector3& highB)
{
    return lowA.x() <= highB.x() && highA.x() >= lowB.x() && lowA.y() <= highB.y() && highA.y() >= lowB.y() &&
           lowA.z() <= highB.z() && highA.z() >= lowB.z();
}

bool Inside(const btVector3& low, const btVector3& high, const btVector3& outerLow, const btVector3& outerHigh)
{
    return low.x() >= outerLow.x() && low.y() >= outerLow.y() && low.z() >= outerLow.z() &&
           high.x() <= outerHigh.x() && high.y() <= outerHigh.y() && high.z() <= outerHigh.z();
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
            t.unitNormalAgain = t.normal;
            if (t.normal.length2() > 0) {
                t.unitNormal.normalize();
                t.unitNormalAgain = t.unitNormal.normalized();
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

namespace {

// Four lines' coordinates, one line a lane, so that a lane's numbers are the one-line test's.
constexpr size_t kLanes = 4;

struct LaneVector {
    Lanes x, y, z;
};

LaneVector Minus(const btVector3& a, const LaneVector& b)
{
    return {Splat(a.x()) - b.x, Splat(a.y()) - b.y, Splat(a.z()) - b.z};
}

/// (a x b) . n, as btVector3's cross and dot would work it out.
Lanes CrossDot(const LaneVector& a, const LaneVector& b, const btVector3& n)
{
    return (a.y * b.z - a.z * b.y) * Splat(n.x()) + (a.z * b.x - a.x * b.z) * Splat(n.y()) +
           (a.x * b.y - a.y * b.x) * Splat(n.z());
}

} // namespace

void SensorCaster::CastOnLevel(std::span<Line> lines, size_t first) const
{
    const size_t count = std::min(kLanes, lines.size() - first);
    // A group of fewer than four lines fills its idle lanes with its last line, whose answers are not kept.
    const Line* lane[kLanes];
    for (size_t n = 0; n < kLanes; ++n)
        lane[n] = &lines[first + std::min(n, count - 1)];
    auto gather = [&lane](const btVector3 Line::*end) {
        const btVector3 &a = lane[0]->*end, &b = lane[1]->*end, &c = lane[2]->*end, &d = lane[3]->*end;
        return LaneVector{Lanes{a.x(), b.x(), c.x(), d.x()}, Lanes{a.y(), b.y(), c.y(), d.y()},
                          Lanes{a.z(), b.z(), c.z(), d.z()}};
    };
    const LaneVector from = gather(&Line::from), to = gather(&Line::to);
    // The line's box as setMin and setMax make it from its two ends.
    const LaneVector low{to.x < from.x ? to.x : from.x, to.y < from.y ? to.y : from.y,
                         to.z < from.z ? to.z : from.z};
    const LaneVector high{from.x < to.x ? to.x : from.x, from.y < to.y ? to.y : from.y,
                          from.z < to.z ? to.z : from.z};
    const LaneMask live = LaneMask{0, 1, 2, 3} < static_cast<int32_t>(count);
    // The closest hit so far of each lane, as the closest-hit callback keeps it (it starts at the line's end).
    Lanes fraction = Splat(btScalar(1));
    LaneMask hit{}, hitTriangle{}, hitFromBehind{};
    const Lanes zero = Splat(btScalar(0)), one = Splat(btScalar(1));
    for (size_t index = 0; index < m_triangles.size(); ++index) {
        const Triangle& t = m_triangles[index];
        // The level triangles whose boxes meet the line's box, as the tree's own walk would hand them over.
        LaneMask test = live & (Splat(t.low.x()) <= high.x) & (Splat(t.high.x()) >= low.x) &
                        (Splat(t.low.y()) <= high.y) & (Splat(t.high.y()) >= low.y) &
                        (Splat(t.low.z()) <= high.z) & (Splat(t.high.z()) >= low.z);
        if (!AnyLane(test))
            continue;
        Lanes distA = Splat(t.normal.x()) * from.x + Splat(t.normal.y()) * from.y + Splat(t.normal.z()) * from.z;
        distA -= Splat(t.planeDistance);
        Lanes distB = Splat(t.normal.x()) * to.x + Splat(t.normal.y()) * to.y + Splat(t.normal.z()) * to.z;
        distB -= Splat(t.planeDistance);
        // Both ends on one side of the plane; a NaN goes on and fails the nearer-hit test.
        test &= ~(distA * distB >= zero);
        const Lanes along = distA / (distA - distB);
        test &= along < fraction;
        if (!AnyLane(test))
            continue;
        const Lanes keep = one - along;
        const LaneVector point{keep * from.x + along * to.x, keep * from.y + along * to.y,
                               keep * from.z + along * to.z};
        const LaneVector v0p = Minus(t.corners[0], point);
        const LaneVector v1p = Minus(t.corners[1], point);
        const LaneVector v2p = Minus(t.corners[2], point);
        const Lanes tolerance = Splat(t.edgeTolerance);
        test &= CrossDot(v0p, v1p, t.normal) >= tolerance;
        test &= CrossDot(v1p, v2p, t.normal) >= tolerance;
        test &= CrossDot(v2p, v0p, t.normal) >= tolerance;
        if (!AnyLane(test))
            continue;
        // The callback's flags are its defaults: back faces count, with the normal turned toward the line.
        hitFromBehind = test ? LaneMask(distA <= zero) : hitFromBehind;
        hitTriangle = test ? Splat(static_cast<int32_t>(index)) : hitTriangle;
        fraction = test ? along : fraction;
        hit |= test;
    }
    for (size_t lane = 0; lane < count; ++lane) {
        Line& line = lines[first + lane];
        line.hit = hit[lane] != 0;
        line.fraction = line.hit ? fraction[lane] : btScalar(1);
        if (line.hit) {
            // The normal turned toward the line's start (a negated vector normalises to the negated result).
            const Triangle& t = m_triangles[static_cast<size_t>(hitTriangle[lane])];
            const bool behind = hitFromBehind[lane] != 0;
            line.normal = behind ? -t.unitNormal : t.unitNormal;
            line.unitNormal = behind ? -t.unitNormalAgain : t.unitNormalAgain;
            line.point.setInterpolate3(line.from, line.to, line.fraction);
        }
    }
}

void SensorCaster::GatherObjects(btCollisionWorld& world, btDbvtBroadphase& broadphase,
                                 const btCollisionObject* level, const btCollisionObject* self, const btVector3& low,
                                 const btVector3& high)
{
    // The broadphase walks its trees for the leaves whose boxes meet the box; a world of a few cars is looked
    // over faster one object at a time, with the same test on the same leaf boxes. That gives the same objects,
    // not their order: when more than one is near, the walk is asked for it.
    m_objects.clear();
    btCollisionObject* found = nullptr;
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    int count = objects.size() <= kFewObjects ? 0 : 2;
    for (int n = 0; n < objects.size() && count < 2; ++n) {
        btCollisionObject* object = objects[n];
        const auto* proxy = static_cast<const btDbvtProxy*>(object->getBroadphaseHandle());
        if (object == self || object == level || !proxy || !proxy->leaf)
            continue;
        const btDbvtVolume& box = proxy->leaf->volume;
        if (Overlap(box.Mins(), box.Maxs(), low, high)) {
            found = object;
            ++count;
        }
    }
    if (count == 1)
        m_objects.push_back({found, {}, {}});
    if (count < 2)
        return;

    struct Near : btBroadphaseAabbCallback {
        std::vector<NearObject>* out = nullptr;
        const btCollisionObject* skip[2] = {};
        bool process(const btBroadphaseProxy* proxy) override
        {
            auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (object != skip[0] && object != skip[1])
                out->push_back({object, {}, {}});
            return true;
        }
    } nearby;
    nearby.out = &m_objects;
    nearby.skip[0] = self;
    nearby.skip[1] = level;
    broadphase.aabbTest(low, high, nearby);
}

void SensorCaster::Cast(btCollisionWorld& world, btDbvtBroadphase& broadphase, btCollisionObject* level,
                        uint32_t levelVersion, const btCollisionObject* self, std::span<Line> lines)
{
    if (lines.empty())
        return;
    // The box of all the lines, as setMin and setMax would widen it end by end (a NaN met first stays), worked
    // on plain numbers, which the compiler keeps out of memory and branches.
    btScalar lowX = lines[0].from.x(), lowY = lines[0].from.y(), lowZ = lines[0].from.z();
    btScalar highX = lowX, highY = lowY, highZ = lowZ;
    auto widen = [&](const btVector3& p) {
        lowX = p.x() < lowX ? p.x() : lowX;
        lowY = p.y() < lowY ? p.y() : lowY;
        lowZ = p.z() < lowZ ? p.z() : lowZ;
        highX = highX < p.x() ? p.x() : highX;
        highY = highY < p.y() ? p.y() : highY;
        highZ = highZ < p.z() ? p.z() : highZ;
    };
    for (const Line& line : lines) {
        widen(line.from);
        widen(line.to);
    }
    const btVector3 low(lowX, lowY, lowZ), high(highX, highY, highZ);

    if (!level)
        m_triangles.clear();
    else if (levelVersion != m_levelVersion || !Inside(low, high, m_gatheredLow, m_gatheredHigh))
        GatherTriangles(level, low - btVector3(kReach, kReach, kReach), high + btVector3(kReach, kReach, kReach));
    m_levelVersion = levelVersion;

    GatherObjects(world, broadphase, level, self, low, high);

    const bool castOnLevel =
        level && btCollisionWorld::ClosestRayResultCallback(lines[0].from, lines[0].to)
                     .needsCollision(level->getBroadphaseHandle());
    if (castOnLevel) {
        for (size_t first = 0; first < lines.size(); first += kLanes)
            CastOnLevel(lines, first);
    } else {
        for (Line& line : lines) {
            line.hit = false;
            line.fraction = 1;
        }
    }
    if (m_objects.empty())
        return;

    const btVector3 tolerance(kRayTolerance, kRayTolerance, kRayTolerance);
    for (NearObject& near : m_objects) {
        const btCollisionShape* shape = near.object->getCollisionShape();
        if (shape->isConcave()) { // a mesh's edge tolerance grows with its triangles: never passed over
            near.low.setValue(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
            near.high.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
            continue;
        }
        shape->getAabb(near.object->getWorldTransform(), near.low, near.high);
        near.low -= tolerance;
        near.high += tolerance;
    }
    for (Line& line : lines) {
        btVector3 lineLow = line.from, lineHigh = line.from;
        lineLow.setMin(line.to);
        lineHigh.setMax(line.to);
        auto meets = [&](const NearObject& near) { return Overlap(near.low, near.high, lineLow, lineHigh); };
        if (std::none_of(m_objects.begin(), m_objects.end(), meets))
            continue;
        btCollisionWorld::ClosestRayResultCallback result(line.from, line.to);
        if (line.hit) {
            result.m_closestHitFraction = line.fraction;
            result.m_collisionObject = level;
            result.m_hitNormalWorld = line.normal;
            result.m_hitPointWorld = line.point;
        }
        const btTransform from(btMatrix3x3::getIdentity(), line.from), to(btMatrix3x3::getIdentity(), line.to);
        for (const NearObject& near : m_objects) {
            // As the world's test: a line that starts on a surface stops looking.
            if (result.m_closestHitFraction == 0)
                break;
            btCollisionObject* object = near.object;
            if (meets(near) && result.needsCollision(object->getBroadphaseHandle()))
                btCollisionWorld::rayTestSingle(from, to, object, object->getCollisionShape(),
                                                object->getWorldTransform(), result);
        }
        line.hit = result.hasHit();
        line.fraction = result.m_closestHitFraction;
        line.point = result.m_hitPointWorld;
        line.normal = result.m_hitNormalWorld;
        if (line.hit && result.m_collisionObject != level)
            line.unitNormal = line.normal.normalized();
    }
}
