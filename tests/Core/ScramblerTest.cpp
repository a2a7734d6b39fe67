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
    // Bytes 16..23 of the linear congruential state (x = x * 214013 + 2531011, seeded with 1933), worked out by
    // hand at the start, the middle and the end of the table: a wrong table would still round-trip.
    struct KeyByte {
        size_t index;
        uint8_t value;
    };
    for (const KeyByte& k : {KeyByte{1, 5}, KeyByte{2, 105}, KeyByte{3, 86}, KeyByte{966, 65}, KeyByte{1000, 202},
                             KeyByte{1931, 135}, KeyByte{1932, 7}}) {
        EXPECT_EQ(zeros[k.index], k.value) << k.index;
        EXPECT_EQ(GetScrambleKey()[k.index], k.value) << k.index;
    }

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
