#include "Render/RenderBlock.h"

#include "Core/GameObject.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderHooks.h"

#include <atomic>

// CPIVBlock --------------------------------------------------------------------------------------------------------

CPIVBlock::~CPIVBlock() = default;

void CPIVBlock::AddObject(RenderObjectBase* object)
{
    if (!object)
        return;
    m_objects.push_back(object);
    if (!object->IsStatic()) {
        m_indexCount += object->GetIndexCount();
        m_vertexCount += object->GetVertexCount();
    }
}

void CPMaterial::AddBlock(CPIVBlock* batch)
{
    if (!batch || (batch->m_vertexCount == 0 && batch->m_objects.empty()))
        return;
    m_batches.push_back(batch);
    // Only a renderer's layer map can hold the registration; without one the next batch tries again.
    if (!m_registered)
        if (CPRender* render = GetRender()) {
            render->RegisterMaterial(*this);
            m_registered = true;
        }
}

// CPRenderBlock ----------------------------------------------------------------------------------------------------

CPRenderBlock::CPRenderBlock()
{
    static std::atomic<uint64_t> blocksMade{0};
    m_serial = ++blocksMade;
}

CPRenderBlock::~CPRenderBlock()
{
    // Only the block's own objects are touched here: the materials may already be gone at shutdown.
    for (auto& [material, batch] : m_frame)
        batch->m_objects.clear();
    m_frame.clear();
    m_batches.clear();
    m_ring.reset();
}

bool CPRenderBlock::Create(bool isStatic, int32_t ringSize, int32_t vertexCapacity, int32_t indexCapacity)
{
    m_ringSize = ringSize;
    m_ring = std::make_unique<CPIVertexBuffer>(ringSize);
    if (!m_ring->Create(isStatic, vertexCapacity, indexCapacity)) {
        m_ring.reset();
        return false;
    }
    m_static = isStatic;
    return true;
}

CPIVBlock* CPRenderBlock::BatchOf(const CPMaterial* material) const
{
    const auto it = m_batches.find(material);
    return it == m_batches.end() ? nullptr : it->second.get();
}

void CPRenderBlock::AddObject(CPGameObject* object)
{
    if (!object || !object->IsVisible())
        return;
    IPObject* part = object->GetRenderPart().Get();
    if (!part)
        return;
    switch (object->GetKind()) {
    case GameObjectKind::Light: {
        const auto& lightData = GetRenderHooks().lightData;
        const D3DLIGHT9* light = lightData ? lightData(*part) : nullptr;
        if (light)
            if (CPRender* render = GetRender())
                render->QueueLight(*light);
        break;
    }
    case GameObjectKind::Mesh:
    case GameObjectKind::Animated:
    case GameObjectKind::Sprite: {
        // The part interface was found when the part was set; only a part without one needs the cast.
        IPGamePart* gamePart = object->GetRenderGamePart();
        if (auto* renderObject = gamePart ? gamePart->AsRenderObject() : dynamic_cast<RenderObjectBase*>(part))
            AddRenderObject(*renderObject);
        break;
    }
    default: // particle systems come through AddParticleObject; groups draw nothing themselves
        break;
    }
}

void CPRenderBlock::AddParticleObject(const CountedPtr<RenderObjectBase>& object)
{
    if (object)
        AddRenderObject(*object);
}

void CPRenderBlock::AddRenderObject(RenderObjectBase& object)
{
    CountedPtr<CPMaterial> material;
    object.GetMaterial(material);
    if (!material)
        return; // no batch to join: drawn nowhere
    if (material->m_batchBlock != m_serial) {
        std::unique_ptr<CPIVBlock>& slot = m_batches[material.Get()];
        if (!slot)
            slot = std::make_unique<CPIVBlock>();
        material->m_batchBlock = m_serial;
        material->m_batch = slot.get();
    }
    CPIVBlock* batch = material->m_batch;
    if (batch->m_objects.empty())
        m_frame.emplace_back(material.Get(), batch);
    batch->AddObject(&object);
}

void CPRenderBlock::AddObjectTree(CPGameObject* object)
{
    if (!object)
        return;
    if (m_static && !object->IsStatic())
        return;
    AddObject(object);
    if (!object->IsVisible())
        return;
    for (const CountedPtr<CPGameObject>& child : object->GetChildren())
        AddObjectTree(child.Get());
}

void CPRenderBlock::AddStaticTree(CPGameObject* object)
{
    if (!object || !m_ring || !object->IsVisible())
        return;
    if (object->GetKind() == GameObjectKind::Mesh && object->IsStatic())
        if (auto* renderObject = dynamic_cast<RenderObjectBase*>(object->GetRenderPart().Get()))
            m_ring->AddStatic(renderObject);
    for (const CountedPtr<CPGameObject>& child : object->GetChildren())
        AddStaticTree(child.Get());
    // A copy: a level-of-detail object could change its owner's list while it is walked.
    const std::vector<LodEntry> lods = object->GetLodList();
    for (size_t i = 1; i < lods.size(); ++i)
        AddStaticTree(lods[i].object.Get());
}

bool CPRenderBlock::OpenStaticFill()
{
    if (!m_ring || m_staticFillOpen)
        return false;
    m_staticFillOpen = m_ring->Lock(0, 0, true, -1);
    return m_staticFillOpen;
}

void CPRenderBlock::CloseStaticFill()
{
    if (!m_staticFillOpen)
        return;
    m_staticFillOpen = false;
    if (m_ring)
        m_ring->Unlock(true);
}

void CPRenderBlock::Flush()
{
    if (CPRender* render = GetRender())
        render->m_flushedBlocks.push_back(this);
    for (auto& [material, batch] : m_frame)
        material->AddBlock(batch);
}

void CPRenderBlock::Build()
{
    if (!m_needsBuild || !m_ring)
        return;
    // Without a lock (no buffers since a device loss) nothing was built: the block still needs building.
    if (!m_ring->LockForFrame(!m_static))
        return;
    for (auto& [material, batch] : m_frame)
        if (!batch->m_enabled)
            m_ring->FillBlock(*batch);
    m_ring->Unlock(!m_static);
    m_needsBuild = false;
}

void CPRenderBlock::Clear()
{
    for (auto& [material, batch] : m_frame) {
        batch->m_objects.clear();
        batch->m_staticObjects.clear(); // its objects may be deleted before the next frame
        batch->m_ranges.clear();
        batch->m_enabled = false;
        batch->m_indexCount = 0;
        batch->m_vertexCount = 0;
        // A material whose layer was not drawn (a negative layer, a lost frame) would otherwise keep this
        // frame's batches and draw them again, or grow its list for ever.
        material->ClearBatches();
    }
    m_frame.clear();
    m_needsBuild = true;
    if (m_ring) {
        m_ring->m_indicesWritten = 0;
        m_ring->m_verticesWritten = 0;
    }
}
