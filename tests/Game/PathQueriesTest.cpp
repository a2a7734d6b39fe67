// The race path as the scripts query it: nodes by place and the centre some steps from the nearest node.

#include "Game/PathQueries.h"

#include "Level/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

SplineSegment Piece(Vector3 a, Vector3 b) { return {a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b}; }

/// A closed square of side 210, run counter-clockwise in sampling order.
class PathQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        SplineRecord record{"c_path", true,
                            {Piece({0, 0, 0}, {210, 0, 0}), Piece({210, 0, 0}, {210, 210, 0}),
                             Piece({210, 210, 0}, {0, 210, 0}), Piece({0, 210, 0}, {0, 0, 0})}};
        ASSERT_TRUE(path.Build(record));
        ASSERT_GT(path.RingSize(), 8u);
    }
    CPLine* Node(size_t i) { return path.nodes[i % path.nodes.size()].get(); }
    CPSpline path;
};

bool SameXY(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y; }

} // namespace

TEST_F(PathQueries, LinePointsWalkFromTheFirstNodeAlongNext)
{
    EXPECT_EQ(SplineLinePoint(path, 0), path.firstNode);
    EXPECT_EQ(SplineLinePoint(path, 1), path.firstNode->next);
    EXPECT_EQ(SplineLinePoint(path, 2.9), path.firstNode->next->next) << "truncated";
    EXPECT_EQ(SplineLinePoint(path, -5), path.firstNode) << "no step for n <= 0";
    const size_t ring = path.RingSize();
    EXPECT_EQ(SplineLinePoint(path, static_cast<double>(ring)), path.firstNode) << "a lap comes back";
    EXPECT_EQ(SplineLinePoint(path, 1e9), SplineLinePoint(path, std::fmod(1e9, static_cast<double>(ring))));
    EXPECT_EQ(SplineLinePoint(path, std::numeric_limits<double>::quiet_NaN()), path.firstNode);
    EXPECT_EQ(SplineLinePoint(path, std::numeric_limits<double>::infinity()), path.firstNode);
    CPSpline empty;
    EXPECT_EQ(SplineLinePoint(empty, 3), empty.firstNode) << "no ring, no step";
}

TEST_F(PathQueries, ClosestCentreStepsForwardForNegativeAndBackForPositiveSteps)
{
    // 19 units beside a node of the first side: its neighbours, 10.5 units along, lie beyond 20.
    const CPLine* near = Node(5);
    const Vector3 at = near->centre + Vector3{0, 19, 0};
    const auto same = FindClosestLineCenter(path, at.x, at.y, 0, false);
    ASSERT_TRUE(same);
    EXPECT_TRUE(SameXY(same->centre, near->centre));

    const auto ahead = FindClosestLineCenter(path, at.x, at.y, -2, false);
    ASSERT_TRUE(ahead);
    EXPECT_TRUE(SameXY(ahead->centre, near->next->next->centre)) << "two nodes further in sampling order";
    const auto back = FindClosestLineCenter(path, at.x, at.y, 2, false);
    ASSERT_TRUE(back);
    EXPECT_TRUE(SameXY(back->centre, near->prev->prev->centre));

    const double ring = static_cast<double>(path.RingSize());
    const auto far = FindClosestLineCenter(path, at.x, at.y, 1e9, false);
    const auto lapped = FindClosestLineCenter(path, at.x, at.y, std::fmod(1e9, ring), false);
    ASSERT_TRUE(far && lapped);
    EXPECT_TRUE(SameXY(far->centre, lapped->centre)) << "steps go modulo the ring";
    const auto farBack = FindClosestLineCenter(path, at.x, at.y, -1e9, false);
    ASSERT_TRUE(farBack);
}

TEST_F(PathQueries, TheAngleIsTheRaceHeadingLessAQuarterTurn)
{
    // Sampling runs +x along the first side; a race runs along `prev`, so its heading there is pi.
    const CPLine* near = Node(3);
    const Vector3 at = near->centre + Vector3{0, 19, 0};
    const auto found = FindClosestLineCenter(path, at.x, at.y, 0, false);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->angle, CPSpline::Heading(near, false) - 1.5707964f, 1e-5f);
    const auto reversed = FindClosestLineCenter(path, at.x, at.y, 0, true);
    ASSERT_TRUE(reversed);
    EXPECT_NEAR(reversed->angle, CPSpline::Heading(near, true) - 1.5707964f, 1e-5f);
    EXPECT_EQ(path.currentNode, near) << "the spline remembers the node, as after every search";
}

TEST_F(PathQueries, NothingNearOrOnlyTheFirstNodeNearGivesNothing)
{
    EXPECT_FALSE(FindClosestLineCenter(path, 1000, 1000, 0, false));
    const Vector3 first = path.firstNode->centre;
    // The first node is never tested; its neighbours lie 10.5 units away, inside 20, so search a point beyond them.
    const auto nearFirst = FindClosestLineCenter(path, first.x, first.y, 0, false);
    ASSERT_TRUE(nearFirst);
    EXPECT_NE(nearFirst->centre.x, first.x);
    CPSpline empty;
    EXPECT_FALSE(FindClosestLineCenter(empty, 0, 0, 0, false));
}
