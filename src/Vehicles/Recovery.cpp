// Track recovery: a car that has left the level's mesh, is falling or lies tipped over is put back on the path,
// upright and at rest, heading along the race, on a free spot of the nearest path node.

#include "Render/Camera.h"
#include "Scene/PhysicData.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>
#include <cmath>

namespace {

/// More tilt than 70 degrees counts as tipped over.
constexpr float kMaxTilt = 1.2217305f;
constexpr float kSearchRadius = 20.0f;
/// No car may come nearer a candidate spot than this.
constexpr float kClearance = 5.0f;

/// The rotation that points the nose (local -Y) along `heading`.
Quaternion Facing(float heading)
{
    return QuaternionRotationAxis({0, 0, 1}, heading + kPi / 2);
}

bool Overlaps(const BoundingBox& other, const Vector3& centre, const Vector3& halfExtents)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(other.m_centre[axis] - centre[axis]) > other.m_halfExtents[axis] + halfExtents[axis])
            return false;
    return true;
}

} // namespace

void RacerObject::RecoverToTrack(bool force)
{
    const Vector4 v = GetVelocity();
    const bool falling = 1.5f * (v.x * v.x + v.y * v.y) < v.z * v.z && v.z < -5.0f;
    const Vector3 down = Vec3Normalize(Vec3TransformNormal({0, 0, -1}, MatrixRotationQuaternion(GetRotation())));
    const float up = -down.z;
    // Lying exactly on its side the car is not counted as tilted.
    const float tilt = std::fabs(up) >= 0.0001f ? std::acos(std::clamp(up, -1.0f, 1.0f)) : 0.0f;

    if (m_locked || m_recoveryCooldown > 0)
        return;
    CPPhysicData* physics = GetPhysicData().Get();
    const bool offMesh = !physics || physics->m_candidateCount == 0;
    if (!force && !offMesh && !falling && std::fabs(tilt) <= kMaxTilt)
        return;
    RaceLevel* level = GetRaceLevel();
    if (!level || !level->FirstNode())
        return;

    m_recoveryCooldown = 1.0f;
    const bool isLevelPlayer = level->GetPlayerRacer() == this;
    if (isLevelPlayer) {
        m_flashTime = 0;
        m_flashFadeOut = true;
        m_flashFadeIn = false;
    }
    CPCamera* camera = isLevelPlayer ? level->GetCamera() : nullptr;
    const float reverse = level->reversed ? kPi : 0.0f;

    PathNode node = level->FirstNode();
    float heading = level->NearestPoint(GetPosition(), kSearchRadius, node) + reverse;
    if (camera)
        camera->SetYaw(heading);

    if (physics) {
        const KitBody body = physics->GetRigidBody();
        KitSetForce(body, {});
        KitSetTorque(body, {});
        KitSetAngularMomentum(body, {});
        KitSetVelocity(body, {});
    }

    const Vector3 candidates[3] = {level->NodeStart(node), level->NodeMiddle(node), level->NodeEnd(node)};
    Vector3 chosen = candidates[2]; // all blocked: the last one all the same
    for (const Vector3& candidate : candidates)
        if (!IsBlocked(candidate, *level)) {
            chosen = candidate;
            break;
        }
    const Vector3 position = chosen + Vector3{0, 0, 2};

    heading = level->NearestPoint(position, kSearchRadius, node) + reverse;
    PlaceAt(position, Facing(heading));
    if (camera)
        camera->SetYaw(heading);
    UpdateTransform();
}

bool RacerObject::IsBlocked(const Vector3& candidate, const RaceLevel& level) const
{
    const Vector3 halfExtents = GetVisibilityBounds().m_halfExtents;
    auto blocks = [&](const RacerObject* other) {
        if (!other || other == this)
            return false;
        const BoundingBox& bounds = other->GetVisibilityBounds();
        return Overlaps(bounds, candidate, halfExtents) || bounds.IntersectsSphere(candidate, kClearance);
    };
    return std::any_of(level.cars.begin(), level.cars.end(), blocks) || blocks(level.GetPlayerRacer());
}

void RacerObject::PlaceAt(const Vector3& position, const Quaternion& rotation)
{
    // Only the racer, its level-of-detail variants and its body move: the children's poses are relative to the
    // racer and follow it.
    SetPosition(position);
    SetRotation(rotation);
    for (LodEntry& lod : GetLodList())
        if (lod.object && lod.object.Get() != this) {
            lod.object->SetPosition(position);
            lod.object->SetRotation(rotation);
        }
    if (CPPhysicData* physics = GetPhysicData().Get()) {
        physics->SetPosition(position);
        physics->SetRotation(rotation);
    }
}
