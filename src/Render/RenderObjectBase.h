#pragma once
// The interface through which the batcher takes geometry from whatever draws through a material batch:
// mesh objects, sprites, particle batches, animated objects. It holds no data of its own. Every such object is
// also a game object's part (IPGamePart), whose calls each class overrides where they apply.
//
// The batcher's calling order, which implementations rely on: GetMaterial when the object is added; at the
// flush IsStatic; for a non-static object GetIndexCount, then GetVertexCount, then (if the batch has room)
// FillBuffers at the batch's write positions. Within one frame the two counts and the fill agree.

#include "Core/GamePart.h"
#include "Core/Object.h"
#include "Render/MeshVertex.h"

#include <cstdint>

class CPMaterial;
class MeshBuffers;

class RenderObjectBase : public IPObject, public IPGamePart {
public:
    /// A static object's geometry lives in a long-lived cached buffer; it is drawn from there with its own
    /// world matrix and never asked to fill.
    virtual bool IsStatic() const = 0;
    /// Objects that can never be static ignore this.
    virtual void SetStatic(bool isStatic) = 0;
    /// Vertices the next FillBuffers writes; may work out per-frame state (visibility, animation frame).
    virtual int32_t GetVertexCount() = 0;
    /// Indices the next FillBuffers writes: triangle lists, three per triangle.
    virtual int32_t GetIndexCount() = 0;
    /// Writes exactly the counted vertices and indices into locked buffer memory, in one pass and without
    /// allocating. Each index is the object's own plus baseVertex in 16-bit arithmetic (baseVertex = vertices
    /// already in the batch ahead of this object). flag is 0 for the per-frame fill, 1 for the other path;
    /// no object reads it.
    virtual void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t flag) = 0;
    /// Copies the raw indices (no base added) and reports the first and last; only mesh objects with
    /// vertices implement it, every other object writes nothing.
    virtual void FillIndices(uint16_t* indices, int32_t unused, uint16_t* firstIndex, uint16_t* lastIndex) = 0;
    /// The material that keys the object's batch, with a reference added for the caller; empty when none.
    virtual void GetMaterial(CountedPtr<CPMaterial>& material) const = 0;
    RenderObjectBase* AsRenderObject() final { return this; }

    /// A static object's cached buffers, which the frame draws it from; null for every other object, and for a
    /// static object whose buffers could not be made (the batcher then skips it).
    virtual MeshBuffers* GetStaticBuffers() const { return nullptr; }
    /// The world matrix a static object is drawn with.
    virtual const Matrix& GetStaticWorldMatrix() const
    {
        static const Matrix identity = MatrixIdentity();
        return identity;
    }
};
