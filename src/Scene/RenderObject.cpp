#include "Scene/RenderObject.h"

#include "Core/GameObject.h"
#include "Core/Random.h"
#include "Render/Material.h"
#include "Render/MeshBuffers.h"
#include "Render/Render.h"

#include <algorithm>
#include <cstring>

namespace {

// The wheels and their damaged forms move on their own and never dent with the body.
bool IsWheelName(const std::string& name)
{
    static const char* const wheels[] = {"w0", "w0d", "w1", "w1d", "w2", "w2d", "w3", "w3d"};
    return std::any_of(std::begin(wheels), std::end(wheels), [&](const char* wheel) { return name == wheel; });
}

float Distance(const Vector3& a, const Vector3& b)
{
    return Vec3Length(a - b);
}

// Positions of world matrices are affine, so the homogeneous divide of a full transform is left out.
inline Vector3 TransformPoint(const Vector3& p, const Matrix& m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

inline Vector3 TransformDirection(const Vector3& v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

/// One roughening angle: within +-0.05 radians.
float RoughAngle()
{
    return 0.05f - static_cast<float>(RandomInt()) * (1.0f / 32767.0f) * 0.1f;
}

} // namespace

CPRenderObject::CPRenderObject(CPGameObject* owner) : m_owner(owner) {}

CPRenderObject::~CPRenderObject()
{
    ReleaseZones();
}

int32_t CPRenderObject::GetVertexCount()
{
    return m_worldVertices.size() == m_localVertices.size() ? static_cast<int32_t>(m_localVertices.size()) : 0;
}

int32_t CPRenderObject::GetIndexCount()
{
    return GetVertexCount() ? static_cast<int32_t>(m_indices.size()) : 0;
}

void CPRenderObject::FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t /*flag*/)
{
    if (m_static || m_worldVertices.empty() || m_worldVertices.size() != m_localVertices.size())
        return;
    if (m_owner && m_owner->IsTransformChanged()) {
        RefreshWorldVertices();
        m_owner->SetTransformChanged(false);
    }
    const auto count = static_cast<int32_t>(m_worldVertices.size());
    if (m_hasVertexEffects && !m_vertexEffects.empty()) {
        // The first effect reads the world copy, every later one works on what the one before wrote.
        m_vertexEffects.front()->Apply(vertices, m_worldVertices.data(), count);
        for (size_t i = 1; i < m_vertexEffects.size(); ++i)
            m_vertexEffects[i]->Apply(vertices, vertices, count);
    } else {
        std::memcpy(vertices, m_worldVertices.data(), m_worldVertices.size() * sizeof(MeshVertex));
    }
    const size_t indexCount = m_indices.size();
    const uint16_t* source = m_indices.data();
    for (size_t i = 0; i < indexCount; ++i)
        indices[i] = static_cast<uint16_t>(source[i] + baseVertex);
}

void CPRenderObject::FillIndices(uint16_t* indices, int32_t /*unused*/, uint16_t* firstIndex, uint16_t* lastIndex)
{
    if (m_worldVertices.empty() || m_indices.empty())
        return;
    std::memcpy(indices, m_indices.data(), m_indices.size() * sizeof(uint16_t));
    if (firstIndex)
        *firstIndex = m_indices.front();
    if (lastIndex)
        *lastIndex = m_indices.back();
}

void CPRenderObject::GetMaterial(CountedPtr<CPMaterial>& material) const
{
    material = m_material;
}

IPObject* CPRenderObject::CloneFor(CPGameObject& owner)
{
    auto* copy = new CPRenderObject(&owner);
    copy->CopyFrom(this);
    copy->SetOwner(&owner);
    return copy;
}

void CPRenderObject::SetMaterial(CPMaterial* material)
{
    SetMaterial(CountedPtr<CPMaterial>(material));
}

void CPRenderObject::SetMaterial(const CountedPtr<CPMaterial>& material)
{
    m_material = material;
}

void CPRenderObject::CopyFrom(const CountedPtr<CPRenderObject>& sourcePointer)
{
    const CPRenderObject* source = sourcePointer.Get();
    if (!source || source == this)
        return;
    m_owner = source->m_owner;
    m_localVertices = source->m_localVertices;
    m_worldVertices = source->m_worldVertices;
    m_indices = source->m_indices;
    m_material = source->m_material;
    SetStatic(source->IsStatic());
    // A static copy draws from the same cached geometry, found again under the same name.
    if (m_static) {
        ShareMeshBuffers(source->m_meshBufferName);
        if (!m_meshBuffers)
            m_meshBuffers = source->m_meshBuffers;
    }
    m_hasVertexEffects = source->m_hasVertexEffects;
    m_vertexEffects.clear();
    for (const auto& effect : source->m_vertexEffects)
        m_vertexEffects.push_back(effect->Clone());
    m_worldMatrix = source->m_worldMatrix;
}

void CPRenderObject::ShareMeshBuffers(const std::string& name)
{
    m_meshBufferName = name;
    m_meshBuffers = nullptr;
    // An object without geometry has nothing to cache (the cache would report it as an error).
    if (m_localVertices.empty() || m_indices.empty())
        return;
    if (CPRender* render = GetRender()) {
        m_meshBuffers = render->GetMeshBuffers(name, m_localVertices.data(), m_indices.data(),
                                               static_cast<int32_t>(m_localVertices.size()),
                                               static_cast<int32_t>(m_indices.size()));
    }
}

void CPRenderObject::TransformVertices(const Matrix& transform)
{
    const Matrix matrix = transform;
    for (MeshVertex& v : m_localVertices) {
        v.position = TransformPoint(v.position, matrix);
        v.normal = TransformDirection(v.normal, matrix);
    }
}

void CPRenderObject::AddVertexEffect(std::unique_ptr<TextureAnimator> effect)
{
    if (!effect)
        return;
    m_vertexEffects.push_back(std::move(effect));
    m_hasVertexEffects = true;
}

size_t CPRenderObject::HeldBytes() const
{
    size_t bytes = sizeof(*this) + m_meshBufferName.capacity() +
                   (m_localVertices.capacity() + m_worldVertices.capacity()) * sizeof(MeshVertex) +
                   m_indices.capacity() * sizeof(uint16_t) + m_vertexEffects.size() * sizeof(TextureAnimator);
    for (const DamageZone& zone : m_zones) {
        bytes += sizeof(zone);
        for (const auto& point : zone.points)
            bytes += sizeof(point) + point.capacity() * sizeof(DamageVertex);
    }
    return bytes;
}

void CPRenderObject::RefreshWorldVertices()
{
    // A copy of the matrix: the stores below could otherwise alias it and force a reload per vertex.
    const Matrix world = m_owner->GetWorldMatrix();
    const size_t count = m_localVertices.size();
    const MeshVertex* local = m_localVertices.data();
    MeshVertex* out = m_worldVertices.data();
    // Specular colours and texture coordinates of the world copy keep what they were built with.
    for (size_t i = 0; i < count; ++i) {
        out[i].position = TransformPoint(local[i].position, world);
        out[i].normal = TransformDirection(local[i].normal, world);
        out[i].diffuse = local[i].diffuse;
    }
    if (!m_deformable)
        return;
    for (DamageZone& zone : m_zones) {
        if (zone.damage >= 1.0f)
            continue; // a wrecked zone keeps its last box
        zone.bounds.m_world = zone.bounds.m_local * world;
        zone.bounds.Update();
    }
}

void CPRenderObject::ReleaseZones()
{
    // A zone counts every part it holds vertices of. The parts of a car may be deleted in any order, so a part
    // that is already gone is dropped without being reached.
    for (DamageZone& zone : m_zones) {
        for (auto& point : zone.points) {
            for (DamageVertex& vertex : point) {
                if (vertex.object != this && IsLiveObject(vertex.object))
                    vertex.object->Release();
            }
        }
    }
    m_zones.clear();
}

void CPRenderObject::BuildDamageZones()
{
    ReleaseZones();
    m_deformable = true;

    // Vertices of this object, then of every other mesh part of the owner's tree in its walk order.
    std::vector<DamageVertex> references;
    auto collect = [&](CPRenderObject* part) {
        for (size_t i = 0; i < part->m_localVertices.size(); ++i) {
            part->m_localVertices[i].diffuse = 0xFFFFFFFF;
            references.push_back({part, static_cast<int32_t>(i)});
        }
    };
    collect(this);
    if (m_owner) {
        std::vector<CountedPtr<CPGameObject>> tree;
        m_owner->Collect(tree);
        for (const auto& object : tree) {
            if (object->GetKind() != GameObjectKind::Mesh || IsWheelName(object->GetName()))
                continue;
            auto* part = dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get());
            // This object's own vertices are in the list already.
            if (part && part != this)
                collect(part);
        }
    }
    auto position = [](const DamageVertex& v) -> const Vector3& {
        return v.object->m_localVertices[static_cast<size_t>(v.index)].position;
    };

    // Vertices closer than 0.1 to a point's first vertex make one point.
    std::vector<std::vector<DamageVertex>> points;
    std::vector<bool> taken(references.size(), false);
    for (size_t i = 0; i < references.size(); ++i) {
        if (taken[i])
            continue;
        taken[i] = true;
        std::vector<DamageVertex> point{references[i]};
        const Vector3 start = position(references[i]);
        for (size_t j = i + 1; j < references.size(); ++j) {
            if (!taken[j] && Distance(position(references[j]), start) < 0.1f) {
                taken[j] = true;
                point.push_back(references[j]);
            }
        }
        points.push_back(std::move(point));
    }

    // Points whose first vertex lies closer than 0.3 to a zone's first point make one zone.
    std::vector<bool> pointTaken(points.size(), false);
    const Matrix world = m_owner ? m_owner->GetWorldMatrix() : MatrixIdentity();
    for (size_t i = 0; i < points.size(); ++i) {
        if (pointTaken[i])
            continue;
        pointTaken[i] = true;
        DamageZone zone;
        zone.points.push_back(points[i]);
        const Vector3 start = position(points[i].front());
        for (size_t j = i + 1; j < points.size(); ++j) {
            if (!pointTaken[j] && Distance(position(points[j].front()), start) < 0.3f) {
                pointTaken[j] = true;
                zone.points.push_back(points[j]);
            }
        }
        Vector3 minimum = position(zone.points.front().front());
        Vector3 maximum = minimum;
        for (const auto& point : zone.points) {
            minimum = Vec3Minimize(minimum, position(point.front()));
            maximum = Vec3Maximize(maximum, position(point.front()));
        }
        // Zones of a single spot, or too small to hit, get a box of 0.6 around their first corner.
        if ((minimum == maximum) || Distance(minimum, maximum) < 0.4f) {
            zone.bounds = BoundingVolume(minimum, {0.3f, 0.3f, 0.3f});
        } else {
            const Vector3 half = (maximum - minimum) * 0.5f;
            zone.bounds = BoundingVolume(minimum + half, half);
        }
        zone.bounds.m_local = MatrixIdentity();
        zone.bounds.m_world = world;
        zone.bounds.Update();
        m_zones.push_back(std::move(zone));
    }

    for (DamageZone& zone : m_zones) {
        for (auto& point : zone.points) {
            for (DamageVertex& vertex : point) {
                if (vertex.object != this)
                    vertex.object->AddRef();
            }
        }
    }
}

void CPRenderObject::ApplyDamage(const Vector3& point, const Vector3& direction, float impact)
{
    if (!m_deformable || !(impact > 0.01f))
        return;
    for (DamageZone& zone : m_zones) {
        if (zone.damage >= 1.0f)
            continue;
        float distance = 1.7f;
        Vector4 plane;
        if (!zone.bounds.IntersectRay(point, direction, distance, plane))
            continue;
        zone.damage += impact;
        for (auto& spot : zone.points) {
            for (DamageVertex& vertex : spot) {
                std::vector<MeshVertex>& part = vertex.object->m_localVertices;
                if (static_cast<size_t>(vertex.index) >= part.size())
                    continue; // the part was rebuilt smaller since the zones were made
                MeshVertex& v = part[static_cast<size_t>(vertex.index)];
                // Drawn in this order: roll, pitch, yaw.
                const float roll = RoughAngle();
                const float pitch = RoughAngle();
                const float yaw = RoughAngle();
                v.normal = Vec3Normalize(Vec3TransformNormal(v.normal, MatrixRotationYawPitchRoll(yaw, pitch, roll)));
                v.diffuse = 0x96FFFFFF;
            }
        }
    }
}
