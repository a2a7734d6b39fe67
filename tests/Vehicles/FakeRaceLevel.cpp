#include "FakeRaceLevel.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

float DistanceToPiece(const Vector3& p, const Vector3& a, const Vector3& b)
{
    const Vector2 ab{b.x - a.x, b.y - a.y};
    const Vector2 ap{p.x - a.x, p.y - a.y};
    const float lengthSq = Vec2LengthSq(ab);
    const float t = lengthSq > 0 ? std::fmin(1.0f, std::fmax(0.0f, Vec2Dot(ap, ab) / lengthSq)) : 0.0f;
    return Vec2Length(ap - ab * t);
}

} // namespace

FakeRaceLevel::FakeRaceLevel(int straightNodes, int bendNodes, bool ring)
{
    const float pi = std::numbers::pi_v<float>;
    halfStraight = straightNodes * kNodeLength / 2;
    radius = bendNodes * kNodeLength / pi;
    std::vector<Vector3> points;
    for (int i = 0; i < straightNodes; ++i) // bottom straight, heading +X
        points.push_back({-halfStraight + i * kNodeLength, -radius, 0});
    for (int i = 0; i < bendNodes; ++i) { // right bend, up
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
    const size_t pieces = ring ? count : count - 1;
    for (size_t i = 0; i < pieces; ++i) {
        auto node = std::make_unique<PathNodeData>();
        node->start = points[i];
        node->end = points[(i + 1) % count];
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
    SetRaceLevel(this);
}

FakeRaceLevel::~FakeRaceLevel()
{
    if (GetRaceLevel() == this)
        SetRaceLevel(nullptr);
}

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
