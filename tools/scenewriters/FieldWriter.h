#pragma once
// The fields that mesh and animation files are made of, appended to a byte array.

#include "scenewriters/SceneWriters.h"

#include <algorithm>
#include <bit>

namespace scenewriters {

/// Every field is written byte by byte in little-endian order, whatever the host's order, as the readers expect.
class FieldWriter {
public:
    explicit FieldWriter(Bytes& bytes) : m_bytes(bytes) {}

    void Int(int32_t value)
    {
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
    void U32(uint32_t value) { Int(static_cast<int32_t>(value)); }
    void Float(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void U16(uint16_t value)
    {
        m_bytes.push_back(static_cast<uint8_t>(value));
        m_bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Vec3(Vector3 v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Quat(const Quaternion& q)
    {
        Float(q.x);
        Float(q.y);
        Float(q.z);
        Float(q.w);
    }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    /// The fixed 260-byte name field: the text, then zeros; a text of 260 bytes or more fills it without a zero.
    void Name(const std::string& name)
    {
        const size_t n = std::min<size_t>(name.size(), kNameFieldSize);
        m_bytes.insert(m_bytes.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
        Zeros(kNameFieldSize - n);
    }
    /// A length-prefixed string as the data files store it, with a terminating zero inside the length.
    void String(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size() + 1));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
    }
    void Vertex(const MeshVertex& v)
    {
        Vec3(v.position);
        Vec3(v.normal);
        U32(v.diffuse);
        U32(v.specular);
        Float(v.uv0.x);
        Float(v.uv0.y);
        Float(v.uv1.x);
        Float(v.uv1.y);
    }
    void Shape(const ShapeRecord& s)
    {
        Int(s.type);
        Float(s.size1);
        Float(s.size2);
        Float(s.size3);
        Vec3(s.position);
        Quat(s.rotation);
        Float(s.diameter);
        Float(s.mass);
    }
    size_t Size() const { return m_bytes.size(); }

protected:
    Bytes& m_bytes;
};

} // namespace scenewriters
