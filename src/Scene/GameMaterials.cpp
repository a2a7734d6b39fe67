/*
 * Each lookup asks its singleton at call time and returns an empty pointer when that singleton is
 * absent; nothing is cached here.
 */
#include "Scene/GameMaterials.h"

#include "Render/Material.h"
#include "Render/Render.h"

CountedPtr<CPMaterial> GameMaterial(int32_t layer, const std::string& effect, const std::vector<std::string>& textures)
{
    if (MaterialManager* manager = GetMaterialManager())
        return manager->GetMaterial(layer, effect, textures);
    return {};
}

CountedPtr<CPMaterial> GameShadowMaterial()
{
    if (CPRender* render = GetRender())
        return render->GetShadowMaterial();
    return {};
}
