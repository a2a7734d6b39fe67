/*
 * Tests a camera-facing sprite whose owner object supplies its position, and a light record that
 * follows its owner. The fixture ties a sprite-kind game object and the sprite to each other, and
 * PlaceCamera sets both the eye and the camera-to-world matrix as the global current camera.
 * Visibility and strength come from the sprite's cone and its direction, compared with the
 * horizontal way to the camera. Reading GetVertexCount is enough to decide visibility: the tests
 * read the strength back from m_colour right after it.
 */
#include "Scene/Sprite.h"

#include "Core/GameObject.h"
#include "Render/PerspectiveCamera.h"
#include "Scene/Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {


class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The owner and the sprite point at each other. TearDown detaches the part again before
        // the fixture's members are destroyed.
        m_owner.SetKind(GameObjectKind::Sprite);
        m_sprite->SetOwner(&m_owner);
        m_owner.SetRenderPart(m_sprite.get());
    }
    void TearDown() override
    {
        m_owner.SetRenderPart(nullptr);
        g_currentCamera = nullptr;
    }
    /// A camera at `eye`; its camera-to-world matrix is only a translation (axes of the world).
    void PlaceCamera(Vector3 eye)
    {
        m_camera->m_eye = eye;
        // With no rotation, the quad's sides lie along world x and y, so corners are the owner's
        // position plus or minus the sprite's half size.
        m_camera->m_viewInverse = MatrixTranslation(eye.x, eye.y, eye.z);
        g_currentCamera = m_camera.get();
    }

    std::unique_ptr<CPPerspectiveCamera> m_camera = std::make_unique<CPPerspectiveCamera>();
    // 0.5 is the half size: corners come out 0.5 either side of the owner.
    std::unique_ptr<CPSprite> m_sprite = std::make_unique<CPSprite>(0.5f);
    CPGameObject m_owner{"glow"};
};

TEST_F(SpriteTest, ConeDecidesVisibilityAndStrength)
{
    struct Case {
        const char* what;
        float cone;
        float angleOff;   ///< radians between the sprite's direction and the way to the camera
        bool visible;
        uint32_t colour;
    };
    // Cone 0 always shows at full colour, and a small negative cone never shows. A cone of -0.5
    // always shows at half strength (0x7F). A positive cone shows within its angle, fading to 30 %
    // (0x4C) at the edge.
    const Case cases[] = {
        {"cone 0: always, colour kept", 0.0f, 2.0f, true, 0xFFFFFFFF},
        {"just below 0: never", -0.05f, 0.0f, false, 0xFFFFFFFF},
        {"-0.5: always, dimmed", -0.5f, 3.0f, true, 0x7F7F7F7F},
        {"straight on: full", 0.5f, 0.0f, true, 0xFFFFFFFF},
        {"0.6 off a cone of 0.5", 0.5f, 0.6f, false, 0xFFFFFFFF},
        {"on the edge keeps 30 %", 0.5f, 0.4999f, true, 0x4C4C4C4C},
    };
    PlaceCamera({10, 0, 3}); // the height does not count: only the horizontal way to the camera
    for (const Case& c : cases) {
        // Counting writes the strength into m_colour, so each case starts again from white.
        m_sprite->m_colour = 0xFFFFFFFF;
        m_sprite->m_cone = c.cone;
        // With the camera along +x from the origin, a direction at angleOff in the xy plane is
        // angleOff away from the way to the camera.
        m_sprite->m_direction = {std::cos(c.angleOff), std::sin(c.angleOff), 0};
        EXPECT_EQ(m_sprite->GetVertexCount(), c.visible ? 4 : 0) << c.what;
        EXPECT_EQ(m_sprite->GetIndexCount(), c.visible ? 6 : 0) << c.what;
        EXPECT_EQ(m_sprite->m_colour, c.colour) << c.what;
    }
}

TEST_F(SpriteTest, DirectionTurnsWithTheTopmostAncestorAndACameraAboveSeesItAtAQuarterTurn)
{
    CPGameObject root("car");
    CPGameObject middle("body");
    root.AddChild(&middle);
    middle.AddChild(&m_owner);
    // The root's half turn carries +x to -x, so only the camera at -x sees the sprite. If the
    // middle object's quarter turn were applied too, the direction would point along y.
    root.SetRotation(QuaternionRotationYawPitchRoll(0, 0, kPi)); // turned half round about z
    middle.SetRotation(QuaternionRotationYawPitchRoll(0, 0, kPi / 2)); // only the topmost ancestor counts
    root.UpdateTransform();
    m_sprite->m_cone = 0.3f;
    m_sprite->m_direction = {1, 0, 0};
    PlaceCamera({-10, 0, 0});
    EXPECT_EQ(m_sprite->GetVertexCount(), 4);
    PlaceCamera({10, 0, 0});
    EXPECT_EQ(m_sprite->GetVertexCount(), 0);

    // Straight above: no horizontal way to the camera, so the angle is a quarter turn.
    PlaceCamera({0, 0, 20});
    // The angle is then exactly a quarter turn, so a cone just under it hides the sprite and one
    // just over shows it.
    m_sprite->m_cone = kPi / 2 - 0.01f;
    EXPECT_EQ(m_sprite->GetVertexCount(), 0);
    m_sprite->m_cone = kPi / 2 + 0.01f;
    EXPECT_EQ(m_sprite->GetVertexCount(), 4);
}

TEST_F(SpriteTest, QuadFacesTheCameraAtTheOwnersPosition)
{
    // The quad is centred on the owner's world position, which UpdateTransform makes current.
    m_owner.SetPosition({5, 6, 7});
    m_owner.UpdateTransform();
    PlaceCamera({0, 0, 0});
    m_sprite->m_uMin = 0.25f;
    m_sprite->m_vMax = 0.5f;
    MeshVertex vertices[4];
    uint16_t indices[6];
    ASSERT_EQ(m_sprite->GetVertexCount(), 4);
    m_sprite->FillBuffers(vertices, indices, 40, 0);
    // Corners run counter-clockwise from the lower left, at the owner's z. U ends at 1 and v
    // starts at 0 because only uMin and vMax were changed.
    const Vector3 corners[4] = {{4.5f, 5.5f, 7}, {5.5f, 5.5f, 7}, {5.5f, 6.5f, 7}, {4.5f, 6.5f, 7}};
    const float uvs[4][2] = {{0.25f, 0}, {1, 0}, {1, 0.5f}, {0.25f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].position, corners[i]) << i;
        EXPECT_EQ(vertices[i].uv0.x, uvs[i][0]) << i;
        EXPECT_EQ(vertices[i].uv0.y, uvs[i][1]) << i;
        EXPECT_EQ(vertices[i].diffuse, 0xFFFFFFFFu);
    }
    // The base 40 is added to each index, and the winding is 0-2-1, 0-3-2.
    const uint16_t expected[6] = {40, 42, 41, 40, 43, 42};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], expected[i]);

    // A quarter turn keeps the square and moves each corner to the next one's place.
    m_sprite->m_rotation = kPi / 2;
    m_sprite->FillBuffers(vertices, indices, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // Vertex i lands where corner i + 1 stood, with the uv unchanged.
        EXPECT_NEAR(vertices[i].position.x, corners[(i + 1) % 4].x, 1e-5f) << i;
        EXPECT_NEAR(vertices[i].position.y, corners[(i + 1) % 4].y, 1e-5f) << i;
        EXPECT_EQ(vertices[i].uv0.x, uvs[i][0]) << "the texture turns with it";
    }
}

TEST_F(SpriteTest, WithoutCameraOrOwnerEverythingStandsAtTheOrigin)
{
    CPSprite loose(1.0f);
    loose.m_cone = 0.5f;
    loose.m_direction = {1, 0, 0};
    // Eye and sprite both at the origin: no way to the camera, a quarter turn, hidden; counts and fill agree.
    EXPECT_EQ(loose.GetVertexCount(), 0);
    loose.m_cone = 0;
    MeshVertex vertices[4];
    uint16_t indices[6];
    ASSERT_EQ(loose.GetVertexCount(), 4);
    loose.FillBuffers(vertices, indices, 0, 0);
    // Size 1 puts the corners at plus or minus 1 around the origin.
    EXPECT_EQ(vertices[0].position, (Vector3{-1, -1, 0}));
    EXPECT_EQ(vertices[2].position, (Vector3{1, 1, 0}));
}

TEST(Light, RecordFollowsItsOwner)
{
    CPGameObject lamp("lamp");
    CPLight light;
    // Before it has an owner, the record is type 0 at the origin.
    EXPECT_EQ(light.m_light.Type, 0u);
    EXPECT_EQ(light.GetLightData()->Position.x, 0.0f);
    light.SetOwner(&lamp);
    lamp.SetPosition({1, 2, 3});
    lamp.UpdateTransform();
    EXPECT_EQ(light.GetLightData()->Position.z, 3.0f);
    lamp.SetPosition({4, 5, 6});
    lamp.UpdateTransform();
    const D3DLIGHT9* record = light.GetLightData();
    // GetLightData hands out the member record itself, updated from the owner's latest
    // UpdateTransform.
    EXPECT_EQ(record, &light.m_light);
    EXPECT_EQ(record->Position.x, 4.0f);
    EXPECT_EQ(record->Position.y, 5.0f);
    EXPECT_EQ(record->Position.z, 6.0f);
}

} // namespace
