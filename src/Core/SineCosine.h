#pragma once
// The sine and cosine of an angle that is asked for again and again, often with the very same value (a wheel's
// steer over the steps of a frame, a path node's heading in a race): worked out again only when the angle's bits
// change, so the results are those of std::sin and std::cos every time.

#include <bit>
#include <cmath>
#include <cstdint>

class KeptSineCosine {
public:
    /// Makes sine and cosine those of `angle`.
    void Of(float angle)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(angle);
        if (bits == m_bits)
            return;
        sine = std::sin(angle);
        cosine = std::cos(angle);
        m_bits = bits;
    }

    float sine = 0, cosine = 1; ///< of the angle +0 until the first Of

private:
    uint32_t m_bits = 0;
};
