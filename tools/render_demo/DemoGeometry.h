#pragma once
// Hand-made geometry for the demo programs: quads and boxes with one material.

#include "Render/Material.h"
#include "Render/RenderObjectBase.h"

#include <cstring>
#include <vector>

/// Hand-made geometry with one material, already in world space (or screen pixels under a 2D camera).
class DemoGeometry : public RenderObjectBase {
public:
    explicit DemoGeometry(const CountedPtr<CPMaterial>& material) : m_material(material) {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "DemoGeometry"; }
    bool IsStatic() const override { return false; }
    void SetStatic(bool) override {}
    int32_t GetVertexCount() override { return static_cast<int32_t>(m_vertices.size()); }
    int32_t GetIndexCount() override { return static_cast<int32_t>(m_indices.size()); }
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t) override
    {
        std::memcpy(vertices, m_vertices.data(), m_vertices.size() * sizeof(MeshVertex));
        for (size_t i = 0; i < m_indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(m_indices[i] + baseVertex);
    }
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}
    void GetMaterial(CountedPtr<CPMaterial>& material) const override { material = m_material; }

    /// A quad of four corners in order around it, with texture coordinates over the whole texture.
    void Quad(const Vector3 (&corners)[4], uint32_t colour)
    {
        const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const auto base = static_cast<uint16_t>(m_vertices.size());
        for (int i = 0; i < 4; ++i) {
            MeshVertex v;
            v.position = corners[i];
            v.normal = {0, 0, 1};
            v.diffuse = colour;
            v.uv0 = uv[i];
            m_vertices.push_back(v);
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            m_indices.push_back(static_cast<uint16_t>(base + i));
    }
    /// An axis-aligned box of half size `h` around `c`.
    void Box(Vector3 c, float h, uint32_t colour)
    {
        auto p = [&](float x, float y, float z) { return Vector3{c.x + x * h, c.y + y * h, c.z + z * h}; };
        const Vector3 faces[6][4] = {
            {p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1)},     // top
            {p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1)}, // bottom
            {p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1)}, // front
            {p(1, 1, -1), p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1)},     // back
            {p(-1, 1, -1), p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1)}, // left
            {p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1)},     // right
        };
        for (const auto& face : faces)
            Quad(face, colour);
    }

private:
    CountedPtr<CPMaterial> m_material;
    std::vector<MeshVertex> m_vertices;
    std::vector<uint16_t> m_indices;
};
