// The race path as the scripts follow it on a loaded level: nodes by place, the centre some steps from the nearest
// node, and the player's angle along the path with its cursor.

#include "RaceScriptFixture.h"

#include "Game/PathAngles.h"
#include "Level/Spline.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

// Tests run against the race path of a sample level loaded by RaceScriptTest. Nodes are found by
// walking `next` from the path's first node, as the script functions count them.
class PathScripts : public RaceScriptTest {
protected:
    CPSpline& Path() { return *m_level->pathSpline; }
    /// The node `n` places after the first along `next`.
    CPLine* Node(size_t n)
    {
        // The ring is closed, so an n past the ring size wraps round to the start again.
        CPLine* node = Path().firstNode;
        for (size_t i = 0; i < n; ++i)
            node = node->next;
        return node;
    }
    std::string Numbers(const std::string& call)
    {
        // Each value the call returns is formatted with four decimals and joined with commas, so
        // numbers compare as text. A call returning nothing gives "", and a failing script gives
        // "error".
        if (!Run("r = {" + call + "}; s = ''; for i, v in ipairs(r) do s = s .. (i > 1 and ',' or '') .. "
                 "string.format('%.4f', v) end; n = #r")
                 .empty())
            return "error";
        return Global("s");
    }
    // Uses the same %.4f format as Numbers, so both sides are rounded alike.
    static std::string Format(std::initializer_list<float> values)
    {
        std::string text;
        for (float v : values) {
            char one[32];
            std::snprintf(one, sizeof(one), "%.4f", v);
            text += (text.empty() ? "" : ",") + std::string(one);
        }
        return text;
    }
    void PutPlayerAt(const Vector3& p)
    {
        // The player is set one unit above the point and its transform is updated at once, so the
        // next search reads the new place.
        m_level->focusRacer->SetPosition({p.x, p.y, p.z + 1});
        m_level->focusRacer->UpdateTransform();
    }
};

} // namespace

TEST_F(PathScripts, LinePointsAreNodeCentresFromTheFirstNode)
{
    // Before any level is loaded the call returns no values, hence the empty string.
    ASSERT_EQ(Numbers("GetSplineLinePoint(0)"), "") << "no level, no result";
    ASSERT_TRUE(LoadSample(0));
    const size_t ring = Path().RingSize();
    ASSERT_GT(ring, 10u);
    const Vector3 first = Path().firstNode->centre, second = Node(1)->centre, third = Node(2)->centre;
    EXPECT_EQ(Numbers("GetSplineLinePoint(0)"), Format({first.x, first.y, first.z}));
    EXPECT_EQ(Numbers("GetSplineLinePoint(1)"), Format({second.x, second.y, second.z}));
    // A negative count takes no step and so gives the first node.
    EXPECT_EQ(Numbers("GetSplineLinePoint(-3)"), Numbers("GetSplineLinePoint(0)"));
    // With ring + 2 steps the walk laps once and stops on the third node, Node(2).
    EXPECT_EQ(Numbers("GetSplineLinePoint(" + std::to_string(ring + 2) + ")"), Format({third.x, third.y, third.z}))
        << "a lap comes round";
    // A count of 1e9 lands where 1e9 modulo the ring size does.
    const Vector3 far = Node(static_cast<size_t>(std::fmod(1e9, static_cast<double>(ring))))->centre;
    EXPECT_EQ(Numbers("GetSplineLinePoint(1e9)"), Format({far.x, far.y, far.z})) << "a huge count costs a lap";
}

TEST_F(PathScripts, ClosestCentreStepsAheadForNegativeAndBackForPositiveSteps)
{
    ASSERT_TRUE(LoadSample(0));
    const size_t ring = Path().RingSize();
    // A point 9 units past node k's centre towards the next: node k is the first within 20 units along `next`.
    const size_t k = 10;
    const Vector3 towards = Node(k + 1)->centre - Node(k)->centre;
    // Only x and y are normalised, so the point lies 9 units from node k in the plane.
    const Vector3 at = Node(k)->centre + towards * (9.0f / std::sqrt(towards.x * towards.x + towards.y * towards.y));
    struct Case {
        const char* steps;
        CPLine* node;
    };
    // Negative steps go ahead along `next` and positive steps back along `prev`. For 1e9 back, the
    // index is k + ring - (1e9 mod ring); the added whole ring keeps it from going below zero
    // before Node wraps it.
    const Case cases[] = {{"0", Node(k)},
                          {"-2", Node(k + 2)},
                          {"2", Node(k - 2)},
                          {"-1e9", Node(k + static_cast<size_t>(std::fmod(1e9, static_cast<double>(ring))))},
                          {"1e9", Node(k + ring - static_cast<size_t>(std::fmod(1e9, static_cast<double>(ring))))}};
    for (const Case& c : cases) {
        const std::string call = "GetClosestLineCenter(" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                                 ", 0, " + c.steps + ")";
        ASSERT_EQ(Run("x, y, h, a = " + call), "") << c.steps;
        EXPECT_NEAR(Number("x"), c.node->centre.x, 1e-3) << c.steps;
        EXPECT_NEAR(Number("y"), c.node->centre.y, 1e-3) << c.steps;
        // The third result comes back as 0.5 in every case.
        EXPECT_EQ(Number("h"), 0.5);
        // The angle returned is the found node's heading less a quarter turn, not wrapped.
        EXPECT_NEAR(Number("a"), CPSpline::Heading(c.node, false) - 1.5707964f, 1e-5) << c.steps;
    }
    // A point far from every node returns no values at all.
    ASSERT_EQ(Run("n = select('#', GetClosestLineCenter(5000, 5000, 0, 0))"), "");
    EXPECT_EQ(Global("n"), "0") << "no node near";
}

TEST_F(PathScripts, ThePlayersPathAngleFollowsTheCursorOfTheLevel)
{
    ASSERT_EQ(Run("n = select('#', GetPlayerSplineAngle())"), "");
    EXPECT_EQ(Global("n"), "0") << "no level, no result";
    for (bool reversed : {false, true}) {
        ASSERT_TRUE(LoadSample(0, reversed));
        // The heading is set by hand and comes back unchanged as the first result.
        m_level->focusHeading = 1.25f;
        // Node 5 is asked with a `true` argument, nodes 40 and 41 without one. Each search leaves
        // the level's cursor on the node under the player, in both path directions.
        for (size_t k : {5u, 40u, 41u}) {
            PutPlayerAt(Node(k)->centre);
            ASSERT_EQ(Run(k == 5 ? "h, a = GetPlayerSplineAngle(true)" : "h, a = GetPlayerSplineAngle()"), "");
            EXPECT_EQ(m_level->pathCursor, Node(k)) << "the search moves the cursor";
            EXPECT_FLOAT_EQ(Number("h"), 1.25f);
            // Unlike GetClosestLineCenter, this angle is the node's own heading for the level's
            // direction, wrapped into [0, 2 pi].
            EXPECT_NEAR(Number("a"), WrapPathAngle(CPSpline::Heading(Node(k), reversed)), 1e-6) << k;
            EXPECT_GE(Number("a"), 0.0);
            EXPECT_LE(Number("a"), 6.2831855);
        }
    }
}

TEST_F(PathScripts, ANewLevelStartsItsOwnCursor)
{
    ASSERT_TRUE(LoadSample(0));
    PutPlayerAt(Node(30)->centre);
    ASSERT_EQ(Run("GetPlayerSplineAngle()"), "");
    // The level is deleted and another loaded; without a reset the search starts on the new level's path.
    ASSERT_TRUE(LoadSample(0));
    // Loading the second level leaves its cursor empty.
    EXPECT_EQ(m_level->pathCursor, nullptr);
    PutPlayerAt(Node(12)->centre);
    ASSERT_EQ(Run("h, a = GetPlayerSplineAngle()"), "");
    // The search finds node 12 even though the last cursor was on node 30 of the deleted level.
    EXPECT_EQ(m_level->pathCursor, Node(12));
    EXPECT_NEAR(Number("a"), WrapPathAngle(CPSpline::Heading(Node(12), false)), 1e-6);
}
