/*
 * Checks the free helpers of Core/Geometry.h with table-driven cases: the clamped arc functions,
 * the ray-plane distance, the point-in-triangle test, and the starting value of the global shadow
 * matrix. Each row is traced with SCOPED_TRACE, so a failure names its case.
 */
#include "Core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
}

TEST(Geometry, ClampedArcFunctionsAcceptRoundingAndNaN)
{
    struct Case {
        float x, acos, asin;
    };
    // Inputs above 1 count as 1, and all others below -1, including minus infinity and NaN, count
    // as -1, so acos gives 0 or pi and asin gives plus or minus pi/2.
    const Case cases[] = {
        {1.0000001f, 0, kPi / 2}, {-1.5f, kPi, -kPi / 2}, {2, 0, kPi / 2}, {0.5f, kPi / 3, kPi / 6},
        {NAN, kPi, -kPi / 2}, // neither above 1 nor at least -1: counts as -1
        {-INFINITY, kPi, -kPi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(ClampedAcos(c.x), c.acos, 1e-6f);
        EXPECT_NEAR(ClampedAsin(c.x), c.asin, 1e-6f);
    }
}

TEST(Geometry, RayPlaneDistanceOnlyForPlanesFacingTheRay)
{
    struct Case {
        const char* name;
        Vector3 origin, direction;
        Vector4 plane;
        float expected;
    };
    // The distance is in units of the direction: origin z 5, direction -2 and plane z = 1 give (5
    // - 1) / 2 = 2, and scaling the plane by 4 leaves it unchanged. A plane facing away or lying
    // parallel, or a zero or NaN direction, gives -1, while a plane behind the origin gives its
    // negative distance, here -2.
    const Case cases[] = {
        {"facing", {0, 0, 5}, {0, 0, -1}, {0, 0, 1, 0}, 5},
        {"facing away", {0, 0, 5}, {0, 0, -1}, {0, 0, -1, 0}, -1},
        {"parallel", {0, 0, 5}, {1, 0, 0}, {0, 0, 1, 0}, -1},
        {"zero direction", {0, 0, 5}, {0, 0, 0}, {0, 0, 1, 0}, -1},
        {"behind the origin", {0, 0, -2}, {0, 0, -1}, {0, 0, 1, 0}, -2},
        {"in units of the direction", {0, 0, 5}, {0, 0, -2}, {0, 0, 1, -1}, 2},
        {"unnormalised plane", {0, 0, 5}, {0, 0, -1}, {0, 0, 4, -4}, 4},
        {"NaN direction", {0, 0, 5}, {0, 0, NAN}, {0, 0, 1, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(RayPlaneDistance(c.origin, c.direction, c.plane), c.expected);
    }
}

TEST(Geometry, PointInTriangleCountsCrossingsInTheDominantProjection)
{
    struct Case {
        const char* name;
        Vector3 p, a, b, c;
        bool inside;
    };
    // The triangle is tested in the plane of the two axes its normal points least along: the xz
    // rows have a y normal, so the point's y of 7 is ignored, and a NaN vertex gives outside.
    const Case cases[] = {
        {"inside, xy", {0.2f, 0.2f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"beyond the hypotenuse", {0.6f, 0.6f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"straight below the apex", {1, 0.5f, 0}, {0, 0, 0}, {2, 0, 0}, {1, 2, 0}, false},
        {"beside the apex", {1.1f, 0.5f, 0}, {0, 0, 0}, {2, 0, 0}, {1, 2, 0}, true},
        // The xy projection is ignored when the plane's normal is largely y, or x; off-plane distance is ignored.
        {"inside, xz", {0.2f, 7, 0.2f}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, true},
        {"outside, xz", {0.2f, 0, -0.2f}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, false},
        {"inside, yz", {3, 0.2f, 0.2f}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, true},
        {"outside, yz", {0, 1.2f, 0.2f}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, false},
        {"NaN vertex", {0.2f, 0.2f, 0}, {0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointInTriangle(c.p, c.a, c.b, c.c), c.inside);
    }
}

TEST(Geometry, ShadowMatrixIsZeroUntilALevelSetsIt)
{
    // Every entry of g_shadowMatrix starts at zero.
    for (const auto& row : g_shadowMatrix.m)
        for (float value : row)
            EXPECT_EQ(value, 0);
}
