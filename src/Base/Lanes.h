#pragma once
// Four floats handled at once, for arithmetic that runs on every object or every wheel sensor each pass (bounds,
// ray tests). Each operation is the scalar one lane by lane (the same bits, as nothing contracts or reorders it), in
// one instruction where the processor has vectors.

#include <cstdint>
#include <cstring>

using Lanes = float __attribute__((vector_size(16)));
/// Four whole numbers: the result of a comparison of lanes (all bits set in a lane where it holds), or indices.
using LaneMask = int32_t __attribute__((vector_size(16)));

/// The same value in every lane.
inline Lanes Splat(float value) { return Lanes{value, value, value, value}; }
inline LaneMask Splat(int32_t value) { return LaneMask{value, value, value, value}; }

/// Four floats from memory that need not be aligned, such as a row of a Matrix.
inline Lanes LoadLanes(const float* four)
{
    Lanes lanes;
    std::memcpy(&lanes, four, sizeof lanes);
    return lanes;
}

/// std::min and std::max lane by lane, NaNs and signed zeros included.
inline Lanes Lesser(Lanes a, Lanes b) { return b < a ? b : a; }
inline Lanes Greater(Lanes a, Lanes b) { return a < b ? b : a; }

inline bool AllLanes(LaneMask mask)
{
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] & halves[1]) == ~uint64_t(0);
}

inline bool AnyLane(LaneMask mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

/// Whether the comparison holds in any of the first three lanes (the fourth is left out).
inline bool AnyOfThree(LaneMask mask) { return (mask[0] | mask[1] | mask[2]) != 0; }
