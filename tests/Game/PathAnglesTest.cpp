// Path angles wrapped into [0, 2 pi] as the scripts receive them.

#include "Game/PathAngles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PathAngles, WrapIntoZeroToAFullTurn)
{
    struct Case {
        float angle, wrapped;
    };
    const float pi = 3.1415927f;
    const Case cases[] = {
        {7.0f, 7.0f - kPathFullTurn},       // about 0.7168
        {-0.5f, -0.5f + kPathFullTurn},     // about 5.7832
        {kPathFullTurn, kPathFullTurn},     // a full turn stays
        {pi + pi, kPathFullTurn},           // a piece along -x
        {2 * kPathFullTurn, kPathFullTurn}, // whole turns stop at a full turn from above
        {-kPathFullTurn, 0.0f},             // and at 0 from below
        {0.0f, 0.0f},
        {1.25f, 1.25f},
        {20.0f, 20.0f - 3 * kPathFullTurn},
        {-13.0f, -13.0f + 3 * kPathFullTurn},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WrapPathAngle(c.angle), c.wrapped, 2e-6f) << c.angle;
    EXPECT_NEAR(WrapPathAngle(7.0f), 0.7168f, 1e-4f);
    EXPECT_NEAR(WrapPathAngle(-0.5f), 5.7832f, 1e-4f);
}

TEST(PathAngles, NegativeZeroGivesZeroAndHugeAnglesReturnAtOnce)
{
    EXPECT_FALSE(std::signbit(WrapPathAngle(-0.0f)));
    for (float huge : {3.0e38f, -3.0e38f, 1.0e9f, -1.0e9f}) {
        const float wrapped = WrapPathAngle(huge);
        EXPECT_GE(wrapped, 0.0f) << huge;
        EXPECT_LE(wrapped, kPathFullTurn) << huge;
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(WrapPathAngle(inf)));
    EXPECT_TRUE(std::isnan(WrapPathAngle(-inf)));
    EXPECT_TRUE(std::isnan(WrapPathAngle(std::numeric_limits<float>::quiet_NaN())));
}
