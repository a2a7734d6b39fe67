/*
 * Fills the layer map the frame draws from. Each call finds or creates the layer under its key and
 * adds a user, and registering a material also creates the effect and texture-block entries
 * beneath it. A destroyed camera is cleared from every layer holding it.
 */
#include "Render/RenderLayer.h"

#include "Render/Effect.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"

void RenderLayerMap::SetCamera(int32_t key, CPBaseCamera* camera)
{
    RenderLayer& layer = m_layers[key];
    ++layer.users;
    layer.number = key;
    layer.camera = camera;
}

void RenderLayerMap::SetWorldMatrix(const Matrix& matrix, int32_t key)
{
    // The number is left untouched, so a layer made only here keeps 0 until a camera or a material
    // sets it.
    RenderLayer& layer = m_layers[key];
    ++layer.users;
    layer.hasWorld = true;
    layer.world = matrix;
}

void RenderLayerMap::Register(CPMaterial& material)
{
    RenderLayer& layer = m_layers[material.Layer()];
    ++layer.users;
    layer.number = material.Layer();
    CPEffect* effect = material.Effect().Get();
    EffectEntry& entry = layer.effects[effect];
    // Parameter handles are looked up once, when the entry first gains a user; a null effect gets
    // an entry of its own with null handles.
    if (++entry.users == 1 && !entry.effect) {
        entry.effect = effect;
        if (FxEffect* fx = effect ? effect->Effect() : nullptr) {
            entry.viewProjection = fx->GetParameterByName(nullptr, "g_mViewProjection");
            entry.view = fx->GetParameterByName(nullptr, "g_mView");
            entry.worldViewProjection = fx->GetParameterByName(nullptr, "g_mWorldViewProjection");
            entry.worldView = fx->GetParameterByName(nullptr, "g_mWorldView");
            entry.world = fx->GetParameterByName(nullptr, "g_mWorld");
        }
    }
    CPTextureBlock* textures = material.Textures().Get();
    MaterialEntry& m = entry.materials[textures];
    if (!m.material) {
        m.textures = textures;
        m.material = &material;
    }
}

void RenderLayerMap::DropCamera(const CPBaseCamera* camera)
{
    for (auto& [key, layer] : m_layers)
        if (layer.camera.Get() == camera)
            layer.camera = nullptr;
}

const RenderLayer* RenderLayerMap::Find(int32_t key) const
{
    const auto it = m_layers.find(key);
    return it == m_layers.end() ? nullptr : &it->second;
}
