#pragma once
// The ring of vertex and index buffer pairs into which the render block writes each frame's dynamic geometry.
// Each lock takes the current pair and each unlock moves on to the next, so the pair being filled is never the one
// the device may still be reading from the previous frame. Vertices are MeshVertex records, indices 16-bit.

#include "Core/Object.h"
#include "Render/DeviceResourceListener.h"
#include "Render/MeshVertex.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class GfxVertexBuffer;
class GfxIndexBuffer;
class CPIVBlock;
class RenderObjectBase;

class CPIVertexBuffer : public IPObject, public DeviceResourceListener {
public:
    static constexpr int32_t kDefaultVertexCapacity = 0x10000;
    static constexpr int32_t kDefaultIndexCapacity = 0x40000;

    explicit CPIVertexBuffer(int32_t pairCount);
    ~CPIVertexBuffer() override;

    int32_t ObjectSize() const override { return sizeof(CPIVertexBuffer); }
    std::string TypeName() const override { return "CPIVertexBuffer"; }

    /// Creates every pair on the renderer's device (capacities of 0 take the defaults). False, changing nothing but
    /// the current pair (back to 0), when the buffers exist already; false (DXError) when any creation fails, the
    /// others being created all the same.
    bool Create(bool isStatic, int32_t vertexCapacity, int32_t indexCapacity);
    /// Locks `pair` (-1: the current one) for the counts given (0: the whole buffer). False while locked, when the
    /// pair has no buffers, or when a lock fails (DXError; nothing stays locked).
    bool Lock(int32_t vertexCount, int32_t indexCount, bool lockVertices, int32_t pair);
    /// Unlocks the current pair, handing the device only what was written since the lock, and makes the next pair
    /// current; nothing while unlocked.
    void Unlock(bool unlockVertices);

    /// Writes a static object's geometry at the write position of the locked pair, once per object (the level's
    /// pre-fill). False for an object without vertices, one written already, one that does not fit, or no lock.
    bool AddStatic(const CountedPtr<RenderObjectBase>& object);
    /// Locks a pair whole to start a frame's fill: the one the last frame's fill began in, the current one for the
    /// first frame. Pairs locked from then on are not locked again until the next frame's fill, so a discard never
    /// takes geometry that this frame's batches draw from.
    bool LockForFrame(bool lockVertices);
    /// Fills one batch into the locked pair (its dynamic geometry; its static objects listed); false, and the batch
    /// left disabled, when it has nothing or no pair can take it.
    bool FillBlock(CPIVBlock& batch);

    void OnLostDevice() override;
    void OnResetDevice() override;

    int32_t Current() const { return m_current; }
    int32_t PairCount() const { return m_pairCount; }
    bool IsLocked() const { return m_locked; }
    bool IsStatic() const { return m_static; }
    int32_t VertexCapacity() const { return m_vertexCapacity; }
    int32_t IndexCapacity() const { return m_indexCapacity; }
    GfxVertexBuffer* VertexBuffer(int32_t pair) const { return m_vertexBuffers[pair]; }
    GfxIndexBuffer* IndexBuffer(int32_t pair) const { return m_indexBuffers[pair]; }

    // Where the next vertex and index go while the current pair is locked, and what was written since the lock.
    MeshVertex* m_vertexWrite = nullptr;
    uint16_t* m_indexWrite = nullptr;
    int32_t m_indicesWritten = 0;
    int32_t m_verticesWritten = 0;
    /// Render objects written by the static pre-fill, each with its start vertex; never emptied while the ring lives.
    std::unordered_map<const IPObject*, int32_t> m_staticMap;
    int32_t m_staticVertexCount = 0;

private:
    void ReleaseBuffers();
    /// Moves a frame's fill to the next pair; false, and nothing locked, when that pair was filled this frame.
    bool NextFramePair();

    std::vector<GfxVertexBuffer*> m_vertexBuffers; ///< one per pair, owned; null when not created
    std::vector<GfxIndexBuffer*> m_indexBuffers;
    int32_t m_current = 0;
    int32_t m_pairCount;
    bool m_static = false;
    bool m_locked = false;
    int32_t m_indexCapacity = kDefaultIndexCapacity;
    int32_t m_vertexCapacity = kDefaultVertexCapacity;
    std::vector<bool> m_filledThisFrame; ///< per pair, locked since the frame's fill began
    int32_t m_frameStart = -1;           ///< the pair the last frame's fill began in; -1 before the first
};
