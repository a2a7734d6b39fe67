#include "ScriptedDriver.h"

#include "Core/Math.h"
#include "Core/Timer.h"
#include "Level/Level.h"

#include <cmath>
#include <numbers>

namespace {

/// The node whose centre is nearest `position` on the ground.
CPLine* NearestNode(const CPSpline& spline, const Vector3& position)
{
    CPLine* best = nullptr;
    float bestDistance = 0;
    for (const auto& node : spline.nodes) {
        const float dx = node->centre.x - position.x, dy = node->centre.y - position.y;
        const float distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = node.get();
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

void ScriptedDriver::Update()
{
    RacerObject* player = m_level.playerRacer.Get();
    if (!player || !m_level.pathSpline || m_level.pathSpline->nodes.empty())
        return;
    const int step = m_speed < 0 ? -1 : 1;
    Vector3 position = player->GetPosition();
    if (!m_target)
        m_target = CPSpline::Ahead(NearestNode(*m_level.pathSpline, position), step, m_level.reversed);
    float left = std::fabs(m_speed) * (std::isfinite(g_frameTime) ? g_frameTime : 0.0f);
    Vector3 direction;
    // Each node is reached at most once a pass; a pass at any speed ends.
    for (size_t reached = 0; m_target && left > 0 && reached <= m_level.pathSpline->nodes.size(); ++reached) {
        const Vector3 to{m_target->centre.x - position.x, m_target->centre.y - position.y, 0};
        const float length = Vec3Length(to);
        if (length > 0)
            direction = to * (1.0f / length);
        if (length > left) {
            position = position + direction * left;
            break;
        }
        position = {m_target->centre.x, m_target->centre.y, 0};
        left -= length;
        m_target = CPSpline::Ahead(m_target, step, m_level.reversed);
    }
    position.z = m_level.startLineCentre.z;
    player->SetPosition(position);
    // A car's nose is its local -Y: turning by the heading plus a quarter turn points it along the motion.
    if (Vec3Length(direction) > 0)
        player->SetRotation(QuaternionRotationAxis(
            {0, 0, 1}, std::atan2(direction.y, direction.x) + std::numbers::pi_v<float> / 2));
    player->UpdateTransform();
}
