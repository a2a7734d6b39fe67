#pragma once
// The engine's one random generator. It reproduces the Windows C runtime's rand()/srand() sequence so that
// every formula that draws numbers behaves as it was tuned; tests seed it to get known values.

#include <cstdint>

/// The largest value RandomInt returns.
constexpr int kRandomMax = 32767;

/// Restarts the sequence, as srand does; the generator starts as if seeded with 1.
void RandomSeed(uint32_t seed);
/// The next value, 0 to kRandomMax.
int RandomInt();
/// The next value divided by kRandomMax: 0 to 1, both included.
float RandomFraction();
