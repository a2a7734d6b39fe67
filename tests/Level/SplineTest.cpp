/*
 * Builds CPSpline node rings from spline records and checks how they are measured and sampled, and
 * how the search and walking helpers answer on them. Records come either from straight pieces made
 * by Piece or from the level writer's Stadium through FromWriter. Build fills nodes, firstNode,
 * currentNode and totalLength, and links the sampled nodes into a ring through next and prev.
 * NearestPoint takes a search reach in r and a starting node by reference, and writes back a
 * signed distance and the node found. Ahead, Heading and Steps are static and walk that ring
 * forward or reversed; when not reversed, a positive step follows prev.
 */
#include "Level/Spline.h"
#include "levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace {

// Places the two control points at the thirds of the chord, so the cubic is a straight segment
// from a to b; with a = 0 and b = 30 on x they sit at 10 and 20.
SplineSegment Piece(Vector3 a, Vector3 b)
{
    return {a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b};
}

// Every record gets the same name; only the segments and the closed flag vary between tests.
SplineRecord Record(std::vector<SplineSegment> segments, bool closed)
{
    return {"c_path", closed, std::move(segments)};
}

// Copies the writer's name, closed flag and each segment's four points in order, so the stadium
// reaches Build through the same record type as the hand-made pieces.
SplineRecord FromWriter(const levelwriter::Spline& s)
{
    SplineRecord r{s.name, s.closed, {}};
    for (const auto& g : s.segments)
        r.segments.push_back({g.p0, g.c1, g.c2, g.p3});
    return r;
}

// The pointers come from the elements of s.nodes in their order, which the tests index as ring
// positions; they point into s and are used only while s lives.
std::vector<CPLine*> Ring(const CPSpline& s)
{
    std::vector<CPLine*> ring;
    for (const auto& n : s.nodes)
        ring.push_back(n.get());
    return ring;
}

} // namespace

TEST(Spline, AStraightPieceMeasuresToItsNinthTenthAndSamplesTwoNodesOpenThreeClosed)
{
    CPSpline open;
    ASSERT_TRUE(open.Build(Record({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}}, false)));
    // The piece measures 27 for a 30-unit chord, so a measured distance d lies at x = d * 30 / 27:
    // the second node, at d = 10.5, starts at x = 11.67.
    EXPECT_NEAR(open.totalLength, 27.0f, 1e-4);
    EXPECT_EQ(open.RingSize(), 2u);
    EXPECT_NEAR(open.firstNode->start.x, 0.0f, 1e-5);
    EXPECT_NEAR(open.firstNode->next->start.x, 10.5f * 30 / 27, 1e-3);
    // Even an open path's nodes close into a ring through next.
    EXPECT_EQ(open.firstNode->next->next, open.firstNode);

    CPSpline closed;
    ASSERT_TRUE(closed.Build(Record({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}}, true)));
    // Closing the path adds a third node at d = 21, x = 23.33, reached from the first through
    // prev.
    ASSERT_EQ(closed.RingSize(), 3u);
    const CPLine* third = closed.firstNode->prev;
    EXPECT_NEAR(third->start.x, 21.0f * 30 / 27, 1e-3);
    EXPECT_NEAR(third->end.x, 4.5f * 30 / 27, 1e-3); // the end wraps round to d = 4.5
    // Build leaves the current node on the first one.
    EXPECT_EQ(closed.currentNode, closed.firstNode);
}

TEST(Spline, NodeFieldsDescribeThePiece)
{
    CPSpline s;
    ASSERT_TRUE(s.Build(Record({Piece({0, 0, 0}, {0, 30, 0})}, false)));
    const CPLine& n = *s.firstNode;
    // The piece runs along +Y, whose direction is pi / 2; the node's angle is that plus pi,
    // pointing back down the piece.
    EXPECT_NEAR(n.angle, std::numbers::pi_v<float> / 2 + std::numbers::pi_v<float>, 1e-5);
    EXPECT_NEAR(n.centre.y, (n.start.y + n.end.y) / 2, 1e-5);
    // Exact equality: on a piece rising in y, the box's y bounds are the node's start and end.
    EXPECT_EQ(n.boxMin.y, n.start.y);
    EXPECT_EQ(n.boxMax.y, n.end.y);
    // a x + b y + c vanishes on the piece
    EXPECT_NEAR(n.line.x * n.end.x + n.line.y * n.end.y + n.line.z, 0.0f, 1e-4);
    EXPECT_EQ(n.TypeName(), "CPLine");
    EXPECT_EQ(s.TypeName(), "CPSpline");
}

TEST(Spline, VerticalPiecesMakeNoNode)
{
    CPSpline upOnly;
    // A piece that only rises in z has no extent in the plane: one entry is kept in nodes, but no
    // ring is linked.
    ASSERT_TRUE(upOnly.Build(Record({Piece({5, 5, 0}, {5, 5, 30})}, true)));
    EXPECT_FALSE(upOnly.HasRing());
    EXPECT_EQ(upOnly.nodes.size(), 1u);

    CPSpline acrossThenUp; // d = 0, 10.5 and 21 are across; 31.5 and 42 stand over one point
    ASSERT_TRUE(acrossThenUp.Build(Record({Piece({0, 0, 0}, {30, 0, 0}), Piece({30, 0, 0}, {30, 0, 30})}, false)));
    // Only the three samples across the plane become ring nodes.
    EXPECT_EQ(acrossThenUp.RingSize(), 3u);
}

TEST(Spline, ZeroLengthSegmentsAreSkipped)
{
    CPSpline s;
    // The leading and trailing pieces have zero length and add nothing to the measure, which stays
    // the 27 of the single straight piece.
    ASSERT_TRUE(s.Build(Record({Piece({0, 0, 0}, {0, 0, 0}), Piece({0, 0, 0}, {30, 0, 0}), Piece({30, 0, 0}, {30, 0, 0})},
                               true)));
    EXPECT_NEAR(s.totalLength, 27.0f, 1e-4);
    ASSERT_EQ(s.RingSize(), 3u);
    // No node's ends or angle may come out of a division by a zero length.
    for (CPLine* n : Ring(s)) {
        EXPECT_TRUE(std::isfinite(n->start.x) && std::isfinite(n->end.x));
        EXPECT_TRUE(std::isfinite(n->angle));
    }
}

TEST(Spline, NoSegmentsLeaveTheFirstNodeWithoutRing)
{
    CPSpline s;
    // An empty record still builds; there is then no ring to search.
    ASSERT_TRUE(s.Build(Record({}, true)));
    EXPECT_FALSE(s.HasRing());
    float r = 40;
    CPLine* node = nullptr;
    // With no ring, the search returns 0 and sets r to 0 in place of a distance.
    EXPECT_EQ(s.NearestPoint({1, 2, 0}, r, 2, node, false), 0.0f);
    EXPECT_EQ(r, 0.0f);
}

TEST(Spline, APathNeedingTooManyNodesIsRefused)
{
    CPSpline s;
    // A piece two million units long needs more nodes than Build accepts, so Build reports failure
    // and links no ring.
    EXPECT_FALSE(s.Build(Record({Piece({-1e6f, 0, 0}, {1e6f, 0, 0})}, true)));
    EXPECT_FALSE(s.HasRing());
}

TEST(Spline, SampleStadiumIs1676Point74LongWith160Nodes)
{
    CPSpline s;
    ASSERT_TRUE(s.Build(FromWriter(levelwriter::Stadium("c_path", 500, 150))));
    // 1676.74 units over 160 nodes puts the nodes about 10.48 apart.
    EXPECT_NEAR(s.totalLength, 1676.74f, 0.01f);
    EXPECT_EQ(s.RingSize(), 160u);
    // The record runs the lower straight towards +X.
    EXPECT_NEAR(s.firstNode->start.y, -150.0f, 1e-3);
    EXPECT_GT(s.firstNode->end.x, s.firstNode->start.x);
}

class SplineSearch : public ::testing::Test {
protected:
    // Each test gets a freshly built stadium, so moving currentNode in one test does not reach
    // another; a failed Build ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(stadium.Build(FromWriter(levelwriter::Stadium("c_path", 500, 150)))); }
    CPSpline stadium;
};

TEST_F(SplineSearch, NearestNodeAndNodesAlongPrev)
{
    const auto ring = Ring(stadium);
    // The search starts two nodes from the target with a reach of 40, and p lies 1 unit off the
    // target's centre.
    CPLine* target = ring[5];
    float r = 40;
    CPLine* node = ring[3];
    const Vector3 p = target->centre + Vector3{0, 1, 0};
    // With k = 0, the nearest node comes back through node and is also stored in currentNode.
    stadium.NearestPoint(p, r, 0, node, false);
    EXPECT_EQ(node, target);
    EXPECT_EQ(stadium.currentNode, target);

    // For k of 0 or below, the returned angle is the nearest node's own.
    for (int k : {-3, 0}) {
        r = 40;
        node = ring[3];
        const float angle = stadium.NearestPoint(p, r, k, node, false);
        EXPECT_EQ(angle, target->angle) << k;
    }
    r = 40;
    node = ring[3];
    // A positive k counts nodes along prev from the nearest: k = 2 returns the angle of
    // target->prev->prev, while node stays on the nearest.
    const float angle = stadium.NearestPoint(p, r, 2, node, false);
    EXPECT_EQ(node, target); // the in/out node is the nearest one
    EXPECT_EQ(angle, target->prev->prev->angle);
}

TEST_F(SplineSearch, SignedDistanceIsNegativeOnTheLeftOfASamplingPiece)
{
    // The first node runs along +X at y = -150.
    CPLine* node = stadium.firstNode;
    float r = 40;
    // r goes in as the search reach and comes out as the signed distance: 3 above the first node
    // gives -3, and 2 below gives +2.
    stadium.NearestPoint(stadium.firstNode->centre + Vector3{0, 3, 0}, r, 0, node, false);
    EXPECT_NEAR(r, -3.0f, 1e-3);
    r = 40;
    node = stadium.firstNode;
    stadium.NearestPoint(stadium.firstNode->centre + Vector3{0, -2, 0}, r, 0, node, false);
    EXPECT_NEAR(r, 2.0f, 1e-3);
}

TEST_F(SplineSearch, AFarPointReturnsTheStartNode)
{
    const auto ring = Ring(stadium);
    // Neither point has a node within the reach of 40, so node keeps the value it came in with.
    CPLine* node = ring[17];
    float r = 40;
    stadium.NearestPoint({0, 0, 0}, r, 0, node, false); // the infield's middle is 150 from every node
    EXPECT_EQ(node, ring[17]);
    r = 40;
    stadium.NearestPoint({5000, 5000, 0}, r, 0, node, false);
    EXPECT_EQ(node, ring[17]);
}

// --- the race direction --------------------------------------------------------------------------------------------

TEST_F(SplineSearch, EachNodesHeadingPointsAlongTheWalkAhead)
{
    for (bool reversed : {false, true}) {
        for (CPLine* n : Ring(stadium)) {
            // For every node and both directions, the heading's unit vector has a positive dot
            // product with the step to the next node's centre.
            const CPLine* ahead = CPSpline::Ahead(n, 1, reversed);
            const float h = CPSpline::Heading(n, reversed);
            const Vector3 motion = ahead->centre - n->centre;
            EXPECT_GT(std::cos(h) * motion.x + std::sin(h) * motion.y, 0.0f) << reversed;
        }
    }
    // Forward, the lower straight is raced towards -X.
    EXPECT_LT(CPSpline::Ahead(stadium.firstNode, 1, false)->centre.x, stadium.firstNode->centre.x);
    EXPECT_GT(CPSpline::Ahead(stadium.firstNode, 1, true)->centre.x, stadium.firstNode->centre.x);
}

TEST_F(SplineSearch, ReversedFlipsBothTheHeadingAndTheSide)
{
    for (CPLine* n : Ring(stadium)) {
        for (bool reversed : {false, true}) {
            // left is the heading turned a quarter turn counter-clockwise; forward on the first
            // node the race runs -X, so its left is -y, which is why a point 3 above that node
            // gave r = -3 in the test before.
            const float h = CPSpline::Heading(n, reversed);
            const Vector3 left{-std::sin(h), std::cos(h), 0};
            for (float offset : {3.0f, -2.0f}) {
                CPLine* node = n;
                float r = 40;
                const float angle = stadium.NearestPoint(n->centre + left * offset, r, 0, node, reversed);
                // Each point lies on n's own normal, so the search stays on n and returns the
                // heading for the direction asked.
                EXPECT_EQ(node, n);
                EXPECT_FLOAT_EQ(angle, h);
                EXPECT_NEAR(r, offset, 1e-2) << "to the left of the race is positive either way; " << reversed;
            }
        }
    }
}

TEST_F(SplineSearch, AheadVisitsTheWholeRingAndBehindUndoesIt)
{
    for (bool reversed : {false, true}) {
        std::set<CPLine*> seen;
        CPLine* n = stadium.firstNode;
        // RingSize steps come back to the start after meeting each node once; stepping 7 then -7
        // returns to the start, and 3 steps one way equal -3 steps the other.
        for (size_t i = 0; i < stadium.RingSize(); ++i) {
            seen.insert(n);
            n = CPSpline::Ahead(n, 1, reversed);
        }
        EXPECT_EQ(n, stadium.firstNode);
        EXPECT_EQ(seen.size(), stadium.RingSize());
        EXPECT_EQ(CPSpline::Ahead(CPSpline::Ahead(n, 7, reversed), -7, reversed), n);
        EXPECT_EQ(CPSpline::Ahead(n, 3, reversed), CPSpline::Ahead(n, -3, !reversed));
    }
}

TEST_F(SplineSearch, TheNodeTwoAheadLiesAheadOfACarMovingTheRaceWay)
{
    for (bool reversed : {false, true}) {
        // Every seventh node is sampled, with the car 0.5 off its centre.
        for (size_t i = 0; i < stadium.RingSize(); i += 7) {
            CPLine* n = Ring(stadium)[i];
            const float h = CPSpline::Heading(n, reversed);
            const Vector3 direction{std::cos(h), std::sin(h), 0};
            const Vector3 car = n->centre + Vector3{0, 0.5f, 0};
            CPLine* node = n;
            float r = 40;
            stadium.NearestPoint(car, r, 2, node, reversed);
            const CPLine* target = CPSpline::Ahead(node, 2, reversed);
            const Vector3 toTarget = target->centre - car;
            // Nodes lie about 10.5 apart, so two steps ahead on a straight cover about 21, more
            // than the 15 asked.
            EXPECT_GT(toTarget.x * direction.x + toTarget.y * direction.y, 15.0f) << i << " " << reversed;
        }
    }
}

namespace {

/// The plain walk that Steps answers without walking.
int Walk(CPLine* from, const CPLine* target, int limit, int direction, bool reversed)
{
    CPLine* node = from;
    // Counting starts at 1, so a walk whose start is its target finds it only after a full lap,
    // and a limit of 0 finds nothing.
    for (int n = 1; n <= limit; ++n) {
        node = CPSpline::Ahead(node, direction, reversed);
        if (node == target)
            return n;
    }
    return 0;
}

} // namespace

TEST_F(SplineSearch, StepsCountsAsTheWalkDoesEitherWayRoundTheRing)
{
    const std::vector<CPLine*> ring = Ring(stadium);
    // Limits around the ring size check the lap: with count - 1 a node cannot reach itself, with
    // count it can.
    const int count = int(ring.size());
    for (bool reversed : {false, true})
        for (int direction : {1, -1})
            for (int limit : {0, 1, 50, 100, count - 1, count, count + 5})
                for (int from = 0; from < count; from += 13)
                    for (int to = 0; to < count; to += 3)
                        ASSERT_EQ(CPSpline::Steps(ring[size_t(from)], ring[size_t(to)], limit, direction, reversed),
                                  Walk(ring[size_t(from)], ring[size_t(to)], limit, direction, reversed))
                            << from << " to " << to << " limit " << limit << " direction " << direction
                            << (reversed ? " reversed" : "");
}

TEST_F(SplineSearch, StepsNeverReachesAnotherRingAndWalksARingLinkedByHand)
{
    CPSpline other;
    ASSERT_TRUE(other.Build(FromWriter(levelwriter::Stadium("c_path", 500, 150))));
    // A node of another spline is never met, however large the limit, and neither is nullptr.
    EXPECT_EQ(CPSpline::Steps(stadium.firstNode, other.firstNode->next, 1000, 1, false), 0);
    EXPECT_EQ(CPSpline::Steps(stadium.firstNode, nullptr, 1000, 1, false), 0);

    CPLine a, b, c, lone;
    // A three-node ring linked by hand, with no Build.
    a.next = &b, b.next = &c, c.next = &a;
    a.prev = &c, b.prev = &a, c.prev = &b;
    // Not reversed, direction 1 follows prev (a to c in one step) and -1 follows next (a, b, c in
    // two); reversed, getting from a back to a takes the whole lap of 3.
    EXPECT_EQ(CPSpline::Steps(&a, &c, 10, -1, false), 2);
    EXPECT_EQ(CPSpline::Steps(&a, &c, 10, 1, false), 1);
    EXPECT_EQ(CPSpline::Steps(&a, &a, 10, 1, true), 3);
    // lone has no links into the ring, so it is never reached.
    EXPECT_EQ(CPSpline::Steps(&a, &lone, 10, 1, false), 0);
    // A node without a ring stays where it is.
    EXPECT_EQ(CPSpline::Steps(&lone, &lone, 10, 1, false), 1);
    EXPECT_EQ(CPSpline::Steps(&lone, &a, 10, 1, false), 0);
}
