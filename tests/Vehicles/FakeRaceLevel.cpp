/*
 * Builds an oval test path of linked PathNodeData pieces and serves the RaceLevel queries from its
 * public fields, installing itself with SetRaceLevel for as long as it lives. NearestPoint scans
 * every piece by distance in x-y, and Ahead walks `prev` links, or `next` ones when reversed. The
 * ray and near queries treat each object as a sphere of `hitRadius` about its position. Tests fill
 * `player`, `cars`, `objects` and `hitRadius` before querying, then read `searches`, `resets` and
 * `carQueries`.
 */
#include "FakeRaceLevel.h"

#include "Core/GameObject.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Projects p onto the piece in x-y only, ignoring z, with t clamped to [0, 1] so points past an
// end measure to that end; a zero-length piece measures to a. Example: a (0,0), b (10,0), p (15,3)
// gives t 1.5, clamped to 1, so the distance is |(5,3)| ≈ 5.83.
float DistanceToPiece(const Vector3& p, const Vector3& a, const Vector3& b)
{
    const Vector2 ab{b.x - a.x, b.y - a.y};
    const Vector2 ap{p.x - a.x, p.y - a.y};
    const float lengthSq = Vec2LengthSq(ab);
    const float t = lengthSq > 0 ? std::fmin(1.0f, std::fmax(0.0f, Vec2Dot(ap, ab) / lengthSq)) : 0.0f;
    return Vec2Length(ap - ab * t);
}

/// Whether the query's segment passes within `radius` of the object's position; fills the hit at the nearest point.
bool RayMeets(RayQuery& query, CPGameObject* object, float radius)
{
    if (!object || object == query.ignoreObject)
        return false;
    // Normalising makes `along` a distance in the same units as query.distance.
    const Vector3 direction = Vec3Normalize(query.direction);
    const Vector3 toObject = object->GetPosition() - query.origin;
    // Clamping measures an object behind the origin from the origin, and one beyond the segment
    // from its far end.
    const float along = std::clamp(Vec3Dot(toObject, direction), 0.0f, query.distance);
    if (Vec3LengthSq(toObject - direction * along) > radius * radius)
        return false;
    query.hitObject = object;
    query.hitPoint = query.origin + direction * along;
    // Shortening the query means a later call with the same query can only report a point no
    // farther along.
    query.distance = along;
    return true;
}

} // namespace

FakeRaceLevel::FakeRaceLevel(int straightNodes, int bendNodes, bool ring)
{
    const float pi = std::numbers::pi_v<float>;
    // The defaults (20, 10) give halfStraight 105. Radius 10 × 10.5 / pi ≈ 33.42 makes each half
    // circle's arc equal bendNodes node lengths.
    halfStraight = straightNodes * kNodeLength / 2;
    radius = bendNodes * kNodeLength / pi;
    std::vector<Vector3> points;
    for (int i = 0; i < straightNodes; ++i) // bottom straight, heading +X
        points.push_back({-halfStraight + i * kNodeLength, -radius, 0});
    for (int i = 0; i < bendNodes; ++i) { // right bend, up
        // The angles run from -pi/2 up to just short of pi/2. i = 0 lands on (halfStraight,
        // -radius), one node length past the last point of the bottom straight.
        const float a = -pi / 2 + pi * i / bendNodes;
        points.push_back({halfStraight + radius * std::cos(a), radius * std::sin(a), 0});
    }
    for (int i = 0; i < straightNodes; ++i) // top straight, heading -X
        points.push_back({halfStraight - i * kNodeLength, radius, 0});
    for (int i = 0; i < bendNodes; ++i) { // left bend, down
        const float a = pi / 2 + pi * i / bendNodes;
        points.push_back({-halfStraight + radius * std::cos(a), radius * std::sin(a), 0});
    }
    const size_t count = points.size();
    // An open path drops the closing piece that runs from the last point back to the first.
    const size_t pieces = ring ? count : count - 1;
    for (size_t i = 0; i < pieces; ++i) {
        auto node = std::make_unique<PathNodeData>();
        node->start = points[i];
        node->end = points[(i + 1) % count];
        // The angle is the piece's start-to-end direction turned by pi, the heading when run along
        // `prev`. For example, a bottom straight piece (atan2 0) gets pi.
        node->angle = std::atan2(node->end.y - node->start.y, node->end.x - node->start.x) + pi;
        nodes.push_back(std::move(node));
    }
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        nodes[i]->next = nodes[i + 1].get();
        nodes[i + 1]->prev = nodes[i].get();
    }
    if (ring) {
        nodes.back()->next = nodes.front().get();
        nodes.front()->prev = nodes.back().get();
    }
    // The destructor clears the global only while it still points here, so a newer level stays
    // installed.
    SetRaceLevel(this);
}

FakeRaceLevel::~FakeRaceLevel()
{
    if (GetRaceLevel() == this)
        SetRaceLevel(nullptr);
}

// searchRadius is ignored. Strict `<` keeps the earlier piece on ties. With no nodes, `node` keeps
// whatever the caller passed.
float FakeRaceLevel::NearestPoint(const Vector3& position, float searchRadius, PathNode& node) const
{
    (void)searchRadius;
    ++searches;
    float best = std::numeric_limits<float>::max();
    for (const auto& candidate : nodes) {
        const float d = DistanceToPiece(position, candidate->start, candidate->end);
        if (d < best) {
            best = d;
            node = candidate.get();
        }
    }
    return node ? node->angle : 0.0f;
}

// Stops early at an open end or a null node, so fewer than n steps may be taken; n ≤ 0 returns the
// node unchanged.
PathNode FakeRaceLevel::Ahead(PathNode node, int n, bool reversed) const
{
    for (int i = 0; i < n && node; ++i) {
        PathNode on = reversed ? node->next : node->prev;
        if (!on)
            break;
        node = on;
    }
    return node;
}

bool FakeRaceLevel::HitsCars(RayQuery& query)
{
    // The query is recorded as passed in, before any hit shortens its distance.
    carQueries.push_back(query);
    // The player is skipped here even if listed in `cars`, so it is tested once and last.
    for (RacerObject* car : cars)
        if (car != player && RayMeets(query, car, hitRadius))
            return true;
    return RayMeets(query, player, hitRadius);
}

bool FakeRaceLevel::CrossInterfaceRay(RayQuery& query)
{
    if (RayMeets(query, player, hitRadius))
        return true;
    for (CPGameObject* object : objects)
        if (RayMeets(query, object, hitRadius))
            return true;
    return false;
}

void FakeRaceLevel::CollectObjectsNear(const Vector3& centre, float radius,
                                       std::vector<CountedPtr<CPGameObject>>& out)
{
    // The cars, the player and the objects are gathered together. A null entry is skipped. The
    // test is a 3D distance within radius + hitRadius. An object already in `out`, or met twice,
    // is added once.
    std::vector<CPGameObject*> all(cars.begin(), cars.end());
    all.push_back(player);
    all.insert(all.end(), objects.begin(), objects.end());
    for (CPGameObject* object : all) {
        if (!object || Vec3Length(object->GetPosition() - centre) > radius + hitRadius)
            continue;
        if (std::none_of(out.begin(), out.end(), [&](const CountedPtr<CPGameObject>& o) { return o.Get() == object; }))
            out.push_back(object);
    }
}
