// What a game object does when something reaches it from outside: ray hits, damage, fire, and the animated
// part's reports that an enemy controller acts on.

#include "Core/GameObject.h"

#include "Base/Log.h"
#include "Core/ScriptCommandSink.h"
#include "Core/TaskKernel.h"

#include <cstdio>

void CPGameObject::SetBoundingVolume(const BoundingVolume& volume)
{
    m_boundingVolume.Copy(volume);
    m_visibilityBounds.FromVolume(m_boundingVolume);
}

CountedPtr<CPGameObject> CPGameObject::GetScriptOwner()
{
    CPGameObject* node = this;
    while (!node->m_script && node->m_parent)
        node = node->m_parent;
    return node;
}

bool CPGameObject::HitTest(RayQuery& query)
{
    if (!m_collision || query.ignoreObject == this)
        return false;
    // Also refuses a NaN length, which every later comparison would let through unpredictably.
    if (!(query.distance > 0.0f))
        return false;
    if (!m_collisionBounds.IntersectSegment(query.origin, query.direction, query.distance))
        return false;

    bool hit = false;
    for (const BoundingVolume& box : m_collisionBoxes) {
        // Every box is tested: each hit shortens the distance, so the nearest box wins whatever the list order.
        if (box.IntersectRay(query.origin, query.direction, query.distance, query.hitPlane))
            hit = true;
    }
    if (hit) {
        query.hitPoint = query.origin + query.direction * query.distance;
        query.hitObject = this;
        query.hitOwner = GetScriptOwner();
    }
    bool any = hit;
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->HitTest(query))
            any = true;
    }
    return any;
}

void CPGameObject::Damage(const Vector3& point, const Vector3& vector, float amount, uint32_t extra, bool silent)
{
    if (m_script && !silent) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(amount));
        SendToScript("damage", text);
    }
    if (m_enemy) {
        // The enemy's own hit handling has no use for the extra value; both of its effect flags stay clear.
        if (auto& takeDamage = GetGameObjectHooks().enemyTakeDamage)
            takeDamage(*m_enemy, point, vector, amount, false, false);
    }
}

void CPGameObject::Flame()
{
    if (m_flameIndex >= 0) {
        const int32_t index = m_flameIndex;
        // An object catches fire once; a flame index that the table does not hold (it comes from data) is
        // dropped the same way, so it is reported only once.
        m_flameIndex = -1;
        auto& prototypeAt = GetGameObjectHooks().flamePrototype;
        IPRunnable* prototype = prototypeAt ? prototypeAt(index) : nullptr;
        CountedPtr<IPRunnable> task = prototype ? prototype->Clone() : CountedPtr<IPRunnable>();
        if (!prototype) {
            LogError("%s: flame %d is not in the flames table; nothing burns", TypeName().c_str(), index);
        } else if (!task) {
            LogError("%s: flame %d gives no copy; nothing burns", TypeName().c_str(), index);
        } else {
            Adopt(task.Get());
            task->SetPriority(200);
            if (TaskKernel* kernel = GetTaskKernel())
                kernel->AddTask(task);

            auto* flame = new CPGameObject("flame");
            Adopt(flame);
            flame->SetKind(GameObjectKind::ParticleSystem);
            flame->SetRenderPart(task);
            if (auto& attach = GetGameObjectHooks().attachParticleSystem)
                attach(*task, flame);
            AddChild(flame);

            SetPosition(m_position);
            UpdateTransform();
        }
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Flame();
}

void CPGameObject::ApplyFireMaterial()
{
    if (m_flameMaterial && (m_kind == GameObjectKind::Mesh || m_kind == GameObjectKind::Animated)) {
        if (!m_renderPart)
            ReportMissingPart("a burning object without its render part");
        else if (IPGamePart* part = AsGamePart(m_renderPart.Get()))
            part->SetMaterial(m_flameMaterial.Get());
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->ApplyFireMaterial();
}

void CPGameObject::PartAction()
{
    if (m_enemy) {
        if (auto& attackStep = GetGameObjectHooks().enemyAttackStep)
            attackStep(*m_enemy);
    }
}

void CPGameObject::OnPartAnimation()
{
    if (m_enemy) {
        if (auto& animationEnd = GetGameObjectHooks().enemyAnimationEnd)
            animationEnd(*m_enemy);
    }
}
