#pragma once
// Shared drawing materials: an effect, an ordered texture block and the render layer they are drawn on. Every
// request for the same layer, effect name and texture names gets the same material, so everything drawn with it
// lands in one batch. The material manager owns the texture and effect managers.

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"
#include "Render/Effect.h"
#include "Render/Texture.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class CPRender;
class CPIVBlock;

class CPMaterial : public HolderCounted {
public:
    CPMaterial(int32_t layer, const CountedPtr<CPEffect>& effect, const CountedPtr<CPTextureBlock>& textures);
    ~CPMaterial() override;

    int32_t ObjectSize() const override { return sizeof(CPMaterial); }
    /// "CPMaterial - " and the effect's name as requested, options included.
    std::string TypeName() const override;

    /// Queues a batch that has something to draw; the first one while unregistered enters the material in the
    /// renderer's layer map.
    void AddBlock(CPIVBlock* batch);
    /// Empties the list of batches queued this frame (nothing is freed).
    void ClearBatches() { m_batches.clear(); }

    int32_t Layer() const { return m_layer; }
    const CountedPtr<CPEffect>& Effect() const { return m_effect; }
    const CountedPtr<CPTextureBlock>& Textures() const { return m_textures; }
    CPRender* Renderer() const { return m_renderer; }
    const std::vector<CPIVBlock*>& Batches() const { return m_batches; }

    std::vector<CPIVBlock*> m_batches; ///< batches queued since the list was last emptied; not counted
    bool m_registered = false;         ///< entered in the renderer's layer map
    /// The batch that the render block numbered `m_batchBlock` keeps for this material (0: none yet). A frame's
    /// objects find their batch here, with no lookup per object; a material used by two blocks in turn falls
    /// back to the blocks' own maps.
    uint64_t m_batchBlock = 0;
    CPIVBlock* m_batch = nullptr;

private:
    CPRender* m_renderer;
    CountedPtr<CPEffect> m_effect;
    CountedPtr<CPTextureBlock> m_textures;
    int32_t m_layer;
};

class MaterialManager {
public:
    /// Sets the singleton, then creates the texture manager (with that picture budget) and the effect manager, and
    /// has the task kernel empty every material's batch list once its loop has ended.
    explicit MaterialManager(uint64_t pictureBudget = TextureManager::kPictureBudget);
    virtual ~MaterialManager();
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    /// The material of that layer, effect and textures (in this order); missing files come back as their
    /// fallbacks, so this never fails.
    CountedPtr<CPMaterial> GetMaterial(int32_t layer, const std::string& effect,
                                       const std::vector<std::string>& textures);
    /// Empties the batch list of every material, in order of creation.
    void ClearBatchLists();

    size_t MaterialCount() const { return m_materials.size(); }
    TextureManager& Textures() { return *m_textureManager; }
    EffectManager& Effects() { return *m_effectManager; }

private:
    std::list<CPMaterial*> m_materials; ///< in order of creation; owned
    std::unique_ptr<TextureManager> m_textureManager;
    std::unique_ptr<EffectManager> m_effectManager;
    ScopedRegistration<MaterialManager> m_registration; ///< last: set after the other members, cleared before
};

/// The material manager, or null when none exists.
MaterialManager* GetMaterialManager();
