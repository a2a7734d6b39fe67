#include "Core/GameObject.h"

#include "Base/Log.h"
#include "Core/ScriptCommandSink.h"
#include "Core/TaskKernel.h"
#include "Core/XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <tinyxml.h>

namespace {

// A tree of parts is placed in one walk whose objects lie scattered in memory and have mostly left the cache since
// the last pass, so the walk asks for the next child's fields (those at the front of the object) while it works on
// the current one.
void PrefetchPlacement(const CPGameObject& object)
{
    // The placement fields end with the own box, whose update record is its first 320 bytes.
    const char* end = reinterpret_cast<const char*>(&object.GetBoundingVolume()) + 320;
    for (const char* line = reinterpret_cast<const char*>(&object); line < end; line += 64)
        __builtin_prefetch(line, 1);
}

// Most boxes sit unmoved in their object (identity local matrix); their world matrix is then the object's own,
// which spares a matrix product per box on every transform update.
void PlaceVolume(BoundingVolume& volume, const Matrix& objectWorld)
{
    static const Matrix identity = MatrixIdentity();
    if (std::memcmp(&volume.m_local, &identity, sizeof(Matrix)) == 0)
        volume.m_world = objectWorld;
    else
        volume.m_world = volume.m_local * objectWorld;
    volume.Update();
}

} // namespace

CPGameObject::CPGameObject(const std::string& name)
    : m_parentMatrix(MatrixIdentity()),
      m_localMatrix(MatrixIdentity()),
      m_worldMatrix(MatrixIdentity()),
      m_description(std::make_unique<TiXmlDocument>()),
      m_name(name)
{
    // Before the first transform update both bounds are the empty box; refreshing the centre gives it negative
    // half extents, so that no segment, point or sphere test can meet it.
    m_collisionBounds.UpdateCentre();
    m_visibilityBounds.UpdateCentre();
}

CPGameObject::~CPGameObject()
{
    Deactivate();
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        // The name map may still file this object, also under a name it had before a copy renamed it; the
        // latest sibling of that name, if any, takes the entry back.
        auto& names = m_parent->m_childNames;
        for (auto named = names.begin(); named != names.end();) {
            if (named->second != this) {
                ++named;
                continue;
            }
            const std::string key = named->first;
            named = names.erase(named);
            for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
                if ((*it)->m_name == key) {
                    names[key] = *it;
                    break;
                }
            }
        }
    }
    if (m_maker) {
        auto& made = m_maker->m_made;
        made.erase(std::remove(made.begin(), made.end(), static_cast<IPObject*>(this)), made.end());
    }
    for (auto& child : m_children)
        child->m_parent = nullptr;
    if (m_kind == GameObjectKind::ParticleSystem) {
        if (IPRunnable* task = ParticleTask()) {
            task->Stop();
            // A particle system must not reach the object it burnt on once that object is gone.
            if (auto& attach = GetGameObjectHooks().attachParticleSystem)
                attach(*task, nullptr);
        }
    }

    // Every reference is dropped before the objects this one made are deleted, so that no counted pointer
    // releases a deleted object.
    m_shadowMaterial = {};
    m_car = {};
    m_physicData = {};
    SetRenderPart(nullptr);
    m_flameMaterial = {};
    m_childNames.clear();
    m_children.clear();
    m_idleTrack = nullptr;
    m_animations.clear();
    m_lods.clear();
    m_script = nullptr;

    std::vector<IPObject*> made;
    made.swap(m_made);
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        IPObject* object = *it;
        if (auto* child = dynamic_cast<CPGameObject*>(object)) {
            child->m_maker = nullptr;
        } else if (auto* task = dynamic_cast<IPRunnable*>(object)) {
            if (task->IsRunning())
                task->Stop();
            if (TaskKernel* kernel = GetTaskKernel())
                kernel->RemoveTask(task);
        }
        delete object;
    }
}

void CPGameObject::Collect(std::vector<CountedPtr<CPGameObject>>& list)
{
    list.push_back(this);
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Collect(list);
}

void CPGameObject::Activate(int32_t priority)
{
    if (m_active)
        return;
    m_active = true;
    TaskKernel* kernel = GetTaskKernel();
    if (m_idleTrack && kernel) {
        m_idleTrack->SetPriority(priority);
        kernel->AddTask(m_idleTrack);
    }
    if (m_kind == GameObjectKind::ParticleSystem && m_visible) {
        IPRunnable* task = ParticleTask();
        if (task && !task->IsRunning() && kernel) {
            task->SetPriority(priority);
            kernel->AddTask(task);
        }
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Activate(priority);
    if (m_script) {
        m_script->SetPriority(priority);
        if (kernel)
            kernel->AddTask(m_script);
        SendToScript("add_object", ObjectHandleText(this));
    }
}

void CPGameObject::Deactivate()
{
    if (!m_active)
        return;
    if (m_kind == GameObjectKind::ParticleSystem) {
        if (IPRunnable* task = ParticleTask())
            task->Stop();
    }
    m_active = false;
    if (m_idleTrack)
        m_idleTrack->Stop();
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Deactivate();
    if (m_script)
        SendToScript("delete_object", ObjectHandleText(this));
}

void CPGameObject::AnimationEnd()
{
    if (m_script)
        SendToScript("animation_end", ObjectHandleText(this));
}

void CPGameObject::AddChild(const CountedPtr<CPGameObject>& child)
{
    if (!child) {
        LogError("%s: AddChild without a child", TypeName().c_str());
        return;
    }
    // A node that is this object or one of its ancestors would make the tree a cycle that every walk follows
    // for ever.
    for (const CPGameObject* node = this; node; node = node->m_parent) {
        if (node == child.Get()) {
            LogError("%s: AddChild of %s refused: it would contain itself", TypeName().c_str(),
                     child->TypeName().c_str());
            return;
        }
    }
    child->m_parent = this;
    m_children.push_back(child);
    m_childNames[child->m_name] = child;
}

CountedPtr<CPGameObject> CPGameObject::FindChild(const std::string& name) const
{
    auto named = m_childNames.find(name);
    if (named != m_childNames.end())
        return named->second;
    for (const auto& child : m_children) {
        if (auto found = child->FindChild(name))
            return found;
    }
    return {};
}

void CPGameObject::SetPosition(const Vector3& position)
{
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (CPGameObject* variant = m_lods[i].object.Get(); variant && variant != this)
            variant->SetPosition(position);
    }
    m_position = position;
    m_localStale = true;
    m_transformChanged = false;
    m_dirty = true;
    if (m_physicData) {
        if (auto& move = GetGameObjectHooks().movePhysicsBody)
            move(*m_physicData.Get(), position);
    }
}

void CPGameObject::SetRotation(const Quaternion& rotation)
{
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (CPGameObject* variant = m_lods[i].object.Get(); variant && variant != this)
            variant->SetRotation(rotation);
    }
    m_rotation = rotation;
    m_localStale = true;
    m_transformChanged = false;
    m_dirty = true;
    if (m_physicData) {
        if (auto& turn = GetGameObjectHooks().turnPhysicsBody)
            turn(*m_physicData.Get(), rotation);
    }
}

void CPGameObject::SetRenderPart(const CountedPtr<IPObject>& part)
{
    m_renderPart = part;
    // The cast is a walk of the type tree; the transform update, every pass for every moving mesh, reads this.
    m_renderGamePart = AsGamePart(part.Get());
}

void CPGameObject::UpdateTransform()
{
    if (!m_dirty)
        return;
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (CPGameObject* variant = m_lods[i].object.Get(); variant && variant != this)
            variant->UpdateTransform();
    }

    if (!m_children.empty())
        PrefetchPlacement(*m_children.front());

    // Rotation, then translation: with row vectors that is the rotation with the position as its fourth row.
    // Most objects are placed again because their parent moved, so their own matrix is kept until they move.
    if (m_localStale) {
        m_localMatrix = MatrixRotationQuaternion(m_rotation);
        m_localMatrix.m[3][0] = m_position.x;
        m_localMatrix.m[3][1] = m_position.y;
        m_localMatrix.m[3][2] = m_position.z;
        m_localStale = false;
    }
    m_worldMatrix = m_localMatrix * m_parentMatrix;
    for (auto& box : m_collisionBoxes)
        PlaceVolume(box, m_worldMatrix);
    PlaceVolume(m_boundingVolume, m_worldMatrix);

    // Both bounds take their centre and half extents once, from the final corners (an empty collision box gets
    // negative half extents that way, see the constructor, so that it meets no test).
    m_visibilityBounds.m_minimum = m_boundingVolume.m_worldMin;
    m_visibilityBounds.m_maximum = m_boundingVolume.m_worldMax;
    m_collisionBounds.FromVolumes(m_collisionBoxes);

    for (size_t i = 0; i < m_children.size(); ++i) {
        if (i + 1 < m_children.size())
            PrefetchPlacement(*m_children[i + 1]);
        CPGameObject& child = *m_children[i];
        child.m_transformChanged = false;
        child.m_parentMatrix = m_worldMatrix;
        child.m_dirty = true;
        child.UpdateTransform();
        m_collisionBounds.Enclose(child.m_collisionBounds);
        m_visibilityBounds.Enclose(child.m_visibilityBounds);
    }
    if (m_shadow)
        m_visibilityBounds.ExtendByShadow();
    m_collisionBounds.UpdateCentre();
    m_visibilityBounds.UpdateCentre();

    m_transformChanged = true;
    m_dirty = false;

    if (m_kind == GameObjectKind::Mesh) {
        if (!m_renderPart)
            ReportMissingPart("a mesh object without its render part");
        else if (m_renderGamePart)
            m_renderGamePart->SetWorldMatrix(m_worldMatrix);
    }
}

void CPGameObject::SetStatic(bool isStatic)
{
    m_static = isStatic;
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (CPGameObject* variant = m_lods[i].object.Get(); variant && variant != this)
            variant->SetStatic(isStatic);
    }
}

void CPGameObject::SetShadow(bool shadow)
{
    m_shadow = shadow;
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->SetShadow(shadow);
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (CPGameObject* variant = m_lods[i].object.Get(); variant && variant != this)
            variant->SetShadow(shadow);
    }
}

namespace {

// An object that has a script moves on its own, so neither it nor anything below it may sit in the shared
// static buffers.
void ClearStaticBelow(CPGameObject& object)
{
    object.SetStatic(false);
    for (const auto& child : object.GetChildren())
        ClearStaticBelow(*child);
}

} // namespace

void CPGameObject::SetScript(const CountedPtr<IPRunnable>& script)
{
    if (!script)
        return;
    m_static = false;
    for (size_t i = 0; i < m_children.size(); ++i)
        ClearStaticBelow(*m_children[i]);
    m_script = script;
}

void CPGameObject::AddAnimation(const std::string& name, const CountedPtr<IPRunnable>& track)
{
    m_hasAnimations = true;
    m_static = false;
    m_animations[name] = track;
    if (name == "idle") {
        m_idleTrack = track;
        if (IPGamePart* part = AsGamePart(track.Get()))
            part->SetLoop(true);
    }
}

CountedPtr<IPRunnable> CPGameObject::GetAnimation(const std::string& name) const
{
    auto found = m_animations.find(name);
    return found == m_animations.end() ? CountedPtr<IPRunnable>() : found->second;
}

void CPGameObject::SetAnimation(const AnimationRequest& request, bool restart)
{
    if (m_kind == GameObjectKind::Animated) {
        if (!m_renderPart)
            ReportMissingPart("an animated object without its animated part");
        else if (IPGamePart* part = AsGamePart(m_renderPart.Get()))
            part->Play(request, restart);
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->SetAnimation(request, restart);
}

bool CPGameObject::LoadDescription()
{
    return LoadXmlDocument(*m_description, "Data\\Descriptions\\" + m_descriptionName, TIXML_ENCODING_UNKNOWN);
}

void CPGameObject::SendToScript(const char* command, const std::string& params)
{
    SendScriptCommand(m_script.Get(), command, params);
}

IPRunnable* CPGameObject::ParticleTask()
{
    auto* task = dynamic_cast<IPRunnable*>(m_renderPart.Get());
    if (!task)
        ReportMissingPart(m_renderPart ? "a particle-system object whose part is not a task"
                                       : "a particle-system object without its task");
    return task;
}

void CPGameObject::ReportMissingPart(const char* what)
{
    if (m_partReported)
        return;
    m_partReported = true;
    LogError("%s: %s; the part is skipped", TypeName().c_str(), what);
}

void CPGameObject::Adopt(IPObject* made)
{
    m_made.push_back(made);
    if (auto* object = dynamic_cast<CPGameObject*>(made))
        object->m_maker = this;
}
