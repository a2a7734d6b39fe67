/*
 * Installs this module's handlers into the game-object and render hook tables, so that core code
 * can copy, retexture, place and query mesh, sprite, light, particle and physics parts without
 * knowing their types. The copy and material handlers wrap whatever handler was installed before
 * and pass on the parts they do not handle. Because they are named types, a repeated
 * InstallSceneHooks call finds its own wrapper through std::function::target and leaves the chain
 * unchanged. Every other hook is simply overwritten on each call.
 */
#include "Scene/SceneHooks.h"

#include "Core/GameObject.h"
#include "Render/Material.h"
#include "Render/RenderHooks.h"
#include "Scene/Light.h"
#include "Scene/ParticleSystem.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"
#include "Scene/Sprite.h"

#include <algorithm>
#include <utility>

namespace {

// Named callables, so that an installation can recognise its own entry and does not wrap it a second time.
struct CopyRenderPart {
    std::function<IPObject*(IPObject&, GameObjectKind, CPGameObject&)> previous;

    IPObject* operator()(IPObject& source, GameObjectKind kind, CPGameObject& owner) const
    {
        // Both the kind and the dynamic type must match; a Mesh-kind part that is not a
        // CPRenderObject falls through to the earlier handler.
        if (kind == GameObjectKind::Mesh) {
            if (auto* mesh = dynamic_cast<CPRenderObject*>(&source)) {
                auto* copy = new CPRenderObject(&owner);
                // CopyFrom leaves the source's owner in place, so the new owner has to be set
                // afterwards.
                copy->CopyFrom(mesh);
                copy->SetOwner(&owner);
                return copy;
            }
        } else if (kind == GameObjectKind::Sprite) {
            if (auto* sprite = dynamic_cast<CPSprite*>(&source))
                return sprite->Clone(&owner);
        } else if (kind == GameObjectKind::Light) {
            if (auto* light = dynamic_cast<CPLight*>(&source)) {
                auto* copy = new CPLight;
                // Only the light parameters are carried over to the new light.
                copy->m_light = light->m_light;
                copy->SetOwner(&owner);
                return copy;
            }
        }
        // With no earlier handler an unrecognised part is not copied at all.
        return previous ? previous(source, kind, owner) : nullptr;
    }
};

struct SetPartMaterial {
    std::function<void(IPObject&, GameObjectKind, const PartPtr<CPMaterial>&)> previous;

    void operator()(IPObject& part, GameObjectKind kind, const PartPtr<CPMaterial>& material) const
    {
        if (auto* mesh = dynamic_cast<CPRenderObject*>(&part); mesh && kind == GameObjectKind::Mesh) {
            // The raw pointer goes through SetMaterial(CPMaterial*), which wraps it in a new
            // CountedPtr.
            mesh->SetMaterial(material.Get());
            return;
        }
        if (previous)
            previous(part, kind, material);
    }
};

} // namespace

void InstallSceneHooks()
{
    GameObjectHooks& hooks = GetGameObjectHooks();
    if (!hooks.copyRenderPart.target<CopyRenderPart>())
        hooks.copyRenderPart = CopyRenderPart{std::move(hooks.copyRenderPart)};
    if (!hooks.setPartMaterial.target<SetPartMaterial>())
        hooks.setPartMaterial = SetPartMaterial{std::move(hooks.setPartMaterial)};

    hooks.setMeshWorldMatrix = [](IPObject& part, const Matrix& world) {
        if (auto* mesh = dynamic_cast<CPRenderObject*>(&part))
            mesh->SetWorldMatrix(world);
    };
    hooks.attachParticleSystem = [](IPRunnable& task, CPGameObject* object) {
        if (auto* system = dynamic_cast<CPParticleSystem*>(&task))
            system->SetAttached(object);
    };
    hooks.copyPhysics = [](CPPhysicData& source, CPGameObject& owner) -> PartPtr<CPPhysicData> {
        auto* copy = new CPPhysicData(&owner);
        // Unlike CPPhysicData::CloneFor, this copy is not set on the owner; the caller receives it
        // and installs it.
        copy->CopyRecords(source);
        return copy;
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
    render.setGeometry = [](IPObject& part, std::vector<MeshVertex>&& vertices, std::vector<uint16_t>&& indices) {
        if (auto* mesh = dynamic_cast<CPRenderObject*>(&part)) {
            // The world copy must be taken before the vertices are moved into the local list; both
            // then have the same length, so GetVertexCount reports them.
            mesh->WorldVertices() = vertices;
            mesh->LocalVertices() = std::move(vertices);
            mesh->Indices() = std::move(indices);
        }
    };
}
