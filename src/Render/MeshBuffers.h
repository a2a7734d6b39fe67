#pragma once
// Static geometry in long-lived device buffers, cached by name: level and prop meshes that never move are uploaded
// once and drawn one by one with their own world matrix. Entries are shared through counted handles, so the
// objects drawn from a buffer keep it alive after the cache has let it go (the level drops the cache when it is
// deleted while copies of its objects may still be drawn).

#include "Render/MeshVertex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GfxDevice;
class GfxVertexBuffer;
class GfxIndexBuffer;

/// The CPU copies of a mesh's arrays, kept beside its buffers.
struct MeshGeometry {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

class MeshBuffers {
public:
    MeshBuffers() = default;
    ~MeshBuffers();
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    GfxVertexBuffer* m_vertexBuffer = nullptr; ///< managed pool, 48-byte vertices; owned
    GfxIndexBuffer* m_indexBuffer = nullptr;   ///< managed pool, 16-bit indices; owned
    int32_t m_vertexCount = 0;
    int32_t m_primitiveCount = 0; ///< index count / 3
    MeshGeometry m_geometry;
};

class MeshBufferCache {
public:
    /// The buffers cached under the name (compared without letter case); on a first request they are created on
    /// the device from the arrays. A known name returns its first buffers whatever arrays are passed. Null, and
    /// nothing cached, for zero counts, an index naming no vertex, or a failed creation or lock (reported).
    std::shared_ptr<MeshBuffers> Get(GfxDevice* device, const std::string& name, const MeshVertex* vertices,
                                     const uint16_t* indices, int32_t vertexCount, int32_t indexCount);
    /// Drops the cache's references; buffers still held by objects live on until those let them go.
    void Release() { m_entries.clear(); }
    size_t Size() const { return m_entries.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<MeshBuffers>> m_entries;
};
