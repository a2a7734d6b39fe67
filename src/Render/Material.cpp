/*
 * Creates shared materials keyed by layer, effect and texture block, and keeps them in a
 * creation-ordered list that holds one reference to each. The constructor registers the manager as
 * the singleton, creates the texture and effect managers, and gives the texture manager a
 * callback. That callback counts, for each block, the materials that only the list still holds.
 * The destructor deletes the materials before the two managers.
 */
#include "Render/Material.h"

#include "Render/Render.h"

namespace {
MaterialManager* g_materialManager = nullptr;
}

MaterialManager* GetMaterialManager() { return g_materialManager; }

CPMaterial::CPMaterial(int32_t layer, const CountedPtr<CPEffect>& effect, const CountedPtr<CPTextureBlock>& textures)
    : m_renderer(GetRender()), m_effect(effect), m_textures(textures), m_layer(layer)
{
}

CPMaterial::~CPMaterial() = default;

std::string CPMaterial::TypeName() const
{
    return "CPMaterial - " + (m_effect ? m_effect->Name() : std::string());
}

MaterialManager::MaterialManager(uint64_t pictureBudget) : m_registration(&g_materialManager, this, "MaterialManager")
{
    m_textureManager = std::make_unique<TextureManager>(pictureBudget);
    m_effectManager = std::make_unique<EffectManager>();
    // A material that only the list holds draws nothing any more: the pictures of its block may be freed.
    m_textureManager->SetIdleBlockReferences([this](std::unordered_map<const CPTextureBlock*, int32_t>& references) {
        // Example: a block used by two materials that only the list holds gets a count of 2. A
        // material that something else also holds adds nothing.
        for (const CPMaterial* m : m_materials)
            if (m->Holders() <= 1 && m->Textures())
                ++references[m->Textures().Get()];
    });
}

MaterialManager::~MaterialManager()
{
    // Materials go first: they hold the blocks and effects that the two managers delete.
    for (CPMaterial* m : m_materials)
        delete m;
    m_materials.clear();
    m_textureManager.reset();
    m_effectManager.reset();
}

CountedPtr<CPMaterial> MaterialManager::GetMaterial(int32_t layer, const std::string& effectName,
                                                    const std::vector<std::string>& textureNames)
{
    const CountedPtr<CPEffect> effect = m_effectManager->GetEffect(effectName);
    const CountedPtr<CPTextureBlock> block = m_textureManager->GetTextureBlock(textureNames);
    for (CPMaterial* m : m_materials)
        if (m->Layer() == layer && m->Effect() == effect && m->Textures() == block)
            return m;
    auto* material = new CPMaterial(layer, effect, block);
    m_materials.push_back(material);
    material->AddRef(); // the list's reference
    return material;
}

void MaterialManager::ClearBatchLists()
{
    // Only the batch lists are emptied; no batch is freed.
    for (CPMaterial* m : m_materials)
        m->ClearBatches();
}
