/*
 * SkyBody builds one quad; each Draw finds the body's orbit point from the phase, turns the quad
 * to face the centre with an upright twist, transforms its vertices and draws them. Textures and
 * both effect names must be set before Build, which loads the texture at the current index and
 * starts on effect 1. WeatherList reads entries of fifteen lines each, keeping only whole ones.
 */
#include "DynamicSky/SkyBody.h"

#include "Base/Log.h"
#include "Core/Geometry.h"
#include "DynamicSky/SkyFile.h"

namespace {

constexpr uint32_t kBodyColour = 0xFF000014u;

} // namespace

void SkyBody::SetOrbitAxis(const Vector3& axis)
{
    // Turns +Z onto the axis about their cross product by the angle between them: axis (1, 0, 0)
    // gives turning axis (0, 1, 0) and a quarter turn.
    m_axis = Vec3Normalize(axis);
    const Vector3 z{0, 0, 1};
    // An axis along +-Z has no turning axis; the rotation is then the identity.
    m_baseRotation = MatrixRotationAxis(Vec3Cross(z, m_axis), ClampedAcos(Vec3Dot(z, m_axis)));
}

void SkyBody::SetEffectNames(const std::string& first, const std::string& second)
{
    m_effectNames[0] = first;
    m_effectNames[1] = second;
}

void SkyBody::Build(float h)
{
    const Vector3 corners[4] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<MeshVertex> vertices(4);
    for (size_t i = 0; i < 4; ++i) {
        vertices[i].position = corners[i];
        vertices[i].normal = {1, 1, 1};
        vertices[i].diffuse = kBodyColour;
        vertices[i].uv0 = uv[i];
    }
    Upload(vertices, {0, 1, 2, 0, 2, 3}, false);
    // The size_t cast makes a negative index fail the check too; without a valid index the quad is
    // built with no texture loaded.
    if (static_cast<size_t>(m_textureIndex) < m_textures.size())
        LoadTexture(m_textures[static_cast<size_t>(m_textureIndex)]);
    m_effectChoice = 1;
    LoadEffect(m_effectNames[1]);
}

void SkyBody::SelectEffect(int32_t choice)
{
    if (choice != 0 && choice != 1) {
        LogError("SkyBody: effect choice %d is neither 0 nor 1; the effect stays\n", choice);
        return;
    }
    m_effectChoice = choice;
    LoadEffect(m_effectNames[choice]);
}

void SkyBody::NextTexture()
{
    if (m_textures.empty())
        return;
    m_textureIndex = (m_textureIndex + 1) % static_cast<int32_t>(m_textures.size());
    LoadTexture(m_textures[static_cast<size_t>(m_textureIndex)]);
}

void SkyBody::SetVertexAlpha(uint32_t alpha)
{
    // Only the low byte of alpha counts, so 300 gives 44; the colour byte matches kBodyColour.
    // Both vertex copies change, so the drawn vertices and later transforms agree.
    const uint32_t colour = (alpha & 0xFFu) << 24 | 0x14u;
    for (MeshVertex& v : SourceVertices())
        v.diffuse = colour;
    for (MeshVertex& v : DrawnVertices())
        v.diffuse = colour;
}

Vector3 SkyBody::OrbitPosition() const
{
    const float angle = m_baseAngle - m_phase + kPi;
    const Matrix orbit = MatrixRotationAxis(m_axis, angle) * m_baseRotation;
    // The point stays m_radius from the origin whatever the phase, as both factors are rotations;
    // at phase and base angle 0 the turn about the axis is half a turn.
    return Vec3TransformCoord({m_radius, 0, 0}, orbit);
}

HRESULT SkyBody::Draw(float frameTime)
{
    m_position = OrbitPosition();
    const Vector3 d = Vec3Normalize(-m_position);
    // Turns the quad's Y onto d, the direction from the body to the centre, so its face looks at
    // the centre.
    const Matrix a = MatrixRotationAxis(Vec3Cross({0, 1, 0}, d), ClampedAcos(d.y));
    const Matrix s = MatrixScaling(m_scale, m_scale, m_scale);

    // A reference direction across the body, so that its quad keeps an upright turn around the line of sight.
    Vector3 v = Vec3Normalize({-m_position.x, 0, -m_position.z});
    v = Vec3TransformNormal(v, MatrixRotationY(kHalfPi));
    // v is square to the line of sight and horizontal, so turning the line of sight a quarter
    // about v gives w, square to it in its vertical plane; b turns the quad's turned Z edge, u,
    // onto w.
    const Vector3 w = Vec3Normalize(Vec3TransformNormal(-m_position, MatrixRotationAxis(v, kHalfPi)));
    const Vector3 u = Vec3TransformNormal({0, 0, 1}, a);
    const Matrix b = MatrixRotationAxis(Vec3Cross(u, w), ClampedAcos(Vec3Dot(u, w)));
    const Matrix world = s * a * b * MatrixTranslation(m_position.x, m_position.y, m_position.z);

    TransformVertices(world);
    Upload(SourceVertices(), Indices(), true);
    return VertexObject::Draw(frameTime);
}

void WeatherList::Load(const std::string& name)
{
    m_entries.clear();
    SkyFile file;
    if (!file.Open(name) || !file.Next())
        return;
    const int32_t count = file.Int();
    for (int32_t i = 0; i < count; ++i) {
        WeatherEntry e;
        bool complete = true;
        // Once a read fails, complete stays false and the && skips any further Next, so the rest
        // of the entry is not read.
        auto next = [&]() -> bool { return complete = complete && file.Next(); };
        if (next())
            e.fadeTime = file.Float();
        if (next())
            e.duration = file.Float();
        if (next())
            e.variation = file.Float();
        if (next())
            e.cloudType = file.Text();
        if (next())
            e.value1 = file.Int();
        if (next())
            e.value2 = file.Int();
        if (next())
            e.value3 = file.Float();
        if (next())
            e.value4 = file.Float();
        if (next())
            e.value5 = file.Int();
        if (next())
            e.value6 = file.Float();
        if (next())
            e.value7 = file.Int();
        if (next())
            e.value8 = file.Int();
        if (next())
            e.overcast = file.Int();
        if (next())
            e.probability = file.Float();
        if (next())
            e.value9 = file.Int();
        // A partial entry is dropped, and so is every entry after it.
        if (!complete) {
            LogError("%s: the text ends in weather entry %d of %d; %zu entries kept\n", file.Path().c_str(), i,
                     count, m_entries.size());
            return;
        }
        m_entries.push_back(e);
    }
}
