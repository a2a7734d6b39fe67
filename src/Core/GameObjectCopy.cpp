// The deep copy of a game-object tree: the copy gets its own render part, boxes, tracks, children and physics
// data, and shares the source's script, materials and XML content (the document is copied).

#include "Core/GameObject.h"

#include "Base/Log.h"

#include <tinyxml.h>

namespace {

// A part class without the part interface is reported once per run, not once per copied object.
void ReportUncopiable(bool& reported, const char* what)
{
    if (reported)
        return;
    reported = true;
    LogError("Game object copy: no %s can be made yet; the copy goes without it", what);
}

bool g_noRenderPartCopy = false;
bool g_noTrackCopy = false;
bool g_noPhysicsCopy = false;

} // namespace

bool CPGameObject::CopyFrom(const CountedPtr<CPGameObject>& sourcePointer)
{
    CPGameObject* source = sourcePointer.Get();
    if (!source) {
        LogError("%s: CopyFrom without a source", TypeName().c_str());
        return false;
    }
    if (source == this) {
        // A copy of itself would walk its own children list while appending to it.
        LogError("%s: CopyFrom of the object itself refused", TypeName().c_str());
        return false;
    }
    GameObjectHooks& hooks = GetGameObjectHooks();

    m_boundingVolume.Copy(source->m_boundingVolume);
    m_visibilityBounds = source->m_visibilityBounds;
    m_kind = source->m_kind;

    *m_description = *source->m_description;

    switch (m_kind) {
    case GameObjectKind::Mesh:
    case GameObjectKind::Animated:
    case GameObjectKind::Light:
    case GameObjectKind::Sprite:
        if (!source->m_renderPart) {
            source->ReportMissingPart("an object without its render part was copied");
        } else if (!AsGamePart(source->m_renderPart.Get())) {
            ReportUncopiable(g_noRenderPartCopy, "render part");
        } else if (IPObject* part = AsGamePart(source->m_renderPart.Get())->CloneFor(*this)) {
            Adopt(part);
            SetRenderPart(part);
        } else {
            LogError("%s: its render part could not be copied", TypeName().c_str());
        }
        break;
    case GameObjectKind::ParticleSystem:
        if (IPRunnable* task = source->ParticleTask()) {
            CountedPtr<IPRunnable> clone = task->Clone();
            if (!clone) {
                LogError("%s: the particle system %s gives no copy", TypeName().c_str(), task->TypeName().c_str());
            } else {
                Adopt(clone.Get());
                SetRenderPart(clone);
                if (auto& attach = hooks.attachParticleSystem)
                    attach(*clone, this);
            }
        }
        break;
    default:
        break;
    }

    // Copied boxes keep only their size: the copy's own world matrix places them at the transform update.
    for (const BoundingVolume& box : source->m_collisionBoxes)
        m_collisionBoxes.emplace_back(box.m_centre, box.m_halfExtents);

    for (const auto& [name, track] : source->m_animations) {
        if (!track)
            continue;
        if (!AsGamePart(track.Get())) {
            ReportUncopiable(g_noTrackCopy, "keyframe track");
            break;
        }
        IPObject* made = AsGamePart(track.Get())->CloneFor(*this);
        if (!made)
            continue;
        Adopt(made);
        if (auto* copy = dynamic_cast<IPRunnable*>(made))
            AddAnimation(name, copy);
        else
            LogError("%s: the copy of track %s is not a task", TypeName().c_str(), name.c_str());
    }

    // The count is taken first so that the walk ends even when this object sits below the source.
    const size_t childCount = source->m_children.size();
    for (size_t i = 0; i < childCount; ++i) {
        CPGameObject* original = source->m_children[i].Get();
        auto* child = new CPGameObject(original->m_name);
        Adopt(child);
        child->m_parent = this;
        child->CopyFrom(original);
        m_children.push_back(child);
        m_childNames[child->m_name] = child;
    }

    m_shadowMaterial = source->m_shadowMaterial;
    m_flameMaterial = source->m_flameMaterial;
    m_flameIndex = source->m_flameIndex;
    m_position = source->m_position;
    m_rotation = source->m_rotation;
    m_parentMatrix = source->m_parentMatrix;
    m_localMatrix = source->m_localMatrix;
    m_localStale = true;
    m_worldMatrix = source->m_worldMatrix;
    m_transformChanged = false;
    m_dirty = true;
    m_name = source->m_name;
    m_visible = source->m_visible;
    m_static = source->m_static;
    m_shadow = source->m_shadow;
    m_script = source->m_script; // shared: both objects report to the same script

    // The physics class puts its copy on this object itself (see IPGamePart::CloneFor); it is adopted here.
    if (source->m_physicData) {
        if (IPGamePart* physics = AsGamePart(source->m_physicData.Object())) {
            if (IPObject* copy = physics->CloneFor(*this))
                Adopt(copy);
        } else {
            ReportUncopiable(g_noPhysicsCopy, "physics data");
        }
    }

    UpdateTransform();
    return true;
}
