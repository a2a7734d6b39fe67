// The sensors' caster answers each line as the library's own triangle test would over the level triangles whose
// boxes meet the line's box, then the other bodies: the same closest hit, to the bit, over rough ground, walls
// seen from behind, a triangle without area and another body.
#include "Platform/Physics/SensorCaster.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

/// Deterministic numbers in [low, high).
class Numbers {
public:
    float Next(float low, float high)
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return low + (high - low) * static_cast<float>(m_state >> 40) / static_cast<float>(1 << 24);
    }

private:
    uint64_t m_state = 12345;
};

class SensorCasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 10 x 10 grid of 2-unit cells with rough heights, a wall standing across it, and a triangle whose
        // corners lie on one line.
        Numbers numbers;
        constexpr int kSide = 11;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                m_vertices.push_back({2.0f * i, 2.0f * j, numbers.Next(-0.5f, 0.5f), 0});
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                const int a = j * kSide + i, b = a + 1, c = a + kSide, d = c + 1;
                m_indices.insert(m_indices.end(), {a, b, d, a, d, c});
            }
        const int wall = static_cast<int>(m_vertices.size());
        m_vertices.insert(m_vertices.end(), {{4, 12, -1, 0}, {16, 12, -1, 0}, {16, 12, 3, 0}, {4, 12, 3, 0},
                                             {1, 1, 1, 0}, {3, 3, 1, 0}, {5, 5, 1, 0}});
        m_indices.insert(m_indices.end(), {wall, wall + 1, wall + 2, wall, wall + 2, wall + 3});
        m_indices.insert(m_indices.end(), {wall + 4, wall + 5, wall + 6});

        btIndexedMesh mesh;
        mesh.m_numTriangles = static_cast<int>(m_indices.size() / 3);
        mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_indices.data());
        mesh.m_triangleIndexStride = 3 * sizeof(int);
        mesh.m_numVertices = static_cast<int>(m_vertices.size());
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(m_vertices.data());
        mesh.m_vertexStride = sizeof(Vertex);
        m_array.addIndexedMesh(mesh, PHY_INTEGER);
        m_shape = std::make_unique<btBvhTriangleMeshShape>(&m_array, true);
        m_level.setCollisionShape(m_shape.get());
        m_world.addCollisionObject(&m_level);

        m_box.setCollisionShape(&m_boxShape);
        m_box.setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(10, 6, 0.6f)));
        m_world.addCollisionObject(&m_box);
        m_world.updateAabbs();
    }

    struct Vertex {
        float x, y, z, unused;
    };
    std::vector<Vertex> m_vertices;
    std::vector<int> m_indices;
    btTriangleIndexVertexArray m_array;
    std::unique_ptr<btBvhTriangleMeshShape> m_shape;
    btCollisionObject m_level;
    btBoxShape m_boxShape{btVector3(1, 1.5f, 0.5f)};
    btCollisionObject m_box;
    btDefaultCollisionConfiguration m_configuration;
    btCollisionDispatcher m_dispatcher{&m_configuration};
    btDbvtBroadphase m_broadphase;
    btCollisionWorld m_world{&m_dispatcher, &m_broadphase, &m_configuration};
};

/// The library's triangle test over every level triangle whose box meets the line's, in the tree's order, then
/// the world's test of the other body: what the caster answered before it kept its triangles' normals.
btCollisionWorld::ClosestRayResultCallback Reference(const btCollisionObject& level,
                                                     std::initializer_list<btCollisionObject*> bodies,
                                                     const btVector3& from, const btVector3& to)
{
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    struct Test : btTriangleRaycastCallback {
        Test(btCollisionWorld::ClosestRayResultCallback& r, const btCollisionObject* o, const btVector3& f,
             const btVector3& t)
            : btTriangleRaycastCallback(f, t, r.m_flags), result(r), level(o)
        {
            m_hitFraction = r.m_closestHitFraction;
        }
        btScalar reportHit(const btVector3& normal, btScalar fraction, int part, int index) override
        {
            btCollisionWorld::LocalShapeInfo shape{part, index};
            btCollisionWorld::LocalRayResult hit(level, &shape, normal, fraction);
            return result.addSingleResult(hit, true);
        }
        btCollisionWorld::ClosestRayResultCallback& result;
        const btCollisionObject* level;
    } test(result, &level, from, to);
    btVector3 low = from, high = from;
    low.setMin(to);
    high.setMax(to);
    struct Filter : btTriangleCallback {
        btTriangleCallback* next = nullptr;
        btVector3 low, high;
        void processTriangle(btVector3* corners, int part, int index) override
        {
            btVector3 tLow = corners[0], tHigh = corners[0];
            for (int c = 1; c < 3; ++c) {
                tLow.setMin(corners[c]);
                tHigh.setMax(corners[c]);
            }
            if (tLow.x() <= high.x() && tHigh.x() >= low.x() && tLow.y() <= high.y() && tHigh.y() >= low.y() &&
                tLow.z() <= high.z() && tHigh.z() >= low.z())
                next->processTriangle(corners, part, index);
        }
    } filter;
    filter.next = &test;
    filter.low = low;
    filter.high = high;
    static_cast<const btConcaveShape*>(level.getCollisionShape())->processAllTriangles(&filter, low, high);
    for (btCollisionObject* body : bodies)
        if (result.m_closestHitFraction != 0)
            btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                            btTransform(btMatrix3x3::getIdentity(), to), body,
                                            body->getCollisionShape(), body->getWorldTransform(), result);
    return result;
}

bool SameBits(const btVector3& a, const btVector3& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]))
            return false;
    return true;
}

TEST_F(SensorCasterTest, EveryLineHitsWhatTheLibrarysTriangleTestHits)
{
    // Cars of one to nine lines (the caster works on four at a time) wander over the ground; one caster serves
    // each car's steps, keeping its triangles while the lines stay near them. Most lines point down, some up through the ground (back faces) or
    // sideways into the wall.
    Numbers numbers;
    int hits = 0, lines = 0, boxHits = 0;
    for (int car = 0; car < 12; ++car) {
        SensorCaster caster;
        btVector3 at(numbers.Next(1, 19), numbers.Next(1, 19), numbers.Next(0.2f, 1.5f));
        for (int step = 0; step < 40; ++step) {
            at += btVector3(numbers.Next(-0.4f, 0.4f), numbers.Next(-0.4f, 0.4f), numbers.Next(-0.05f, 0.05f));
            std::vector<SensorCaster::Line> cast(static_cast<size_t>(1 + car % 9));
            for (SensorCaster::Line& line : cast) {
                line.from = at + btVector3(numbers.Next(-1, 1), numbers.Next(-2, 2), 0);
                const float kind = numbers.Next(0, 1);
                const btVector3 along = kind < 0.7f   ? btVector3(numbers.Next(-0.2f, 0.2f), 0, -numbers.Next(1, 3))
                                        : kind < 0.85f ? btVector3(0, 0, numbers.Next(1, 3))
                                                       : btVector3(0, numbers.Next(-4, 4), numbers.Next(-0.5f, 0.5f));
                line.to = line.from + along;
            }
            caster.Cast(m_world, m_broadphase, &m_level, 1, nullptr, cast);
            for (const SensorCaster::Line& line : cast) {
                const btCollisionWorld::ClosestRayResultCallback expected =
                    Reference(m_level, {&m_box}, line.from, line.to);
                ++lines;
                ASSERT_EQ(line.hit, expected.hasHit()) << "car " << car << " step " << step;
                if (!line.hit)
                    continue;
                ++hits;
                boxHits += expected.m_collisionObject == &m_box;
                EXPECT_EQ(std::bit_cast<uint32_t>(line.fraction), std::bit_cast<uint32_t>(expected.m_closestHitFraction))
                    << "car " << car << " step " << step;
                EXPECT_TRUE(SameBits(line.point, expected.m_hitPointWorld)) << "car " << car << " step " << step;
                EXPECT_TRUE(SameBits(line.normal, expected.m_hitNormalWorld)) << "car " << car << " step " << step;
                EXPECT_TRUE(SameBits(line.unitNormal, expected.m_hitNormalWorld.normalized()))
                    << "car " << car << " step " << step;
            }
        }
    }
    // The cases are not empty: most lines meet something, some of them the other body.
    EXPECT_GT(hits, lines / 2);
    EXPECT_GT(boxHits, 0);
}

TEST_F(SensorCasterTest, LinesAtTheEdgeOfAnotherBodyHitAsTheLibrarysTestDoes)
{
    // The other body set square, its box (9..11, 4.5..7.5, 0.1..1.1) then its outline: lines down past its
    // side and lines along toward its face, from just inside to a little outside, where the caster passes
    // bodies over by their boxes.
    m_box.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(10, 6, 0.6f)));
    m_world.updateSingleAabb(&m_box);
    const float offsets[] = {-0.05f, -0.002f, -0.0002f, 0, 0.0002f, 0.001f, 0.002f, 0.01f, 0.05f, 0.2f};
    std::vector<SensorCaster::Line> cast;
    auto add = [&cast](const btVector3& from, const btVector3& to) {
        cast.emplace_back();
        cast.back().from = from;
        cast.back().to = to;
    };
    for (float d : offsets) {
        add(btVector3(11 + d, 6, 2), btVector3(11 + d, 6.3f, 0.5f));
        add(btVector3(10.2f, 7.5f + d, 2), btVector3(10, 7.5f + d, 0.5f));
        add(btVector3(14, 6, 0.6f), btVector3(11 + d, 6, 0.6f));
        add(btVector3(10, 6, 3), btVector3(10, 6, 1.1f + d));
    }
    SensorCaster caster;
    caster.Cast(m_world, m_broadphase, &m_level, 1, nullptr, cast);
    int boxHits = 0;
    for (size_t n = 0; n < cast.size(); ++n) {
        const SensorCaster::Line& line = cast[n];
        const btCollisionWorld::ClosestRayResultCallback expected = Reference(m_level, {&m_box}, line.from, line.to);
        ASSERT_EQ(line.hit, expected.hasHit()) << "line " << n;
        if (!line.hit)
            continue;
        boxHits += expected.m_collisionObject == &m_box;
        EXPECT_EQ(std::bit_cast<uint32_t>(line.fraction), std::bit_cast<uint32_t>(expected.m_closestHitFraction))
            << "line " << n;
        EXPECT_TRUE(SameBits(line.point, expected.m_hitPointWorld)) << "line " << n;
        EXPECT_TRUE(SameBits(line.normal, expected.m_hitNormalWorld)) << "line " << n;
        EXPECT_TRUE(SameBits(line.unitNormal, expected.m_hitNormalWorld.normalized())) << "line " << n;
    }
    EXPECT_GT(boxHits, 8);
    EXPECT_LT(boxHits, static_cast<int>(cast.size()));
}

TEST_F(SensorCasterTest, LinesOverTwoBodiesHitTheNearerOne)
{
    // A second body beside the first and taller: the lines' box meets both, and each line takes the closer hit.
    btBoxShape tallShape(btVector3(1, 1, 1));
    btCollisionObject tall;
    tall.setCollisionShape(&tallShape);
    tall.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(12.5f, 6, 1)));
    m_world.addCollisionObject(&tall);
    m_world.updateAabbs();
    std::vector<SensorCaster::Line> cast(9);
    for (size_t n = 0; n < cast.size(); ++n) {
        const float x = 9.5f + 0.5f * static_cast<float>(n);
        cast[n].from = btVector3(x, 6.2f, 3);
        cast[n].to = btVector3(x + 0.1f, 6.1f, -1);
    }
    SensorCaster caster;
    caster.Cast(m_world, m_broadphase, &m_level, 1, nullptr, cast);
    int tallHits = 0;
    for (size_t n = 0; n < cast.size(); ++n) {
        const btCollisionWorld::ClosestRayResultCallback expected =
            Reference(m_level, {&m_box, &tall}, cast[n].from, cast[n].to);
        ASSERT_TRUE(expected.hasHit());
        ASSERT_TRUE(cast[n].hit) << "line " << n;
        tallHits += expected.m_collisionObject == &tall;
        EXPECT_EQ(std::bit_cast<uint32_t>(cast[n].fraction), std::bit_cast<uint32_t>(expected.m_closestHitFraction))
            << "line " << n;
        EXPECT_TRUE(SameBits(cast[n].normal, expected.m_hitNormalWorld)) << "line " << n;
        EXPECT_TRUE(SameBits(cast[n].unitNormal, expected.m_hitNormalWorld.normalized())) << "line " << n;
    }
    EXPECT_GT(tallHits, 0);
    m_world.removeCollisionObject(&tall);
}

} // namespace
