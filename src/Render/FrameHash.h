#pragma once
// A quick 64-bit hash of what a frame is drawn from, to tell a frame that holds what the last one did. Not for
// anything stored or compared across runs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint64_t FrameHashBytes(uint64_t hash, const void* data, size_t size)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const auto* p = static_cast<const unsigned char*>(data);
    for (; size >= 8; p += 8, size -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    for (; size > 0; ++p, --size)
        hash = ((hash ^ *p) * kMultiplier) ^ (hash >> 31);
    return hash;
}

template <typename T>
uint64_t FrameHashValue(uint64_t hash, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return FrameHashBytes(hash, &value, sizeof value);
}
