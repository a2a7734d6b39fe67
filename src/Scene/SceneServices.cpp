#include "Scene/SceneServices.h"

#include "Core/GameObject.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderHooks.h"
#include "Scene/DescriptionManager.h"
#include "Scene/Light.h"
#include "Scene/ParticleSystem.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptServices.h"

#include <algorithm>
#include <utility>

void InstallSceneServices()
{
    GameObjectHooks& hooks = GetGameObjectHooks();
    hooks.attachParticleSystem = [](IPRunnable& task, CPGameObject* object) {
        if (auto* system = dynamic_cast<CPParticleSystem*>(&task))
            system->SetAttached(object);
    };
    hooks.movePhysicsBody = [](CPPhysicData& physics, const Vector3& position) { physics.SetPosition(position); };
    hooks.turnPhysicsBody = [](CPPhysicData& physics, const Quaternion& rotation) { physics.SetRotation(rotation); };

    RenderHooks& render = GetRenderHooks();
    render.lightData = [](IPObject& part) -> const D3DLIGHT9* {
        auto* light = dynamic_cast<CPLight*>(&part);
        return light ? light->GetLightData() : nullptr;
    };
    render.terrainCandidates = [](CPPhysicData& physics) {
        // The count is written by the terrain query; it never names more entries than the list holds.
        const int32_t count = std::clamp(physics.m_candidateCount, 0, CPPhysicData::kMaxCandidates);
        return std::span<const int32_t>(physics.m_candidates.data(), static_cast<size_t>(count));
    };
    render.setGeometry = [](IPObject& part, std::span<const MeshVertex> vertices, std::span<const uint16_t> indices) {
        if (auto* mesh = dynamic_cast<CPRenderObject*>(&part)) {
            mesh->WorldVertices().assign(vertices.begin(), vertices.end());
            mesh->LocalVertices().assign(vertices.begin(), vertices.end());
            mesh->Indices().assign(indices.begin(), indices.end());
        }
    };

    ScriptServices& script = GetScriptServices();
    script.loadRenderObject = [](const std::string& description, int32_t baseLayer) -> CPGameObject* {
        DescriptionManager* manager = GetDescriptionManager();
        CPGameObject* root = manager ? manager->Load(description, baseLayer).Get() : nullptr;
        // The tree stays with the manager until shutdown; the name too, when the manager reports it missing.
        if (root)
            manager->HoldForScripts(*root, description.size());
        return root;
    };
    script.drawDynamicObject = [](CPGameObject& object) {
        // Only a running renderer builds a frame. A stopped one (scripts still run once at shutdown) would keep the
        // objects in its block past the deletion of their trees.
        CPRender* render = GetRender();
        CountedPtr<CPRenderBlock> block = render && render->IsRunning() ? render->GetRenderBlock() : nullptr;
        if (!block)
            return false;
        block->AddObjectTree(&object);
        return true;
    };
    script.setFade = [](float fade) {
        if (CPRender* render = GetRender())
            render->SetFade(fade);
    };
}
