#include "Level/Spline.h"

#include "Base/Log.h"

#include <algorithm>
#include <cmath>

namespace {

/// The last parameter of a walk t = 0.1, 0.2, ... while t <= 1 in single precision: 0.1 added ten times is just
/// above 1, so the walk ends at 0.9 and a segment's length stops short of its end point.
float LastWalkParameter()
{
    float last = 0, t = 0.1f;
    while (t <= 1.0f) {
        last = t;
        t += 0.1f;
    }
    return last;
}

float DistanceSqXY(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

/// Whether a piece stands (nearly) upright: points over one spot differ only by rounding in the curve's sums, and
/// such noise must not become a node with a random heading.
bool IsUpright(const Vector3& a, const Vector3& b)
{
    const float scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
    const float tolerance = 1e-4f + 4e-6f * scale;
    return DistanceSqXY(a, b) <= tolerance * tolerance;
}

} // namespace

Vector3 SplineSegment::PointAt(float t) const
{
    const float u = 1 - t;
    return p0 * (u * u * u) + c1 * (3 * t * u * u) + c2 * (3 * t * t * u) + p3 * (t * t * t);
}

Vector3 SplineSegment::PointAtDistance(float d) const { return length > 0 ? PointAt(d / length) : p0; }

void SplineSegment::Measure()
{
    static const float last = LastWalkParameter();
    length = Vec3Length(PointAt(last) - p0);
}

CPSpline::CPSpline() : CPGameObject("CPSpline")
{
    nodes.push_back(std::make_unique<CPLine>());
    firstNode = currentNode = nodes.front().get();
}

CPSpline::~CPSpline() = default;

bool CPSpline::PointAtDistance(float d, Vector3& point) const
{
    if (!closed && d > totalLength)
        return false;
    if (d > totalLength) {
        d = std::fmod(d, totalLength); // exact, as repeated subtraction is
        if (d == 0)
            d = totalLength;
    }
    const SplineSegment* last = nullptr;
    for (const auto& segment : segments) {
        if (!(segment->length > 0))
            continue; // a segment of no length holds no point and would divide by zero
        if (d <= segment->length) {
            point = segment->PointAtDistance(d);
            return true;
        }
        d -= segment->length;
        last = segment.get();
    }
    // Rounding can leave d a little past the last segment: its end stands.
    if (last)
        point = last->PointAtDistance(last->length);
    return last != nullptr;
}

bool CPSpline::Build(const SplineRecord& record)
{
    splineName = record.name;
    closed = record.closed;
    segments.clear();
    nodes.resize(1);
    *nodes.front() = CPLine();
    firstNode = currentNode = nodes.front().get();
    totalLength = 0;
    for (const SplineSegment& s : record.segments) {
        auto segment = std::make_unique<SplineSegment>(s);
        segment->Measure();
        totalLength += segment->length;
        segments.push_back(std::move(segment));
    }
    if (!(totalLength > 0))
        return true;
    if (!std::isfinite(totalLength) || totalLength / kNodeLength > float(kMaxNodes)) {
        LogError("CPSpline: \"%s\" is %g long: more than %zu nodes", splineName.c_str(), double(totalLength),
                 kMaxNodes);
        return false;
    }

    CPLine* current = nullptr;
    Vector3 start, end;
    for (size_t i = 0;; ++i) {
        const float d = float(i) * kNodeLength;
        if (!(d < totalLength))
            break;
        PointAtDistance(d, start);
        end = start;
        PointAtDistance(d + kNodeLength, end);
        if (IsUpright(start, end))
            continue; // a vertical piece has no direction
        if (!current) {
            current = firstNode;
        } else {
            nodes.push_back(std::make_unique<CPLine>());
            CPLine* node = nodes.back().get();
            current->next = node;
            node->prev = current;
            current = node;
        }
        CPLine& n = *current;
        n.start = start;
        n.end = end;
        const float dx = end.x - start.x, dy = end.y - start.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        const float nx = dx / len, ny = dy / len;
        n.line = {ny, -nx, nx * start.y - ny * start.x};
        n.angle = std::atan2(dy, dx) + kPi;
        n.boxMin = {std::min(start.x, end.x), std::min(start.y, end.y), 0};
        n.boxMax = {std::max(start.x, end.x), std::max(start.y, end.y), 0};
        n.centre = {(start.x + end.x) / 2, (start.y + end.y) / 2, 0};
    }
    if (current) {
        current->next = firstNode;
        firstNode->prev = current;
        // The nodes stand in the ring's order along `next`, the first one first.
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->ring = this;
            nodes[i]->ringPlace = int32_t(i);
        }
    }
    return true;
}

size_t CPSpline::RingSize() const { return HasRing() ? nodes.size() : 0; }

CPLine* CPSpline::Ahead(CPLine* node, int n, bool reversed)
{
    if (!node || !node->next)
        return node;
    const bool forward = n >= 0;
    for (int i = 0; i < std::abs(n); ++i)
        node = (forward != reversed) ? node->prev : node->next;
    return node;
}

int CPSpline::Steps(CPLine* from, const CPLine* target, int limit, int direction, bool reversed)
{
    if (from && from->ring && from->next) {
        // A built ring holds only its own nodes: a walk from it never meets another.
        if (target != from && (!target || target->ring != from->ring))
            return 0;
        const int64_t count = int64_t(from->ring->nodes.size());
        const bool alongNext = (direction >= 0) == reversed;
        int64_t n = alongNext ? target->ringPlace - from->ringPlace : from->ringPlace - target->ringPlace;
        n = ((n % count) + count) % count;
        if (n == 0)
            n = count;
        return n <= limit ? int(n) : 0;
    }
    CPLine* node = from;
    for (int n = 1; n <= limit; ++n) {
        node = Ahead(node, direction, reversed);
        if (node == target)
            return n;
    }
    return 0;
}

float CPSpline::Heading(const CPLine* node, bool reversed)
{
    if (!reversed)
        return node->angle;
    return node->angle >= kPi ? node->angle - kPi : node->angle + kPi;
}

float CPSpline::NearestPoint(const Vector3& p, float& distance, int ahead, CPLine*& node, bool reversed)
{
    CPLine* n0 = node ? node : firstNode;
    if (!n0 || !n0->next) {
        distance = 0;
        return 0;
    }
    const float r = distance;
    auto inBox = [&](const Vector3& q) { return std::fabs(p.x - q.x) <= r && std::fabs(p.y - q.y) <= r; };
    enum class Walker { Searching, Inside, Gone };

    CPLine* best = n0;
    float bestSq = 100 * r;
    Walker back = inBox(n0->start) ? Walker::Inside : Walker::Searching;
    Walker forth = inBox(n0->end) ? Walker::Inside : Walker::Searching;
    if (back == Walker::Inside || forth == Walker::Inside)
        bestSq = std::min(bestSq, DistanceSqXY(p, n0->centre));

    auto visit = [&](CPLine* n, Walker& state) {
        if (state == Walker::Searching && (inBox(n->start) || inBox(n->end)))
            state = Walker::Inside;
        if (state != Walker::Inside)
            return;
        if (inBox(n->end) || inBox(n->start)) {
            const float sq = DistanceSqXY(p, n->centre);
            if (sq < bestSq) {
                bestSq = sq;
                best = n;
            }
        } else {
            state = Walker::Gone;
        }
    };
    CPLine* b = n0;
    CPLine* f = n0;
    // A point far from the path walks the whole ring until the walkers meet; the cap only guards a broken ring.
    for (size_t pass = 0, cap = nodes.size() + 1; pass < cap; ++pass) {
        b = b->prev;
        visit(b, back);
        f = f->next;
        visit(f, forth);
        if ((back == Walker::Gone && forth == Walker::Gone) || b == f)
            break;
    }
    node = currentNode = best;
    CPLine* result = ahead > 0 ? Ahead(best, ahead, reversed) : best;
    const Vector3& s = result->start;
    const Vector3& e = result->end;
    const float len = std::sqrt(DistanceSqXY(e, s));
    distance = len > 0 ? ((e.y - s.y) * p.x - (e.x - s.x) * p.y - (e.y * s.x - e.x * s.y)) / len : 0;
    // A reversed race drives the piece the other way: its left is the other side, as its heading is turned.
    if (reversed)
        distance = -distance;
    return Heading(result, reversed);
}
