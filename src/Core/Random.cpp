#include "Core/Random.h"

namespace {

// Unsigned arithmetic wraps modulo 2^32, which is exactly the runtime's recurrence.
uint32_t g_randomState = 1;

} // namespace

void RandomSeed(uint32_t seed) { g_randomState = seed; }

int RandomInt()
{
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int>((g_randomState >> 16) & 0x7FFF);
}

float RandomFraction() { return static_cast<float>(RandomInt()) / kRandomMax; }
