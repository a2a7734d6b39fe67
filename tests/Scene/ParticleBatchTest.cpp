#include "Scene/ParticleBatchObject.h"
#include "Scene/ParticlesManager.h"

#include "AnimationTestSupport.h"
#include "Core/Random.h"
#include "Render/PerspectiveCamera.h"

#include <gtest/gtest.h>

#include <limits>

using namespace animtest;

namespace {

/// The particle manager with a record of every spawn it was handed (type and position).
class RecordingManager : public CPParticlesManager {
public:
    void AddParticle(const ParticleSpawn& record) override
    {
        spawns.push_back({record.typeName, record.position});
        CPParticlesManager::AddParticle(record);
    }
    struct Spawn {
        std::string type;
        Vector3 position;
    };
    std::vector<Spawn> spawns;
};

int g_callbackCalls = 0;
void CountCalls(IPObject*, Particle&)
{
    ++g_callbackCalls;
}
void EndAtOnce(IPObject*, Particle& particle)
{
    particle.age = 1000.0f;
}

class ParticleBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_frameTime = 0.0f;
        g_callbackCalls = 0;
        g_currentCamera = nullptr;
        RandomSeed(1);
        manager.SetBatch("smoke", &smoke);
        manager.SetBatch("spark", &spark);
    }
    void TearDown() override
    {
        g_frameTime = 0.0f;
        g_currentCamera = nullptr;
    }

    void Update(float dt)
    {
        g_frameTime = dt;
        smoke.UpdateParticles();
        spark.UpdateParticles();
    }

    /// Fills the batch and returns what it wrote.
    struct Filled {
        std::vector<MeshVertex> vertices;
        std::vector<uint16_t> indices;
    };
    Filled Fill(ParticleBatchObject& batch, uint16_t base = 0)
    {
        Filled out;
        out.vertices.resize(static_cast<size_t>(batch.GetVertexCount()));
        out.indices.resize(static_cast<size_t>(batch.GetIndexCount()));
        batch.FillBuffers(out.vertices.data(), out.indices.data(), base, 0);
        return out;
    }

    /// A particle pushed straight into a batch.
    Particle& Push(ParticleBatchObject& batch, float age, float life, Vector3 velocity = {})
    {
        Particle p;
        p.age = age;
        p.life = life;
        p.size = 1.0f;
        p.velocity = velocity;
        batch.PushParticle(std::move(p));
        return batch.GetParticles().back();
    }

    CPPerspectiveCamera camera;
    ParticleBatchObject smoke;
    ParticleBatchObject spark;
    RecordingManager manager; // after the batches, so that it goes first
};

TEST_F(ParticleBatchTest, StageIsBornPastHalfLifeAtItsOffsetAndTheParticleLeavesPastItsLife)
{
    ParticleSpawn record;
    record.typeName = "smoke";
    record.velocity = {1, 0, 0};
    record.life = 2.0f;
    record.size = 0.5f;
    record.nextStage = std::make_unique<ParticleSpawn>();
    record.nextStage->typeName = "spark";
    record.nextStage->position = {0, 0, 1}; // an offset from the parent
    record.nextStage->life = 10.0f;
    manager.AddParticle(record);
    ASSERT_EQ(smoke.GetParticles().size(), 1u);
    EXPECT_TRUE(smoke.IsActive());

    int stageUpdate = 0, removedUpdate = 0;
    for (int update = 1; update <= 12; ++update) {
        const size_t sparksBefore = spark.GetParticles().size();
        const size_t smokeBefore = smoke.GetParticles().size();
        g_frameTime = 0.25f;
        smoke.UpdateParticles();
        if (!stageUpdate && spark.GetParticles().size() > sparksBefore)
            stageUpdate = update;
        if (!removedUpdate && smoke.GetParticles().size() < smokeBefore)
            removedUpdate = update;
    }
    // Ages at the start of the updates run 0, 0.25, ...: 1.25 (above half of 2) in update 6, 2.25 in update 10.
    EXPECT_EQ(stageUpdate, 6);
    EXPECT_EQ(removedUpdate, 10);
    ASSERT_EQ(spark.GetParticles().size(), 1u);
    EXPECT_EQ(manager.spawns.back().position, (Vector3{1.5f, 0, 1}));
    EXPECT_FALSE(smoke.IsActive());
    EXPECT_TRUE(spark.IsActive());
}

TEST_F(ParticleBatchTest, AParticleDyingWithItsStageStillAttachedSpawnsItWhereItIs)
{
    // A NaN life never passes its half, and ends the particle in its first update rather than never.
    ParticleSpawn record;
    record.typeName = "smoke";
    record.position = {3, 4, 5};
    record.life = std::numeric_limits<float>::quiet_NaN();
    record.nextStage = std::make_unique<ParticleSpawn>();
    record.nextStage->typeName = "spark";
    record.nextStage->position = {100, 100, 100};
    record.nextStage->life = 1.0f;
    manager.AddParticle(record);
    EXPECT_EQ(smoke.GetParticles().front().animationRate, 0.0f);
    Update(0.1f);
    EXPECT_TRUE(smoke.GetParticles().empty());
    ASSERT_EQ(spark.GetParticles().size(), 1u);
    EXPECT_EQ(spark.GetParticles().front().position, (Vector3{3, 4, 5}));
}

TEST_F(ParticleBatchTest, SpawnCopiesTheRecordAndOnlyTheFirstStageKeepsItsCallback)
{
    Context first, second;
    {
        ParticleSpawn record;
        record.typeName = "smoke";
        record.position = {1, 2, 3};
        record.velocity = {0, 0, 2};
        record.acceleration = {0, 0, -24.8f};
        record.size = 0.5f;
        record.growth = 0.25f;
        record.life = 1.0f;
        record.fade = true;
        record.stretch = true;
        record.callback = CountCalls;
        record.context = &first;
        record.nextStage = std::make_unique<ParticleSpawn>();
        record.nextStage->typeName = "spark";
        record.nextStage->life = 5.0f;
        record.nextStage->callback = EndAtOnce; // set by a filler on stage 2: copies never carry it
        record.nextStage->context = &second;
        manager.AddParticle(record);

        const Particle& p = smoke.GetParticles().front();
        EXPECT_EQ(p.position, (Vector3{1, 2, 3}));
        EXPECT_EQ(p.previousPosition, p.position);
        EXPECT_EQ(p.velocity, (Vector3{0, 0, 2}));
        EXPECT_EQ(p.acceleration.z, -24.8f);
        EXPECT_EQ(p.keptVelocity, (Vector3{}));
        EXPECT_EQ(p.size, 0.5f);
        EXPECT_EQ(p.growth, 0.25f);
        EXPECT_EQ(p.life, 1.0f);
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_TRUE(p.fade && p.stretched);
        EXPECT_EQ(p.callback, CountCalls);
        EXPECT_EQ(p.GetContext(), &first);
        // 41 is the generator's first value after seeding with 1: 41 degrees.
        EXPECT_FLOAT_EQ(p.rotation, 41 * 0.017453292f);
        ASSERT_TRUE(p.nextStage);
        EXPECT_NE(p.nextStage.get(), record.nextStage.get());
        EXPECT_EQ(p.nextStage->callback, nullptr);
        EXPECT_FALSE(p.nextStage->context);
    }
    // The record was destroyed by its creator; its references are gone, the particle keeps its own.
    EXPECT_EQ(first.addRefs, 2);
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);

    for (int i = 0; i < 6; ++i)
        Update(0.25f);
    ASSERT_EQ(spark.GetParticles().size(), 1u);
    EXPECT_EQ(spark.GetParticles().front().callback, nullptr);
    EXPECT_EQ(spark.GetParticles().front().GetContext(), nullptr);
    EXPECT_EQ(g_callbackCalls, 5); // ages 0 to 1 survive; the update starting at 1.25 removes it
    EXPECT_TRUE(smoke.GetParticles().empty());
    EXPECT_EQ(first.releases, 2);
    EXPECT_EQ(first.addRefs, first.releases);
}

TEST_F(ParticleBatchTest, EmptyOrUnknownTypesSpawnNothing)
{
    for (const char* type : {"", "fog", "Smoke"}) {
        ParticleSpawn record;
        record.typeName = type;
        record.life = 1;
        manager.AddParticle(record);
    }
    EXPECT_TRUE(smoke.GetParticles().empty());
    EXPECT_FALSE(smoke.IsActive());
}

TEST_F(ParticleBatchTest, MotionUsesTheNewVelocityAndKeepsTheLastVelocityWithoutZeros)
{
    Particle& p = Push(smoke, 0, 10, {1, 2, 3});
    p.stretched = true;
    p.acceleration = {0, 0, -10};
    p.growth = 2;
    Update(0.5f);
    EXPECT_EQ(p.keptVelocity, (Vector3{1, 2, 3})); // taken before the velocity changes
    EXPECT_EQ(p.velocity, (Vector3{1, 2, -2}));
    EXPECT_EQ(p.position, (Vector3{0.5f, 1, -1}));
    EXPECT_EQ(p.size, 2.0f);
    EXPECT_EQ(p.age, 0.5f);

    p.acceleration = {};
    p.velocity = {1, 0, 0}; // one component 0: the kept velocity stays
    Update(0.5f);
    EXPECT_EQ(p.keptVelocity, (Vector3{1, 2, 3}));
}

TEST_F(ParticleBatchTest, ACallbackThatPushesTheAgeGetsTheParticleRemovedInTheNextUpdate)
{
    Particle& p = Push(smoke, 0, 10);
    p.callback = EndAtOnce;
    Update(0.1f);
    ASSERT_EQ(smoke.GetParticles().size(), 1u);
    EXPECT_EQ(smoke.GetParticles().front().age, 1000.0f);
    Update(0.1f);
    EXPECT_TRUE(smoke.GetParticles().empty());
}

TEST_F(ParticleBatchTest, AnEmptyBatchDrawsNothingAndGoesIdleAtItsNextUpdate)
{
    EXPECT_EQ(smoke.GetVertexCount(), 0);
    EXPECT_EQ(smoke.GetIndexCount(), 0);
    Push(smoke, 0, 1);
    EXPECT_EQ(smoke.GetVertexCount(), 4);
    EXPECT_EQ(smoke.GetIndexCount(), 6);
    smoke.ClearParticles();
    EXPECT_EQ(smoke.GetVertexCount(), 0);
    EXPECT_FALSE(smoke.IsActive());
    Push(smoke, 5, 1);
    Update(0.1f);
    EXPECT_EQ(smoke.GetVertexCount(), 0);
    EXPECT_FALSE(smoke.IsActive());
    EXPECT_FALSE(smoke.IsStatic());
    smoke.SetStatic(true);
    EXPECT_FALSE(smoke.IsStatic());
}

TEST_F(ParticleBatchTest, KeysInterpolateEvenlyOverTheLife)
{
    struct Case {
        const char* what;
        std::vector<ParticleColourKey> keys;
        float age, life;
        uint32_t colour;
        float size;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"two keys halfway", {{1, 1, 1, 1, 1}, {0, 1, 1, 1, 3}}, 1, 2, 0x7fffffff, 2},
        {"three keys at 0.75", {{0, 0, 0, 0, 0}, {0.5f, 0, 0, 0, 1}, {1, 1, 0, 0, 2}}, 3, 4, 0xbf7f0000, 1.5f},
        {"one key is constant", {{0.5f, 0.25f, 1, 0, 4}}, 1, 2, 0x7f3fff00, 4},
        {"before the life the first key", {{1, 0, 0, 1, 1}, {0, 1, 0, 0, 3}}, 0, 2, 0xff0000ff, 1},
        {"after the life the last key", {{1, 0, 0, 1, 1}, {0, 1, 0, 0, 3}}, 5, 2, 0x00ff0000, 3},
        {"life 0 counts as fully lived", {{1, 0, 0, 1, 1}, {0, 1, 0, 0, 3}}, 0, 0, 0x00ff0000, 3},
        {"components clamp, NaN gives 0", {{2, -1, nan, 0.5f, 1}}, 0, 1, 0xff00007f, 1},
    };
    smoke.m_useKeys = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smoke.ClearParticles();
        smoke.m_colourKeys = c.keys;
        Push(smoke, c.age, c.life);
        const Filled f = Fill(smoke);
        EXPECT_EQ(f.vertices[0].diffuse, c.colour) << std::hex << f.vertices[0].diffuse;
        EXPECT_FLOAT_EQ(f.vertices[2].position.x, c.size); // the plain quad's corner (s, s)
    }
}

TEST_F(ParticleBatchTest, WithoutKeysTheFadeOrOpaqueWhiteColours)
{
    struct Case {
        const char* what;
        bool useKeys;
        bool fade;
        float age, life;
        uint32_t colour;
    };
    const Case cases[] = {
        {"age 0 gives 256, whose low byte is transparent", false, true, 0, 2, 0x00ffffff},
        {"a quarter lived", false, true, 0.5f, 2, 0xc0ffffff},
        {"at the end of the life", false, true, 2, 2, 0x00ffffff},
        {"life 0", false, true, 0, 0, 0x00ffffff},
        {"use keys without keys falls back to the fade", true, true, 1, 2, 0x80ffffff},
        {"no fade is opaque white", false, false, 1, 2, 0xffffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smoke.ClearParticles();
        smoke.m_useKeys = c.useKeys;
        Particle& p = Push(smoke, c.age, c.life);
        p.fade = c.fade;
        p.growth = 1;
        const Filled f = Fill(smoke);
        EXPECT_EQ(f.vertices[3].diffuse, c.colour) << std::hex << f.vertices[3].diffuse;
        // The drawn size adds the growth over the age once more.
        EXPECT_FLOAT_EQ(f.vertices[2].position.y, 1.0f + c.age);
    }
}

TEST_F(ParticleBatchTest, PlainAndAtlasQuadsFaceTheCameraWithTheirCell)
{
    // A camera whose right is +y and up is +z.
    Matrix toWorld = MatrixIdentity();
    toWorld.m[0][0] = 0;
    toWorld.m[0][1] = 1;
    toWorld.m[1][1] = 0;
    toWorld.m[1][2] = 1;
    toWorld.m[2][2] = 0;
    toWorld.m[2][0] = 1;
    camera.m_viewInverse = toWorld;
    g_currentCamera = &camera;

    Particle& p = Push(smoke, 0, 1);
    p.position = {10, 0, 0};
    Filled f = Fill(smoke, 65534);
    EXPECT_TRUE(NearVec(f.vertices[0].position, {10, -1, -1}));
    EXPECT_TRUE(NearVec(f.vertices[1].position, {10, 1, -1}));
    EXPECT_TRUE(NearVec(f.vertices[2].position, {10, 1, 1}));
    EXPECT_TRUE(NearVec(f.vertices[3].position, {10, -1, 1}));
    EXPECT_EQ(f.vertices[2].uv0.x, 1.0f);
    EXPECT_EQ(f.vertices[3].uv0.y, 1.0f);
    // The base vertex is added in 16 bits and wraps.
    EXPECT_EQ(f.indices, (std::vector<uint16_t>{65534, 0, 65535, 65534, 1, 0}));

    // 4 cells of 2 x 2; 3 cells a second, age 1.5: cell trunc(4.5) mod 4 = 0, age 0.9: cell 2.
    smoke.m_atlas = true;
    smoke.m_cellCount = 4;
    smoke.m_cellU = {0, 0.5f, 0, 0.5f};
    smoke.m_cellV = {0, 0, 0.5f, 0.5f};
    smoke.m_cellWidth = 0.5f;
    smoke.m_cellHeight = 0.5f;
    struct Case {
        float rate, age;
        int32_t cellCount;
        size_t tableSize;
        Vector2 first;
        Vector2 third;
    };
    const Case cases[] = {
        {3, 1.5f, 4, 4, {0, 0}, {0.5f, 0.5f}},
        {3, 0.9f, 4, 4, {0, 0.5f}, {0.5f, 1}},
        {-3, 0.5f, 4, 4, {0.5f, 0.5f}, {1, 1}},   // a negative rate still picks a cell of the table
        {3, 1.0f, 8, 2, {0.5f, 0}, {1, 0.5f}},    // cells past the tables' end are not read
        {3, 1.0f, 0, 4, {0, 0}, {1, 1}},          // no cells: the whole texture
        {3, 1.0f, -2, 4, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate * c.age);
        smoke.m_cellCount = c.cellCount;
        smoke.m_cellU.resize(c.tableSize);
        smoke.m_cellV.resize(c.tableSize);
        smoke.GetParticles().front().animationRate = c.rate;
        smoke.GetParticles().front().age = c.age;
        f = Fill(smoke);
        EXPECT_EQ(f.vertices[0].uv0.x, c.first.x);
        EXPECT_EQ(f.vertices[0].uv0.y, c.first.y);
        EXPECT_EQ(f.vertices[2].uv0.x, c.third.x);
        EXPECT_EQ(f.vertices[2].uv0.y, c.third.y);
    }
    // The batch's cell count gives the rate on insertion.
    smoke.m_cellCount = 4;
    EXPECT_EQ(Push(smoke, 0, 2).animationRate, 2.0f);
}

TEST_F(ParticleBatchTest, StretchedQuadsRunAlongTheMotionAndHaveNoLengthInAFrameOfZeroSeconds)
{
    Particle& p = Push(smoke, 0, 10, {2, 0, 0});
    p.stretched = true;
    p.size = 0.5f;
    // Added and drawn in a frame of 0 seconds: no motion yet, a quad of zero length and width.
    Filled f = Fill(smoke);
    EXPECT_EQ(f.vertices[0].position, f.vertices[3].position);
    EXPECT_EQ(f.vertices[1].position, f.vertices[2].position);
    EXPECT_EQ(p.previousPosition, p.position);

    // Without a camera the eye is at the origin; the particle moves along x seen from (0, 0, 0) at height 1.
    p.position = {0, 0, 1};
    p.previousPosition = {0, 0, 1};
    Update(0.5f); // to (1, 0, 1)
    f = Fill(smoke);
    // Length 0.5 x 2 x 5 = 5 along x; the half width 0.5 across the view.
    EXPECT_TRUE(NearVec(f.vertices[0].position - f.vertices[1].position, f.vertices[3].position - f.vertices[2].position));
    EXPECT_TRUE(NearVec(f.vertices[3].position, f.vertices[0].position + Vector3{5, 0, 0}));
    EXPECT_NEAR(Vec3Length(f.vertices[1].position - f.vertices[0].position), 1.0f, 1e-5f);
    EXPECT_EQ(f.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(p.previousPosition, p.position); // the frame had time: the next stretch starts here
    EXPECT_EQ(f.vertices[2].uv0.x, 1.0f);
    EXPECT_EQ(f.vertices[2].uv0.y, 1.0f);

    // A stopped particle stretches by its kept velocity.
    p.keptVelocity = {0, 4, 0};
    p.velocity = {};
    p.previousPosition = p.position - Vector3{0.1f, 0, 0};
    f = Fill(smoke);
    EXPECT_TRUE(NearVec(f.vertices[3].position - f.vertices[0].position, {10, 0, 0}));
}

} // namespace
