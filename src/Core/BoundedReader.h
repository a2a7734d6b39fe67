#pragma once
// Reads little-endian fields from a block of bytes without ever passing its end. A read that does not fit yields
// zeros (or null), moves to the end and sets a failure flag that stays set, so a reader may read a whole record and
// test the flag once; counts are checked against what remains before anything is sized from them.

#include "Core/Math.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class BoundedReader {
public:
    BoundedReader() = default;
    BoundedReader(const uint8_t* data, size_t size) : m_data(data ? data : &kNone), m_size(data ? size : 0) {}

    size_t Size() const { return m_size; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }
    bool Failed() const { return m_failed; }
    /// Where the first read that did not fit began (for messages); the position while none failed.
    size_t FailurePosition() const { return m_failed ? m_failedAt : m_position; }

    /// The next n bytes, moving past them; null when fewer remain (a failure).
    const uint8_t* Take(size_t n)
    {
        if (n > Remaining()) {
            Fail();
            return nullptr;
        }
        const uint8_t* bytes = m_data + m_position;
        m_position += n;
        return bytes;
    }
    /// Moves past n bytes that are not kept; false (a failure) when fewer remain.
    bool Skip(size_t n) { return Take(n) != nullptr; }
    /// Marks the data as unusable from here on, as a read past the end does.
    void Fail()
    {
        if (!m_failed)
            m_failedAt = m_position;
        m_failed = true;
        m_position = m_size;
    }

    /// Whether `count` records of at least `recordBytes` each can follow: never for a negative count or after a
    /// failure.
    bool Fits(int32_t count, size_t recordBytes) const
    {
        return !m_failed && count >= 0 && static_cast<size_t>(count) <= Remaining() / recordBytes;
    }

    bool Int(int32_t& value)
    {
        const uint8_t* bytes = Take(4);
        value = bytes ? static_cast<int32_t>(LoadU32(bytes)) : 0;
        return bytes != nullptr;
    }
    bool Float(float& value)
    {
        const uint8_t* bytes = Take(4);
        value = bytes ? LoadFloat(bytes) : 0.0f;
        return bytes != nullptr;
    }
    bool Vec3(Vector3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
    bool Quat(Quaternion& q) { return Float(q.x) && Float(q.y) && Float(q.z) && Float(q.w); }
    /// The same reads for a record that is tested once at its end: 0 past the end.
    int32_t ReadInt()
    {
        int32_t value;
        Int(value);
        return value;
    }
    float ReadFloat()
    {
        float value;
        Float(value);
        return value;
    }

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
    static constexpr uint8_t kNone = 0; ///< stands for absent data, so that taking 0 bytes is never null

    const uint8_t* m_data = &kNone;
    size_t m_size = 0;
    size_t m_position = 0;
    size_t m_failedAt = 0;
    bool m_failed = false;
};
