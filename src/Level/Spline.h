#pragma once
// Paths through a level: chains of cubic Bezier segments sampled into a ring of short straight pieces (nodes), and the
// search for the node nearest a point that the race rules, the computer cars and recovery run every frame.
// A race runs along `prev`; a reversed race along `next`. Callers walk the ring with Ahead and read headings with
// Heading, so that the direction is decided in one place.

#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Core/SineCosine.h"
#include "Vehicles/RaceLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SplineSegment {
    Vector3 p0, c1, c2, p3;
    float length = 0; ///< straight distance from p0 to the point at the last step of a 0.1 walk (t = 0.9)

    Vector3 PointAt(float t) const;
    /// The point at parameter d / length; p0 for a segment of no length.
    Vector3 PointAtDistance(float d) const;
    /// Sets `length` from the control points.
    void Measure();
};

/// The vehicles hold path nodes by the opaque handle of their race level.
struct PathNodeData {};

class CPSpline;

/// One node of a path: a straight piece between two curve points.
class CPLine : public PathNodeData {
public:
    virtual ~CPLine() = default;
    virtual std::string TypeName() const { return "CPLine"; }

    uint8_t flag = 0;
    Vector3 start, end;
    Vector3 boxMin, boxMax; ///< x and y only
    Vector3 centre;         ///< x, y: midpoint; z: ground height once computed
    float angle = 0;        ///< atan2 of (end - start) plus pi: the heading of a race run along `prev`
    Vector3 line;           ///< (a, b, c) with a x + b y + c = 0 on the piece
    CPLine* prev = nullptr;
    CPLine* next = nullptr;
    /// The spline whose Build linked this node into its ring, and the node's place along `next` there; null and
    /// -1 for a node linked by hand, which Steps walks.
    const CPSpline* ring = nullptr;
    int32_t ringPlace = -1;
    /// Of this node's heading (a race asks for one direction only).
    mutable KeptSineCosine heading;
};

/// A spline record as a level file holds it.
struct SplineRecord {
    std::string name;
    bool closed = false;
    std::vector<SplineSegment> segments; ///< lengths not yet measured
};

class CPSpline : public CPGameObject {
public:
    static constexpr float kNodeLength = 10.5f;
    static constexpr size_t kMaxNodes = 100000;

    CPSpline();
    ~CPSpline() override;

    int32_t ObjectSize() const override { return sizeof(CPSpline); }
    std::string TypeName() const override { return "CPSpline"; }
    void Activate(int32_t) override {}
    void Deactivate() override {}

    /// Measures the segments and samples the nodes. False (logged) when the path would need more than kMaxNodes
    /// nodes; the spline is then left without nodes beyond the first.
    bool Build(const SplineRecord& record);

    /// Sets each node's centre, start and end heights from `groundHeight(x, y)`.
    template <class F>
    void ComputeHeights(F groundHeight)
    {
        for (auto& node : nodes) {
            node->centre.z = groundHeight(node->centre.x, node->centre.y);
            node->start.z = groundHeight(node->start.x, node->start.y);
            node->end.z = groundHeight(node->end.x, node->end.y);
        }
    }

    /// The node nearest `position` near `node` (in/out; the first node when null), searched within the band
    /// `distance` (in: the band's half width; out: the signed distance from the result's line, negative on the left
    /// of a piece's sampling direction, so on the right of the race direction; `reversed` flips it with the race).
    /// The result moves `ahead` nodes in the race direction when positive. Returns the result's heading in the race
    /// direction; 0 with `distance` 0 on a spline without a ring.
    float NearestPoint(const Vector3& position, float& distance, int ahead, CPLine*& node, bool reversed = false);

    /// The node n steps on in the race direction (behind for n < 0); the node itself when it has no ring.
    static CPLine* Ahead(CPLine* node, int n, bool reversed);
    /// The first n in 1..limit for which Ahead(from, n * direction, reversed) is `target` (direction 1 or -1), 0
    /// when there is none; counted from the nodes' places in a built ring without walking it.
    static int Steps(CPLine* from, const CPLine* target, int limit, int direction, bool reversed);
    /// The direction (radians) of travel over a node in the race direction.
    static float Heading(const CPLine* node, bool reversed);

    bool HasRing() const { return firstNode && firstNode->next; }
    size_t RingSize() const; ///< nodes in the ring (0 without one)

    std::vector<std::unique_ptr<SplineSegment>> segments;
    bool closed = false;
    float totalLength = 0;
    std::string splineName;
    CPLine* currentNode = nullptr;
    std::vector<std::unique_ptr<CPLine>> nodes; ///< the first node, then the ring in sampling order
    CPLine* firstNode = nullptr;

private:
    bool PointAtDistance(float d, Vector3& point) const;
};
