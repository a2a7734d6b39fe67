#include "Core/Scrambler.h"

#include <gtest/gtest.h>

namespace {

TEST(ScramblerTest, KeyRestartsAtEveryCallAndWrapsAfter1933Bytes)
{
    std::vector<uint8_t> zeros(1934, 0);
    ScrambleBytes(zeros);
    EXPECT_EQ(zeros[0], 206);
    EXPECT_EQ(zeros[1933], 206);
    EXPECT_NE(zeros[1], zeros[0]);

    // Scrambling the halves separately starts the key again at the second half.
    std::vector<uint8_t> halves(1934, 0);
    ScrambleBytes(halves.data(), 967);
    ScrambleBytes(halves.data() + 967, 967);
    EXPECT_EQ(halves[967], 206);
    EXPECT_NE(halves, zeros);
}

TEST(ScramblerTest, UnscramblingRestoresEveryByteValue)
{
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    const std::vector<uint8_t> original = data;
    ScrambleBytes(data);
    EXPECT_NE(data, original);
    UnscrambleBytes(data);
    EXPECT_EQ(data, original);

    std::vector<uint8_t> empty;
    ScrambleBytes(empty);
    EXPECT_TRUE(empty.empty());
}

} // namespace
