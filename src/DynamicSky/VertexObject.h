#pragma once
// VertexObject: the base of everything the sky draws (the dome, the sky bodies, the volume cloud): one indexed
// triangle list of MeshVertex with its own buffers, one texture and two effects, drawn through SkyDevice with the
// transforms the renderer set. Source vertices are the untransformed geometry; drawn vertices are what the
// buffers receive. The effects hear of device loss and reset; buffers and texture are managed.

#include "Core/Math.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Render/DeviceResourceListener.h"
#include "Render/MeshVertex.h"
#include "Render/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

class FxEffect;

class VertexObject : public DeviceResourceListener {
public:
    /// The geometry one object may hold; an upload past it is refused.
    static constexpr size_t kMaxVertices = 20000;
    static constexpr size_t kMaxIndices = 60000;

    VertexObject();
    ~VertexObject() override;
    VertexObject(const VertexObject&) = delete;
    VertexObject& operator=(const VertexObject&) = delete;

    void OnLostDevice() override;
    void OnResetDevice() override;

    /// Replaces the texture with the image file at `path` (from the game folder), through the texture manager's
    /// cache and budget when there is one; a missing file keeps the old one silently, one that does not decode or
    /// create, or has no room in the budget, is reported. True when a new texture was set.
    bool LoadTexture(const std::string& path);
    /// Replaces the first (or second) effect by the compiled file; a missing file leaves it empty, silently.
    bool LoadEffect(const std::string& path);
    bool LoadSecondEffect(const std::string& path);
    /// Drawn vertex i's position becomes source vertex i's transformed as a point; other fields stay.
    void TransformVertices(const Matrix& matrix);
    /// Copies the geometry and fills the buffers (made or grown as needed); `keepDrawn` keeps the drawn vertices,
    /// extended from the source where shorter. Refused (false, logged, old geometry kept) past the limits or for
    /// an index naming no vertex.
    bool Upload(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices, bool keepDrawn);
    /// Draws with the first effect (plain without one) or, with the flag set, the second (nothing without one).
    HRESULT Draw(float frameTime);

    void SetUseSecondEffect(bool use) { m_useSecondEffect = use; }
    std::vector<MeshVertex>& DrawnVertices() { return m_drawn; }
    std::vector<MeshVertex>& SourceVertices() { return m_source; }
    const std::vector<uint16_t>& Indices() const { return m_indices; }
    GfxTexture* Texture() const { return m_texture; }
    FxEffect* Effect() const { return m_effect; }
    FxEffect* SecondEffect() const { return m_secondEffect; }
    GfxVertexBuffer* VertexBuffer() const { return m_vertexBuffer; }

private:
    bool LoadEffectInto(const std::string& path, FxEffect*& effect, int reportLine);
    bool EnsureBuffers(GfxDevice& device, size_t vertexCount, size_t indexCount);

    std::vector<MeshVertex> m_drawn;
    std::vector<MeshVertex> m_source;
    std::vector<uint16_t> m_indices;
    GfxTexture* m_texture = nullptr;
    PictureCharge m_charge; ///< the texture's room in the budget when it was made outside the cache
    FxEffect* m_effect = nullptr;
    FxEffect* m_secondEffect = nullptr;
    bool m_useSecondEffect = false;
    GfxVertexBuffer* m_vertexBuffer = nullptr;
    GfxIndexBuffer* m_indexBuffer = nullptr;
    size_t m_vertexCapacity = 0;   ///< vertices the buffer holds
    size_t m_indexCapacity = 0;
    size_t m_bufferVertices = 0;   ///< what the last upload wrote
    size_t m_bufferIndices = 0;
};
