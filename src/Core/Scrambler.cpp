#include "Core/Scrambler.h"

#include <algorithm>
#include <array>

namespace {

/// The packs, the pack tool and the score table must all agree on this table: it comes from the C runtime's
/// linear congruential step seeded with the table's own length, keeping bits 16..23 of each state.
constexpr std::array<uint8_t, kScrambleKeySize> BuildKey()
{
    std::array<uint8_t, kScrambleKeySize> key{};
    uint32_t x = static_cast<uint32_t>(kScrambleKeySize);
    for (uint8_t& k : key) {
        x = x * 214013u + 2531011u;
        k = static_cast<uint8_t>((x >> 16) & 0xFF);
    }
    return key;
}

constexpr std::array<uint8_t, kScrambleKeySize> g_key = BuildKey();

// The key is applied in whole-table runs so that the inner loop has no modulo and vectorises.
template <bool Add>
void Apply(uint8_t* data, size_t size)
{
    const uint8_t* key = g_key.data();
    for (size_t start = 0; start < size; start += kScrambleKeySize) {
        const size_t run = std::min(kScrambleKeySize, size - start);
        uint8_t* block = data + start;
        for (size_t i = 0; i < run; ++i)
            block[i] = Add ? static_cast<uint8_t>(block[i] + key[i]) : static_cast<uint8_t>(block[i] - key[i]);
    }
}

} // namespace

const uint8_t* GetScrambleKey()
{
    return g_key.data();
}

void ScrambleBytes(uint8_t* data, size_t size)
{
    Apply<true>(data, size);
}

void UnscrambleBytes(uint8_t* data, size_t size)
{
    Apply<false>(data, size);
}
