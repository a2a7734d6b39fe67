/*
 * Tests the spot batch, which keeps one quad per spot lying flat above the ground, as it fills
 * vertex and index buffers, ages and drops spots, fades them and picks atlas cells. The fixture's
 * Add builds a Particle and pushes it into the batch, and Fill sizes both buffers from the batch's
 * own counts before filling them. Global state (the frame time and the current camera) is saved or
 * cleared around each test, because UpdateParticles reads both. The last test reaches the batch
 * through the particles manager, filed under a type name.
 */
#include "Scene/SpotBatchObject.h"

#include "Core/Timer.h"
#include "Render/PerspectiveCamera.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {


class SpotBatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // UpdateParticles ages spots by g_frameTime, so the value is saved here and restored in
        // TearDown.
        m_savedFrameTime = g_frameTime;
        g_currentCamera = nullptr;
    }
    void TearDown() override
    {
        g_frameTime = m_savedFrameTime;
        g_currentCamera = nullptr;
    }
    // The velocity field carries the spot's angles in radians (kPi is a half turn about x). Size
    // is half the quad's side: size 1 at (5, 5) gives corners from 4 to 6.
    void Add(Vector3 position, float size = 1.0f, Vector3 angles = {}, float life = 100.0f, bool fade = false)
    {
        Particle spot;
        spot.position = position;
        spot.velocity = angles;
        spot.size = size;
        spot.life = life;
        spot.fade = fade;
        m_spots.PushParticle(std::move(spot));
    }
    std::vector<MeshVertex> Fill(std::vector<uint16_t>* indices = nullptr)
    {
        // Buffers are sized from the batch's counts (two spots give 8 vertices and 12 indices), so
        // a count that disagrees with what FillBuffers writes shows up as a size or value
        // mismatch.
        std::vector<MeshVertex> v(static_cast<size_t>(m_spots.GetVertexCount()));
        std::vector<uint16_t> i(static_cast<size_t>(m_spots.GetIndexCount()));
        // Base vertex 8 makes the offset visible in the indices: the first quad reads 8 to 11
        // rather than 0 to 3.
        m_spots.FillBuffers(v.data(), i.data(), 8, 0);
        if (indices)
            *indices = i;
        return v;
    }

    SpotBatchObject m_spots;
    float m_savedFrameTime = 0.0f;
};

// Rotated corners come from sine and cosine, so exact equality is not expected.
void ExpectNear(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST_F(SpotBatchTest, QuadCornersFloatAboveTheSpotsPlane)
{
    Add({5, 5, 0});
    Add({0, 0, 0}, 2.0f, {kPi, 0, 0});
    std::vector<uint16_t> indices;
    const std::vector<MeshVertex> v = Fill(&indices);
    ASSERT_EQ(v.size(), 8u);
    // Corners run counter-clockwise from the low-x, low-y one, each 0.03 above the spot's z.
    ExpectNear(v[0].position, {4, 4, 0.03f});
    ExpectNear(v[1].position, {6, 4, 0.03f});
    ExpectNear(v[2].position, {6, 6, 0.03f});
    ExpectNear(v[3].position, {4, 6, 0.03f});
    EXPECT_EQ(v[0].normal, (Vector3{0, 0, 1}));
    EXPECT_EQ(v[2].uv0.x, 1.0f);
    EXPECT_EQ(v[2].uv0.y, 1.0f);
    // Half a turn about x mirrors y and puts the quad below the plane.
    ExpectNear(v[4].position, {-2, 2, -0.03f});
    // Two triangles a quad, 0-1-2 and 0-2-3, offset by the base 8 and then by 4 for the second
    // spot.
    EXPECT_EQ(indices, (std::vector<uint16_t>{8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15}));
}

TEST_F(SpotBatchTest, SpotsFarFromTheCameraTargetGo)
{
    auto camera = std::make_unique<CPPerspectiveCamera>();
    // The limit is measured horizontally from the target: (10, 0, 100) stays though it is 50
    // above, while (10.01, 0, 0) and (0, -10.5, 0) go, so exactly 10 is kept.
    camera->m_target = {0, 0, 50};
    g_currentCamera = camera.get();
    Add({10, 0, 100});
    Add({10.01f, 0, 0});
    Add({0, -10, 0});
    Add({0, -10.5f, 0});
    g_frameTime = 0.1f;
    m_spots.UpdateParticles();
    ASSERT_EQ(m_spots.GetParticles().size(), 2u);
    EXPECT_EQ(m_spots.GetParticles()[0].position.x, 10.0f);
    EXPECT_EQ(m_spots.GetParticles()[1].position.y, -10.0f);
    // The surviving spot's age grew by one frame time.
    EXPECT_FLOAT_EQ(m_spots.GetParticles()[0].age, 0.1f);
    g_currentCamera = nullptr;
}

TEST_F(SpotBatchTest, FadeOverTheLastFortyPercent)
{
    Add({0, 0, 0}, 1.0f, {}, 10.0f, true);
    struct Case {
        float age;
        uint32_t colour;
    };
    // With life 10 the colour stays full up to age 6 and then falls linearly to 0 at 10. Age 8 is
    // halfway, so each of the four channels, alpha included, reads 0x80.
    for (const Case c : {Case{0, 0xFFFFFFFF}, Case{6, 0xFFFFFFFF}, Case{8, 0x80808080}, Case{10, 0}}) {
        SCOPED_TRACE(c.age);
        m_spots.GetParticles()[0].age = c.age;
        EXPECT_EQ(Fill()[0].diffuse, c.colour);
    }
    g_frameTime = 0.5f;
    m_spots.GetParticles()[0].age = 10.0f;
    // The update that starts at age 10 keeps the spot (the life check sees 10, not yet past 10)
    // and ages it to 10.5. The next update drops it.
    m_spots.UpdateParticles();
    EXPECT_EQ(m_spots.GetParticles().size(), 1u) << "kept while its age is not past its life";
    m_spots.UpdateParticles();
    EXPECT_TRUE(m_spots.GetParticles().empty());
    EXPECT_FALSE(m_spots.IsActive());
}

TEST_F(SpotBatchTest, RemovingTheMiddleSpotKeepsThePairs)
{
    Add({1, 0, 0});
    // Life 0.5 with a frame time of 1: the first update ages it to 1, and the second finds it past
    // its life and removes it.
    Add({2, 0, 0}, 1.0f, {}, 0.5f);
    Add({3, 0, 0});
    g_frameTime = 1.0f;
    m_spots.UpdateParticles(); // the middle one ages past its life
    m_spots.UpdateParticles();
    ASSERT_EQ(m_spots.GetParticles().size(), 2u);
    // Quads stays paired with the particles, so removing the middle spot must also drop its quad.
    ASSERT_EQ(m_spots.Quads().size(), 2u);
    const std::vector<MeshVertex> v = Fill();
    // The third spot, at x 3, now fills vertices 4 to 7, so its quad starts at x 2.
    ExpectNear(v[0].position, {0, -1, 0.03f});
    ExpectNear(v[4].position, {2, -1, 0.03f});
}

TEST_F(SpotBatchTest, AtlasCellFromTheAge)
{
    // A 2×2 atlas. Cells are half a unit wide and tall, and cell n starts at (m_cellU[n],
    // m_cellV[n]).
    m_spots.m_atlas = true;
    m_spots.m_cellCount = 4;
    m_spots.m_cellU = {0, 0.5f, 0, 0.5f};
    m_spots.m_cellV = {0, 0, 0.5f, 0.5f};
    m_spots.m_cellWidth = m_spots.m_cellHeight = 0.5f;
    Add({0, 0, 0}, 1.0f, {}, 4.0f);
    // Vertex 1 is the high-u corner of cell 0, at 0 plus the cell width.
    EXPECT_EQ(Fill()[1].uv0.x, 0.5f) << "cell 0 when added";
    // Four cells over a life of 4 gives one cell a second, so age 3.5 falls in cell 3 at (0.5,
    // 0.5), and vertex 2 reaches 0.5 + 0.5 = 1.
    m_spots.GetParticles()[0].age = 3.5f; // rate 1 cell a second: cell 3
    const std::vector<MeshVertex> v = Fill();
    EXPECT_EQ(v[0].uv0.x, 0.5f);
    EXPECT_EQ(v[0].uv0.y, 0.5f);
    EXPECT_EQ(v[2].uv0.x, 1.0f);
}

TEST_F(SpotBatchTest, ClearAllEmptiesSpotBatches)
{
    CPParticlesManager manager;
    manager.SetBatch("skid", &m_spots);
    ParticleSpawn spawn;
    spawn.typeName = "skid";
    spawn.life = 5.0f;
    spawn.size = 1.0f;
    // The spawn's typeName matches the name the batch was filed under, so the spot lands in
    // m_spots: one spot, four vertices.
    manager.AddParticle(spawn);
    EXPECT_EQ(m_spots.GetVertexCount(), 4);
    manager.ClearAll();
    EXPECT_EQ(m_spots.GetVertexCount(), 0);
    EXPECT_TRUE(m_spots.Quads().empty());
    EXPECT_FALSE(m_spots.IsActive());
    // ClearAll leaves the batch usable, and a later spawn adds a quad again.
    manager.AddParticle(spawn);
    EXPECT_EQ(m_spots.Quads().size(), 1u);
    manager.ClearAll();
}

} // namespace
