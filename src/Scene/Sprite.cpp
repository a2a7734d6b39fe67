#include "Scene/Sprite.h"

#include "Core/GameObject.h"
#include "Core/Geometry.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Core/TextNumbers.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t Grey(int32_t level)
{
    const auto b = static_cast<uint32_t>(level) & 0xFFu; // only the low byte of the level counts
    return b << 24 | b << 16 | b << 8 | b;
}

/// The owner's world position; a sprite without owner stands at the origin.
Vector3 WorldPosition(const CPGameObject* owner)
{
    if (!owner)
        return {};
    const Matrix& world = owner->GetWorldMatrix();
    return {world.m[3][0], world.m[3][1], world.m[3][2]};
}

} // namespace

CPSprite::CPSprite(float size) : m_size(size) {}

CPSprite::~CPSprite() = default;

bool CPSprite::TestVisibility()
{
    if (m_cone < 0.0f) {
        m_visible = !(m_cone > -0.1f);
        if (m_visible)
            m_colour = Grey(FloatToIntSaturated(-m_cone * 255.0f));
        return m_visible;
    }
    if (!(m_cone > 0.0f)) {
        m_visible = true;
        return true;
    }
    // Before any level there is no camera: it then stands at the origin.
    ConeInputs inputs;
    inputs.eye = g_currentCamera ? g_currentCamera->m_eye : Vector3{};
    inputs.position = WorldPosition(m_owner);
    inputs.direction = m_direction;
    inputs.cone = m_cone;
    // The direction is given in the frame of the whole model, so it turns with the topmost ancestor.
    if (m_owner) {
        const CPGameObject* top = m_owner;
        while (top->GetParent())
            top = top->GetParent();
        inputs.turned = 1;
        inputs.rotation = top->GetRotation();
    }
    // The batcher asks three times a frame with the same camera and pose; the answer is worked out once.
    if (m_coneValid && std::memcmp(&inputs, &m_coneInputs, sizeof inputs) == 0) {
        m_visible = m_coneVisible;
        if (m_visible)
            m_colour = m_coneColour;
        return m_visible;
    }
    const Vector3 toCamera{inputs.eye.x - inputs.position.x, inputs.eye.y - inputs.position.y, 0.0f};
    Vector3 direction = m_direction;
    if (inputs.turned)
        direction = Vec3TransformNormal(direction, MatrixRotationQuaternion(inputs.rotation));
    const float angle = std::fabs(ClampedAcos(Vec3Dot(Vec3Normalize(toCamera), Vec3Normalize(direction))));
    m_visible = !(angle > m_cone);
    if (m_visible)
        m_colour = Grey(FloatToIntSaturated((1.0f - 0.7f * angle / m_cone) * 255.0f));
    m_coneInputs = inputs;
    m_coneValid = true;
    m_coneVisible = m_visible;
    m_coneColour = m_colour;
    return m_visible;
}

int32_t CPSprite::GetVertexCount()
{
    return TestVisibility() ? 4 : 0;
}

int32_t CPSprite::GetIndexCount()
{
    return TestVisibility() ? 6 : 0;
}

void CPSprite::FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t /*flag*/)
{
    if (!TestVisibility())
        return;
    // The camera's own axes, moved to the sprite and turned in the view plane: rows 0 and 1 of
    // Rz(rotation) x frame are the frame's first two rows turned by the angle.
    Matrix frame = g_currentCamera ? g_currentCamera->m_viewInverse : MatrixIdentity();
    const Vector3 position = WorldPosition(m_owner);
    frame.m[3][0] = position.x;
    frame.m[3][1] = position.y;
    frame.m[3][2] = position.z;
    if (m_rotation != m_cachedRotation) {
        m_cachedRotation = m_rotation;
        m_cachedCos = std::cos(m_rotation);
        m_cachedSin = std::sin(m_rotation);
    }
    const float c = m_cachedCos, sn = m_cachedSin;
    float xAxis[4], yAxis[4];
    for (int k = 0; k < 4; ++k) {
        xAxis[k] = c * frame.m[0][k] + sn * frame.m[1][k];
        yAxis[k] = -sn * frame.m[0][k] + c * frame.m[1][k];
    }

    const float s = m_size;
    const float cornerX[4] = {-s, s, s, -s};
    const float cornerY[4] = {-s, -s, s, s};
    const Vector2 uvs[4] = {{m_uMin, m_vMin}, {m_uMax, m_vMin}, {m_uMax, m_vMax}, {m_uMin, m_vMax}};
    // The square faces the camera: its normal points back along the view axis.
    const Vector3 normal = Vec3Normalize({-frame.m[2][0], -frame.m[2][1], -frame.m[2][2]});
    MeshVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        float p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = cornerX[i] * xAxis[k] + cornerY[i] * yAxis[k] + frame.m[3][k];
        const float w = p[3];
        quad[i].position = {p[0] / w, p[1] / w, p[2] / w};
        quad[i].normal = normal;
        quad[i].diffuse = m_colour;
        quad[i].specular = 0;
        quad[i].uv0 = uvs[i];
        quad[i].uv1 = uvs[i];
    }
    for (const auto& effect : m_vertexEffects)
        effect->Apply(quad, quad, 4);
    for (int i = 0; i < 4; ++i)
        vertices[i] = quad[i];
    const uint16_t b = baseVertex;
    const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i)
        indices[i] = static_cast<uint16_t>(b + order[i]);
}

void CPSprite::GetMaterial(CountedPtr<CPMaterial>& material) const
{
    material = m_material;
}

void CPSprite::SetMaterial(CPMaterial* material)
{
    SetMaterial(CountedPtr<CPMaterial>(material));
}

void CPSprite::SetMaterial(const CountedPtr<CPMaterial>& material)
{
    m_material = material;
}

void CPSprite::AddVertexEffect(std::unique_ptr<TextureAnimator> effect)
{
    if (!effect)
        return;
    m_vertexEffects.push_back(std::move(effect));
    m_hasVertexEffects = true;
}

CPSprite* CPSprite::Clone(CPGameObject* owner) const
{
    auto* copy = new CPSprite(m_size);
    copy->m_rotation = m_rotation;
    copy->m_colour = m_colour;
    copy->m_uMin = m_uMin;
    copy->m_vMin = m_vMin;
    copy->m_uMax = m_uMax;
    copy->m_vMax = m_vMax;
    copy->m_direction = m_direction;
    copy->m_cone = m_cone;
    copy->m_visible = m_visible;
    copy->m_hasVertexEffects = m_hasVertexEffects;
    for (const auto& effect : m_vertexEffects)
        copy->m_vertexEffects.push_back(effect->Clone());
    copy->m_owner = owner;
    copy->m_material = m_material;
    return copy;
}
