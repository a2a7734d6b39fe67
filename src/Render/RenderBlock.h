#pragma once
// Batching by material. Every frame the game hands the render block what to draw; the block sorts the render
// objects into one batch per material (CPIVBlock), copies the dynamic geometry of each batch into the shared ring
// of buffer pairs so that all dynamic objects of a material draw with one indexed call per pair, and lists the
// static objects, whose geometry lies in cached buffers of their own, to be drawn one by one.

#include "Core/Object.h"
#include "Render/DeviceResourceListener.h"
#include "Render/IVertexBuffer.h"
#include "Render/RenderObjectBase.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CPGameObject;
class CPMaterial;
class GfxVertexBuffer;
class GfxIndexBuffer;

/// One batch: the objects of one material in one frame.
class CPIVBlock : public IPObject, public DeviceResourceListener {
public:
    CPIVBlock() = default;
    ~CPIVBlock() override;
    CPIVBlock(const CPIVBlock&) = delete;
    CPIVBlock& operator=(const CPIVBlock&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPIVBlock); }
    std::string TypeName() const override { return "CPIVBlock"; }

    /// Appends the object; a dynamic object's index and vertex counts join the batch's totals.
    void AddObject(RenderObjectBase* object);

    /// Its geometry went with the device's buffers: nothing is drawn until the next fill.
    void OnLostDevice() override { m_enabled = false; }
    void OnResetDevice() override {}

    /// A stretch of the batch's dynamic geometry in one pair of the ring, drawn with one call. A batch larger than
    /// what was left of a pair continues in the next pair as a second range.
    struct Range {
        GfxVertexBuffer* vertexBuffer = nullptr;
        GfxIndexBuffer* indexBuffer = nullptr;
        int32_t startVertex = 0, vertexCount = 0;
        int32_t startIndex = 0, indexCount = 0;
    };

    // Where the dynamic geometry begins in the pair it was first filled into.
    int32_t m_startVertex = 0;
    int32_t m_startIndex = 0;
    /// While objects are added, the totals of the dynamic objects; after the fill, what was written.
    int32_t m_indexCount = 0;
    int32_t m_vertexCount = 0;
    /// Filled for this frame; the frame draws only enabled batches.
    bool m_enabled = false;
    // Both lists hold plain pointers: a counted pointer would not keep an object alive either, and counting
    // would touch every object once more when the frame's lists are emptied. Whoever adds an object keeps it
    // until the frame ends.
    /// The static objects of the fill that have buffers, those sharing buffers adjacent.
    std::vector<RenderObjectBase*> m_staticObjects;
    /// Everything added since the last clear, in order of addition.
    std::vector<RenderObjectBase*> m_objects;
    /// The pair the first range lies in (the ring owns both).
    GfxVertexBuffer* m_vertexBuffer = nullptr;
    GfxIndexBuffer* m_indexBuffer = nullptr;
    std::vector<Range> m_ranges;
};

class CPRenderBlock : public IPObject, public DeviceResourceListener {
public:
    CPRenderBlock();
    ~CPRenderBlock() override;
    CPRenderBlock(const CPRenderBlock&) = delete;
    CPRenderBlock& operator=(const CPRenderBlock&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPRenderBlock); }
    std::string TypeName() const override { return "CPRenderBlock"; }

    /// Makes the ring of `ringSize` pairs (capacities of 0 take the ring's defaults); false, and no ring, when its
    /// buffers cannot be created. Without a ring nothing is filled or drawn.
    bool Create(bool isStatic, int32_t ringSize, int32_t vertexCapacity, int32_t indexCapacity);

    /// Adds a visible object's render object to its material's batch (lights go to the frame's light queue);
    /// groups and particle systems add nothing. An object whose render object has no material is skipped.
    void AddObject(CPGameObject* object);
    /// Adds the object and, while visible, its descendants. With the static flag, only objects flagged for the
    /// shared buffers (and their subtrees) are added.
    void AddObjectTree(CPGameObject* object);
    /// Writes the static geometry of a visible tree (its level-of-detail variants included) into the ring's pair
    /// that the caller has locked. Nothing without a ring.
    void AddStaticTree(CPGameObject* object);
    /// Locks the ring's current pair whole (vertices too) for AddStaticTree; false, nothing locked, without a
    /// ring or when the pair cannot be locked.
    bool OpenStaticFill();
    /// Unlocks the pair OpenStaticFill locked; the ring moves on to its next pair. Nothing when none is open.
    void CloseStaticFill();
    /// Adds a render object that has no game object (the particle manager's batches).
    void AddParticleObject(const CountedPtr<RenderObjectBase>& object);

    /// Puts the block on the renderer's list of flushed blocks and hands each batch of the frame to its material.
    void Flush();
    /// Fills the frame's batches into the ring; once per frame, and again after a device loss.
    void Build();
    /// Empties the frame's batches and the batch lists of their materials.
    void Clear();

    void OnLostDevice() override { m_needsBuild = true; }
    void OnResetDevice() override {}

    CPIVertexBuffer* Ring() const { return m_ring.get(); }
    bool NeedsBuild() const { return m_needsBuild; }
    /// The batches that received objects since the last clear, with their materials, in order of first use.
    const std::vector<std::pair<CPMaterial*, CPIVBlock*>>& FrameBatches() const { return m_frame; }
    /// The batch kept for a material, or null.
    CPIVBlock* BatchOf(const CPMaterial* material) const;

private:
    void AddRenderObject(RenderObjectBase& object);

    std::unique_ptr<CPIVertexBuffer> m_ring;
    /// Every batch ever made, by material, reused from frame to frame. Materials are not counted here: they
    /// outlive every frame, and the renderer may be destroyed after their manager.
    std::unordered_map<const CPMaterial*, std::unique_ptr<CPIVBlock>> m_batches;
    std::vector<std::pair<CPMaterial*, CPIVBlock*>> m_frame;
    bool m_needsBuild = true;
    int32_t m_ringSize = 0;
    bool m_static = false;
    bool m_staticFillOpen = false;
    /// This block's number among all blocks made in the run, never reused: a material remembers its batch under
    /// it, so a batch of a destroyed block is never taken for one of a new block at the same address.
    uint64_t m_serial;
};
