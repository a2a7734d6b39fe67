#pragma once
// CPRenderObject: the mesh render object, a vertex list and a triangle list drawn with one material. It keeps its
// vertices in the owner's local space and in world space and refreshes the world copy only when the owner has
// moved. It may be static (drawn from a cached renderer buffer), run vertex effects while it fills a batch, and,
// as a car body, keep damage zones that collisions roughen.

#include "Core/BoundingVolume.h"
#include "Core/Math.h"
#include "Render/MeshVertex.h"
#include "Render/RenderObjectBase.h"
#include "Render/TextureAnimator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPGameObject;
class CPRenderObject;
class MeshBuffers;

/// A vertex of some mesh object of a car, by its object and index; the index stays valid when arrays move.
struct DamageVertex {
    CPRenderObject* object; ///< counted while the zone holds it (see DamageZone)
    int32_t index;
};

/// Vertices of a car body that lie together, with the box that collisions are tested against.
struct DamageZone {
    std::vector<std::vector<DamageVertex>> points; ///< each point: the vertices at one place
    BoundingVolume bounds;                         ///< local box, carried into world space by the owner
    float damage = 0;                              ///< the zone stops reacting at 1.0
};

class CPRenderObject : public RenderObjectBase {
public:
    explicit CPRenderObject(CPGameObject* owner = nullptr);
    ~CPRenderObject() override;
    CPRenderObject(const CPRenderObject&) = delete;
    CPRenderObject& operator=(const CPRenderObject&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPRenderObject"; }

    bool IsStatic() const override { return m_static; }
    /// Only the flag: the geometry is registered under its mesh-buffer name by whoever makes it static.
    void SetStatic(bool isStatic) override { m_static = isStatic; }
    /// The vertices and indices a fill writes; both 0 while the world copy does not match the local vertices.
    int32_t GetVertexCount() override;
    int32_t GetIndexCount() override;
    /// Writes nothing when static; refreshes the world copy first when the owner has moved.
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t flag) override;
    /// Copies the raw indices and reports the first and last, when there are world vertices.
    void FillIndices(uint16_t* indices, int32_t unused, uint16_t* firstIndex, uint16_t* lastIndex) override;
    void GetMaterial(CountedPtr<CPMaterial>& material) const override;
    /// While static: the renderer's cached buffers it is drawn from (none when they could not be made).
    MeshBuffers* GetStaticBuffers() const override { return m_static ? m_meshBuffers.get() : nullptr; }
    const Matrix& GetStaticWorldMatrix() const override { return m_worldMatrix; }

    /// Makes this fresh object a copy of `source` for a copied game object: geometry, material, static state with
    /// its mesh-buffer name, and clones of the vertex effects; no damage zones. The owner is the source's until
    /// the caller sets the new one.
    virtual void CopyFrom(const CountedPtr<CPRenderObject>& source);

    /// Releases the old material and keeps the new one.
    void SetMaterial(const CountedPtr<CPMaterial>& material);

    // The game object's calls on its mesh part.
    /// A new mesh object made a copy of this one (see CopyFrom) and owned by `owner`.
    IPObject* CloneFor(CPGameObject& owner) override;
    void SetMaterial(CPMaterial* material) override;
    /// Bakes a transform into the local vertices: positions with translation, normals by the 3x3 part, not
    /// renormalised (the level puts its objects into world space this way).
    void TransformVertices(const Matrix& matrix);
    /// Groups the vertices of this object and of the owner's other mesh parts (wheels excepted) into zones.
    void BuildDamageZones();
    /// Marks and roughens the zones that a ray from `point` along `direction` (up to 1.7 of its lengths) meets.
    void ApplyDamage(const Vector3& point, const Vector3& direction, float impact);
    /// Appends a vertex effect, run in order while filling.
    void AddVertexEffect(std::unique_ptr<TextureAnimator> effect);

    CPGameObject* GetOwner() const { return m_owner; }
    void SetOwner(CPGameObject* owner) { m_owner = owner; }
    /// The owner's local-space vertices; their count is the object's vertex count.
    std::vector<MeshVertex>& LocalVertices() { return m_localVertices; }
    /// The vertices as they go into batches; kept the same length as the local vertices.
    std::vector<MeshVertex>& WorldVertices() { return m_worldVertices; }
    std::vector<uint16_t>& Indices() { return m_indices; }
    /// Bytes the object keeps in memory of its own: itself and its vertex, index and damage-zone arrays.
    size_t HeldBytes() const;
    bool HasVertexEffects() const { return m_hasVertexEffects; }
    const std::vector<std::unique_ptr<TextureAnimator>>& GetVertexEffects() const { return m_vertexEffects; }
    const std::vector<DamageZone>& GetDamageZones() const { return m_zones; }
    bool IsDeformable() const { return m_deformable; }
    /// The owner's world matrix as its transform update last handed it over; static geometry is drawn with it.
    const Matrix& GetWorldMatrix() const { return m_worldMatrix; }
    void SetWorldMatrix(const Matrix& matrix) override { m_worldMatrix = matrix; }
    /// The name under which static geometry is cached by the renderer.
    const std::string& GetMeshBufferName() const { return m_meshBufferName; }
    /// Takes the name and the renderer's buffers cached under it, made from this object's geometry when the name
    /// is new; without a renderer or without geometry there are none.
    void ShareMeshBuffers(const std::string& name);
    const std::shared_ptr<MeshBuffers>& GetMeshBuffers() const { return m_meshBuffers; }

private:
    void RefreshWorldVertices();
    void ReleaseZones();

    CPGameObject* m_owner;
    bool m_hasVertexEffects = false;
    std::vector<std::unique_ptr<TextureAnimator>> m_vertexEffects;
    std::vector<MeshVertex> m_localVertices;
    std::vector<uint16_t> m_indices;
    std::vector<MeshVertex> m_worldVertices;
    CountedPtr<CPMaterial> m_material;
    std::vector<DamageZone> m_zones;
    bool m_deformable = false;
    bool m_static = false;
    Matrix m_worldMatrix = MatrixIdentity();
    std::string m_meshBufferName;
    std::shared_ptr<MeshBuffers> m_meshBuffers;
};
