#include "Core/Random.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<int> Draw(int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(RandomInt());
    return values;
}

} // namespace

TEST(Random, SeedsGiveTheRuntimeSequence)
{
    RandomSeed(1);
    EXPECT_THAT(Draw(5), testing::ElementsAre(41, 18467, 6334, 26500, 19169));
    RandomSeed(0);
    EXPECT_EQ(RandomInt(), 38);
    // Reseeding restarts the sequence.
    RandomSeed(1);
    EXPECT_EQ(RandomInt(), 41);
}

TEST(Random, StartsAsIfSeededWithOne)
{
    // A fresh process is needed to see the state before any draw; the threadsafe style re-runs this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RandomInt() == 41 && RandomInt() == 18467 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(Random, ValuesAndFractionsStayInRange)
{
    RandomSeed(0xFFFFFFFFu); // the recurrence wraps modulo 2^32
    for (int i = 0; i < 10000; ++i) {
        int value = RandomInt();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kRandomMax);
        float fraction = RandomFraction();
        ASSERT_GE(fraction, 0.0f);
        ASSERT_LE(fraction, 1.0f);
    }
    RandomSeed(1);
    EXPECT_FLOAT_EQ(RandomFraction(), 41.0f / 32767.0f);
}
