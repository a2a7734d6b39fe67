/*
 * Checks that VolumeToMillibels turns a volume into a millibel attenuation truncated toward zero,
 * saturating far out of range, and that IsValidMillibels refuses results beyond its bounds.
 */
#include "Sound/VolumeCurve.h"

#include <gtest/gtest.h>

#include <limits>

TEST(VolumeCurve, AttenuationTruncatedTowardZero)
{
    const struct {
        double volume;
        int32_t millibels;
    } cases[] = {{1, 0}, {0.5, -437}, {0.25, -2214}, {0, -7000}};
    for (const auto& c : cases)
        EXPECT_EQ(VolumeToMillibels(c.volume), c.millibels) << c.volume;
}

TEST(VolumeCurve, FarOutsideTheRangeSaturatesAndIsRefused)
{
    EXPECT_EQ(VolumeToMillibels(1000), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(IsValidMillibels(VolumeToMillibels(1000)));
    EXPECT_FALSE(IsValidMillibels(VolumeToMillibels(-3))); // (1 - -3)^4 x 7000 is past -10000
    // (1 - 2.5)^4 x 7000 = 35437, so this attenuation is refused too.
    EXPECT_FALSE(IsValidMillibels(VolumeToMillibels(2.5)));
    EXPECT_TRUE(IsValidMillibels(VolumeToMillibels(1.5))); // (-0.5)^4 is positive: still an attenuation
}
