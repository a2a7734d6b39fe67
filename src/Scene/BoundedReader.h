#pragma once
// Reads little-endian fields from a block of bytes without ever passing its end: every read says whether the bytes
// were there, so a reader can check a count against what is left before it trusts it.

#include "Core/Math.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class BoundedReader {
public:
    BoundedReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }

    /// The next n bytes, moving past them; null (and nothing moves) when fewer remain.
    const uint8_t* Take(size_t n)
    {
        if (n > Remaining())
            return nullptr;
        const uint8_t* bytes = m_data + m_position;
        m_position += n;
        return bytes;
    }

    bool Int(int32_t& value)
    {
        const uint8_t* bytes = Take(4);
        if (!bytes)
            return false;
        value = static_cast<int32_t>(LoadU32(bytes));
        return true;
    }
    bool Float(float& value)
    {
        const uint8_t* bytes = Take(4);
        if (!bytes)
            return false;
        value = std::bit_cast<float>(LoadU32(bytes));
        return true;
    }
    bool Vec3(Vector3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
    bool Quat(Quaternion& q) { return Float(q.x) && Float(q.y) && Float(q.z) && Float(q.w); }

    static uint32_t LoadU32(const uint8_t* bytes)
    {
        uint32_t value;
        std::memcpy(&value, bytes, 4);
        if constexpr (std::endian::native == std::endian::big)
            value = __builtin_bswap32(value);
        return value;
    }
    static uint16_t LoadU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
    static float LoadFloat(const uint8_t* bytes) { return std::bit_cast<float>(LoadU32(bytes)); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};
