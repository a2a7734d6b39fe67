/*
 * Checks the text-to-number conversions. Each one reads the longest valid prefix, gives zero when
 * there is none, and clamps out-of-range results instead of wrapping. The float-to-int and add
 * helpers saturate in the same way.
 */
#include "Core/TextNumbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

TEST(TextNumbers, LongestValidPrefixSaturating)
{
    struct IntCase {
        const char* text;
        int32_t value;
    };
    // Leading blanks and a '+' sign are skipped, and parsing stops at the first non-digit, so
    // "1e3" gives 1 and "0x10" reads only its 0.
    for (const IntCase& c : std::initializer_list<IntCase>{{"3", 3},
                                                           {" -17x", -17},
                                                           {"+4", 4},
                                                           {"1e3", 1},
                                                           {"", 0},
                                                           {"abc", 0},
                                                           {"0x10", 0},
                                                           {"99999999999", INT_MAX},
                                                           {"-99999999999999999999", INT_MIN},
                                                           {"2147483647", INT_MAX},
                                                           {"-2147483648", INT_MIN}})
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;

    struct FloatCase {
        const char* text;
        float value;
    };
    // Exponents are read, but a bare 'e' is not. Words such as inf and nan, and hex floats, give
    // 0. Magnitudes past the float range, such as 3.5e38, clamp to FLT_MAX, and tiny ones clamp to
    // zero.
    for (const FloatCase& c : std::initializer_list<FloatCase>{{"0.5", 0.5f},
                                                               {" -2.25abc", -2.25f},
                                                               {"1e3", 1000.0f},
                                                               {"1e", 1.0f},
                                                               {".5", 0.5f},
                                                               {"5.", 5.0f},
                                                               {".", 0.0f},
                                                               {"inf", 0.0f},
                                                               {"nan", 0.0f},
                                                               {"0x1p3", 0.0f},
                                                               {"1e999", FLT_MAX},
                                                               {"-1e999", -FLT_MAX},
                                                               {"1e-999", 0.0f},
                                                               {"3.5e38", FLT_MAX}})
        EXPECT_EQ(TextToFloat(c.text), c.value) << c.text;

    // Hex reading takes an optional 0x prefix, and more than eight digits clamp to all ones.
    EXPECT_EQ(TextToHex("ff00ff00"), 0xFF00FF00u);
    EXPECT_EQ(TextToHex("0x1A"), 0x1Au);
    EXPECT_EQ(TextToHex("123456789abc"), 0xFFFFFFFFu);
    EXPECT_EQ(TextToHex("zz"), 0u);

    // The conversion truncates toward zero, clamps to the int range and maps NaN to 0.
    EXPECT_EQ(FloatToIntSaturated(2.9f), 2);
    EXPECT_EQ(FloatToIntSaturated(-2.9f), -2);
    EXPECT_EQ(FloatToIntSaturated(1e20f), INT_MAX);
    EXPECT_EQ(FloatToIntSaturated(-1e20f), INT_MIN);
    EXPECT_EQ(FloatToIntSaturated(std::nanf("")), 0);
    // SaturatingAdd sticks at INT_MAX or INT_MIN instead of wrapping around.
    EXPECT_EQ(SaturatingAdd(INT_MAX, 3), INT_MAX);
    EXPECT_EQ(SaturatingAdd(INT_MIN, -3), INT_MIN);
    EXPECT_EQ(SaturatingAdd(17, 3), 20);
}

} // namespace
