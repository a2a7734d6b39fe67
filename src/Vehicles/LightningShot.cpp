#include "Vehicles/LightningShot.h"

#include "Base/Log.h"
#include "Core/Timer.h"
#include "Render/Material.h"
#include "Render/RenderLayer.h"
#include "Scene/RenderObject.h"
#include "Vehicles/ShotPool.h"
#include "Vehicles/RaceLevel.h"

#include <cmath>

namespace {

constexpr size_t kParamCount = 9; // eight of the bolt's own, then the sound
// Speeds (units a second), damages and widths (units) beyond these come only from a broken line.
constexpr float kMaxBoltSpeed = 100000.0f;
constexpr float kMaxDamage = 100000.0f;
constexpr float kMaxHalfWidth = 100.0f;
constexpr float kMaxRange = 100000.0f;

CPGameObject* TopAncestor(CPGameObject* object)
{
    while (object && object->GetParent())
        object = object->GetParent();
    return object;
}

} // namespace

CPLightningShot::CPLightningShot(const std::string& shotName) : CPShot(shotName) {}

CPLightningShot::~CPLightningShot() = default;

CPShot* CPLightningShot::Clone() const
{
    auto* copy = new CPLightningShot(GetShotName());
    if (!m_params.empty())
        copy->SetParams(m_params);
    return copy;
}

bool CPLightningShot::SetParams(const std::vector<std::string>& params)
{
    if (params.size() < kParamCount) {
        LogError("CPLightningShot: \"%s\" needs %zu parameters, has %zu\n", GetShotName().c_str(), kParamCount,
                 params.size());
        return false;
    }
    // The whole list is checked before anything changes, so a refused list leaves the shot as it was. A bolt is
    // drawn in the world, below the layers of the screen.
    float boltSpeed = 0, damage = 0, halfWidth = 0;
    int32_t layer = 0;
    if (!ReadParam(params[1], "bolt speed", 0.0f, kMaxBoltSpeed, boltSpeed) ||
        !ReadParam(params[2], "damage", 0.0f, kMaxDamage, damage) ||
        !ReadParam(params[3], "half width", 0.0f, kMaxHalfWidth, halfWidth) ||
        !ReadParam(params[6], "render layer", 0, kScreenLayer - 1, layer))
        return false;
    // A ninth field before the sound, when there is one, is how far the bolt reaches.
    float range = kRange;
    if (params.size() > kParamCount) {
        if (!ReadParam(params[8], "range", 0.0f, kMaxRange, range))
            return false;
        if (!(range > 0.0f)) {
            LogError("CPLightningShot: \"%s\" has the range \"%s\"; a range is a length above 0\n",
                     GetShotName().c_str(), Excerpt(params[8]).c_str());
            return false;
        }
    }
    m_range = range;
    m_params = params;
    m_boltSpeed = boltSpeed;
    m_damage = m_listedDamage = damage;
    m_halfWidth = halfWidth;
    m_texture = params[4];
    m_effect = params[5];
    m_layer = layer;
    m_hitEffect = params[7];

    CPRenderObject* band = ResetRenderObject();
    if (MaterialManager* materials = GetMaterialManager())
        band->SetMaterial(materials->GetMaterial(m_layer, m_effect, {m_texture}));
    band->Indices() = {0, 1, 2, 0, 2, 3};
    const Vector2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Vector2& uv : corners) {
        MeshVertex vertex;
        vertex.diffuse = 0xFFFFFFFF;
        vertex.uv0 = uv;
        band->LocalVertices().push_back(vertex);
        band->WorldVertices().push_back(vertex);
    }
    return CPShot::SetParams(params);
}

void CPLightningShot::Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner)
{
    m_travelled = 0;
    CPShot::Launch(position, direction, speed, owner);
    m_start = position;
    // A launch speed of 0 or more takes the place of the third parameter's number, the damage a hit deals: a
    // weapon's shots hit with the number its catalogue record hands over as their speed. A launch at -1 (effects,
    // scripts) deals the listed number, also from a pooled bolt that a weapon launched before.
    m_damage = speed >= 0.0f ? speed : m_listedDamage;
    std::vector<MeshVertex>& world = GetRenderObject()->WorldVertices();
    if (world.size() == 4)
        world[1].uv0.x = world[2].uv0.x = 1.0f;
}

int32_t CPLightningShot::Step(CountedPtr<CPGameObject>& hit)
{
    const float s = g_frameTime * m_boltSpeed;
    m_travelled += s;
    if (m_travelled > m_range)
        return -1;

    const Vector3 head = GetPosition();
    RaceLevel* world = GetRaceLevel();
    if (world) {
        RayQuery query;
        query.ignoreObject = TopAncestor(GetOwner()); // a bolt never hits the car that fired it
        query.origin = head;
        query.direction = Vec3Normalize(m_direction);
        query.distance = s * Vec3Length(m_direction);
        if (world->HitsCars(query)) {
            m_hitPoint = query.hitPoint;
            if (CPShotPool* pool = GetEffectSpawner())
                pool->Spawn(m_hitEffect, head, query.hitPoint, -1.0f, nullptr);
            hit = query.hitObject;
            return 0;
        }
    }

    const Vector3 newHead = head + m_direction * s;
    SetPosition(newHead);
    UpdateTransform();
    const Vector3 eye = world ? world->GetCameraEye() : m_start;
    const Vector3 side = Vec3Normalize(Vec3Cross(newHead - m_start, eye - m_start)) * m_halfWidth;
    std::vector<MeshVertex>& band = GetRenderObject()->WorldVertices();
    if (band.size() == 4) {
        band[0].position = m_start + side;
        band[1].position = newHead + side;
        band[2].position = newHead - side;
        band[3].position = m_start - side;
    }
    SetTransformChanged(false); // the band keeps these world positions
    return 1;
}

bool CPLightningShot::IsAlive()
{
    CountedPtr<CPGameObject> hit;
    const int32_t state = Step(hit);
    if (hit && std::isfinite(m_damage)) {
        const Vector3 push = Vec3Normalize(m_direction) * m_damage;
        hit->Damage(m_hitPoint, push, m_damage, 0, false);
    }
    return state >= 1;
}
