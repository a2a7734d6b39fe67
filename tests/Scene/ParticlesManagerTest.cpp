/*
 * Tests for CPParticlesManager loading its four data files from a temporary game folder: particle
 * types, spot types, emitter descriptions and flames. SetUp installs an in-memory device and a
 * material manager so that loaded types get materials. Each test writes the files through
 * StartWith, builds a fresh manager and calls Start. It then inspects the batches, emitters and
 * flames by name or index. The fixture saves and restores the path root and the global frame time.
 * The last test loads the sample folder instead.
 */
#include "Scene/ParticlesManager.h"

#include "Core/PackArchive.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/Material.h"
#include "Render/TgaWriter.h"
#include "Scene/EmittingParticleSystem.h"
#include "Scene/ParticleBatchObject.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/SpotBatchObject.h"
#include "TestSupport/NullDeviceSupport.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Paths are relative to the resolver root, which SetUp points at the temporary folder.
constexpr const char* kParticles = "Data/particles.dat";
constexpr const char* kSpots = "Data/spots.dat";
constexpr const char* kSystems = "Data/particlesystems.dat";
constexpr const char* kFlames = "Data/flames.dat";

/// A game folder with an in-memory device and a material manager, so the types get their materials.
class ParticlesManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The root is global, so it is saved here and restored in TearDown.
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.Windowed = 1;
        m_device = InstallNullDevice(p);
        ASSERT_TRUE(m_device);
        // These are the only effect and texture files written. The type lines name other files
        // that are never created.
        m_dir.Write("Data/Effects/simple.fx", "fx 1\nparam texture tex0\ntechnique t\n  pass p\n    fixed\n");
        // 2 x 2 pixels at 4 bytes each gives 16 bytes, all 0xFF.
        std::vector<uint8_t> pixels(4 * 4, 0xFF);
        const std::vector<uint8_t> tga = EncodeTga(2, 2, pixels.data());
        m_dir.Write("Data/Textures/error.tga", std::string(tga.begin(), tga.end()));
        m_materials = std::make_unique<MaterialManager>();
        m_savedFrameTime = g_frameTime;
        // A fixed seed makes random spawn values repeat between runs.
        RandomSeed(1);
    }
    void TearDown() override
    {
        g_frameTime = m_savedFrameTime;
        // The manager goes first because it holds batches with materials from the material manager
        // and device that are torn down next.
        m_manager.reset();
        m_materials.reset();
        RemoveNullDevice(m_device);
        GetPathResolver().SetRoot(m_savedRoot);
    }
    void Write(const char* file, const std::string& text) { m_dir.Write(file, text); }
    /// Writes the four files (empty where not given) and starts a new manager.
    bool StartWith(const std::string& particles, const std::string& spots = "", const std::string& systems = "",
                   const std::string& flames = "")
    {
        Write(kParticles, particles);
        Write(kSpots, spots);
        Write(kSystems, systems);
        Write(kFlames, flames);
        // Each call replaces any previous manager, which destroys the old one.
        m_manager = std::make_unique<CPParticlesManager>();
        return m_manager->Start();
    }
    ParticleBatchObject& Batch(const std::string& name)
    {
        ParticleBatchObject* batch = m_manager->FindBatch(name);
        EXPECT_NE(batch, nullptr) << name;
        // The EXPECT reports a missing batch, and this static fallback lets the test keep running
        // without dereferencing null.
        static ParticleBatchObject none;
        return batch ? *batch : none;
    }
    void Spawn(const std::string& type, float life = 1.0f)
    {
        ParticleSpawn spawn;
        spawn.typeName = type;
        spawn.life = life;
        m_manager->AddParticle(spawn);
    }

    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    NullDevice* m_device = nullptr;
    std::unique_ptr<MaterialManager> m_materials;
    std::unique_ptr<CPParticlesManager> m_manager;
    float m_savedFrameTime = 0.0f;
};

TEST_F(ParticlesManagerTest, AtlasCellsFromColumnsRowsAndTextureRows)
{
    // Here columns 4, rows 2 and texture rows 4 give 8 cells, each a quarter wide and a quarter
    // high. Cell 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so it sits at u = v = 0.25. The field
    // after the texture rows sets m_typeFlag: 0 for smoke, 1 for whole.
    ASSERT_TRUE(StartWith("smoke smoke.tga particle.fx 4 2 4 0 0\nwhole a.tga particle.fx 1 1 8 1 0\n"));
    ParticleBatchObject& smoke = Batch("smoke");
    EXPECT_TRUE(smoke.m_atlas);
    EXPECT_EQ(smoke.m_cellCount, 8);
    ASSERT_EQ(smoke.m_cellU.size(), 8u);
    EXPECT_FLOAT_EQ(smoke.m_cellU[5], 0.25f);
    EXPECT_FLOAT_EQ(smoke.m_cellV[5], 0.25f);
    EXPECT_FLOAT_EQ(smoke.m_cellWidth, 0.25f);
    EXPECT_FLOAT_EQ(smoke.m_cellHeight, 0.25f);
    EXPECT_FALSE(smoke.m_typeFlag);
    // One column and one row use the whole texture, whatever the texture rows say.
    EXPECT_FALSE(Batch("whole").m_atlas);
    EXPECT_TRUE(Batch("whole").m_typeFlag);
}

TEST_F(ParticlesManagerTest, AtlasSizesThatDivideByZeroOrExplodeAreOff)
{
    const char* lines[] = {
        "t a.tga particle.fx 0 2 2 0 0",           // columns 0
        "t a.tga particle.fx 2 2 0 0 0",           // texture rows 0
        "t a.tga particle.fx -3 5 1 0 0",          // negative columns
        "t a.tga particle.fx 100000 100000 1 0 0", // ten billion cells
        "t a.tga particle.fx 4096 2 1 0 0",        // 8192 cells
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // 4096 x 2 = 8192 cells already counts as too many, so that line gets no atlas either.
        ASSERT_TRUE(StartWith(std::string(line) + "\n"));
        ParticleBatchObject& batch = Batch("t");
        EXPECT_FALSE(batch.m_atlas);
        EXPECT_TRUE(batch.m_cellU.empty());
        // A particle of such a type still draws, from the whole texture.
        Spawn("t");
        std::vector<MeshVertex> v(4);
        std::vector<uint16_t> i(6);
        batch.FillBuffers(v.data(), i.data(), 0, 0);
        EXPECT_EQ(v[2].uv0.x, 1.0f);
    }
}

TEST_F(ParticlesManagerTest, LayersKeysAndSharedNames)
{
    // An optional last field lists colour keys separated by commas, each key being five numbers
    // separated by colons. The assertions pin the second number as green, the third as blue and
    // the fifth as size.
    ASSERT_TRUE(StartWith("fire fire.tga particle.fx 1 1 1 0 3 1:1:0.5:0:2,0:0.5:0:0:4\n"
                          "plain p.tga particle.fx 1 1 1 0 1\n"
                          "skid p.tga particle.fx 1 1 1 0 0\n",
                          "skid skid.tga spot.fx 1 1 1 0 2\n"));
    CountedPtr<CPMaterial> material;
    Batch("fire").GetMaterial(material);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->Layer(), 25);
    ASSERT_EQ(Batch("fire").m_colourKeys.size(), 2u);
    EXPECT_TRUE(Batch("fire").m_useKeys);
    EXPECT_FLOAT_EQ(Batch("fire").m_colourKeys[0].blue, 0.0f);
    EXPECT_FLOAT_EQ(Batch("fire").m_colourKeys[0].green, 0.5f);
    EXPECT_FLOAT_EQ(Batch("fire").m_colourKeys[1].size, 4.0f);
    EXPECT_FALSE(Batch("plain").m_useKeys);
    EXPECT_TRUE(Batch("plain").m_colourKeys.empty());

    // The spot type of the same name replaces the particle type, on the spots' base layer.
    EXPECT_NE(dynamic_cast<SpotBatchObject*>(&Batch("skid")), nullptr);
    Batch("skid").GetMaterial(material);
    EXPECT_EQ(material->Layer(), 22);
}

TEST_F(ParticlesManagerTest, ShortEmitterLinesLeaveZeros)
{
    // The fields after the type are life, size, growth, fade, speed and cone, then three vectors.
    // The asserts pin the second vector as acceleration and the third as spread. The line "short
    // spark" gives only names, so every other field stays zero.
    ASSERT_TRUE(StartWith("", "", "full spark 2 3 4 1 5 90 0 0 1 0 0 -9.8 1 2 3\nshort spark\n"));
    ParticleEmitterDesc* full = m_manager->FindEmitter("full");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->particleType, "spark");
    EXPECT_EQ(full->life, 2.0f);
    EXPECT_EQ(full->size, 3.0f);
    EXPECT_EQ(full->growth, 4.0f);
    EXPECT_TRUE(full->fade);
    EXPECT_EQ(full->speed, 5.0f);
    EXPECT_EQ(full->cone, 90);
    EXPECT_EQ(full->acceleration.z, -9.8f);
    EXPECT_EQ(full->spread.z, 3.0f);
    ParticleEmitterDesc* missing = m_manager->FindEmitter("short");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->size, 0.0f);
    EXPECT_FALSE(missing->fade);
    EXPECT_EQ(missing->direction, (Vector3{0, 0, 0}));
}

TEST_F(ParticlesManagerTest, FlameIndicesCountOnlyTheLinesThatRemain)
{
    ASSERT_TRUE(StartWith("", "", "fire spark 1 1 0 1 0 0 0 0 1 0 0 0 0 0 0\n",
                          "// burning things\nfire;0.5;4;2\n\n/* a comment\nfire;9;9;9\n*/\nfire,smoke;0.25;-1;0\n"));
    ASSERT_EQ(m_manager->FlameCount(), 2u);
    EXPECT_EQ(m_manager->FlameAt(0)->m_period, 0.5f);
    EXPECT_EQ(m_manager->FlameAt(0)->m_life, 4.0f);
    EXPECT_EQ(m_manager->FlameAt(0)->m_damage, 2.0f);
    EXPECT_EQ(m_manager->FlameAt(1)->m_period, 0.25f);
    EXPECT_EQ(m_manager->FlameAt(1)->GetEmitterNames(), (std::vector<std::string>{"fire", "smoke"}));
    // "smoke" is no emitter: only "fire" became a stage.
    EXPECT_EQ(dynamic_cast<CPEmittingParticleSystem*>(m_manager->FlameAt(1))->Stages().size(), 1u);
    // Indices outside 0 to count - 1 give null, and CloneFlame gives an empty pointer.
    EXPECT_EQ(m_manager->FlameAt(2), nullptr);
    EXPECT_EQ(m_manager->FlameAt(-1), nullptr);
    EXPECT_FALSE(m_manager->CloneFlame(2));
}

TEST_F(ParticlesManagerTest, BadFlamePeriodsKeepTheirPlaceButNeverBurn)
{
    // Periods of 0, empty, nan and -2 still take indices 0 to 3, but their clones fail to Start.
    // Only index 4, with a period of 0.5, starts.
    ASSERT_TRUE(StartWith("", "", "", "a;0;1;1\na;;1;1\na;nan;1;1\na;-2;1;1\na;0.5;1;1\n"));
    ASSERT_EQ(m_manager->FlameCount(), 5u);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<IPRunnable> clone(m_manager->CloneFlame(i).Get());
        ASSERT_TRUE(clone);
        EXPECT_FALSE(clone->Start());
        g_frameTime = 1.0f;
        // With a period that is not positive, a one-second update must return instead of looping
        // over emissions.
        clone->Update(); // does nothing, never loops
    }
    std::unique_ptr<IPRunnable> good(m_manager->CloneFlame(4).Get());
    EXPECT_TRUE(good->Start());
}

TEST_F(ParticlesManagerTest, ATinyFlamePeriodEndsEveryUpdate)
{
    // Emitter e emits type f with life 100, so no particle dies. A period of 1e-30 over a 0.5 s
    // frame would ask for about 5e29 emissions, so each update stops at kMaxEmissionsPerUpdate,
    // and two updates leave twice that many particles.
    ASSERT_TRUE(StartWith("f f.tga particle.fx 1 1 1 0 0\n", "", "e f 100 1 0 1 0 0 0 0 1 0 0 0 0 0 0\n",
                          "e;1e-30;0;0\n"));
    std::unique_ptr<IPRunnable> flame(m_manager->CloneFlame(0).Get());
    ASSERT_TRUE(flame->Start());
    g_frameTime = 0.5f;
    flame->Update();
    flame->Update();
    EXPECT_EQ(Batch("f").GetParticles().size(), 2u * CPEmittingParticleSystem::kMaxEmissionsPerUpdate);
}

TEST_F(ParticlesManagerTest, ActiveListOrderAndUpdate)
{
    // The list is ordered by first activation: b, then a. The second b spawn adds no duplicate,
    // and the unknown type activates nothing.
    ASSERT_TRUE(StartWith("a a.tga particle.fx 1 1 1 0 0\nb b.tga particle.fx 1 1 1 0 0\n"));
    Spawn("nothing");
    EXPECT_TRUE(m_manager->ActiveBatches().empty());
    Spawn("b", 0.5f);
    Spawn("a", 10.0f);
    Spawn("b", 0.5f);
    ASSERT_EQ(m_manager->ActiveBatches().size(), 2u);
    EXPECT_EQ(m_manager->ActiveBatches().front().Get(), &Batch("b"));
    EXPECT_EQ(m_manager->ActiveBatches().back().Get(), &Batch("a"));

    // a's particles have a life of 10 and outlive both one-second updates.
    g_frameTime = 1.0f;
    m_manager->Update(); // b's particles age past their life
    m_manager->Update(); // and die: b leaves the list
    ASSERT_EQ(m_manager->ActiveBatches().size(), 1u);
    EXPECT_EQ(m_manager->ActiveBatches().front().Get(), &Batch("a"));
    EXPECT_FALSE(Batch("b").IsActive());
}

TEST_F(ParticlesManagerTest, ClearAllEmptiesTheBatchesOnly)
{
    // ClearAll empties particle and spot batches alike but keeps the emitter and flame
    // descriptions.
    ASSERT_TRUE(StartWith("a a.tga particle.fx 1 1 1 0 0\n", "s s.tga spot.fx 1 1 1 0 0\n",
                          "e a 1 1 0 1 0 0 0 0 1 0 0 0 0 0 0\n", "e;1;1;1\n"));
    Spawn("a");
    Spawn("s");
    m_manager->ClearAll();
    EXPECT_TRUE(m_manager->ActiveBatches().empty());
    EXPECT_TRUE(Batch("a").GetParticles().empty());
    EXPECT_TRUE(Batch("s").GetParticles().empty());
    EXPECT_NE(m_manager->FindEmitter("e"), nullptr);
    EXPECT_EQ(m_manager->FlameCount(), 1u);
}

TEST_F(ParticlesManagerTest, AMissingFileStopsTheLoadingThere)
{
    // The spots file is not written, and loading stops there: particle types read before it
    // remain, while the emitters and flames that come after are never loaded.
    Write(kParticles, "a a.tga particle.fx 1 1 1 0 0\n");
    Write(kSystems, "e a 1 1 0 1 0 0 0 0 1 0 0 0 0 0 0\n");
    Write(kFlames, "e;1;1;1\n");
    m_manager = std::make_unique<CPParticlesManager>();
    EXPECT_FALSE(m_manager->Start());
    EXPECT_FALSE(m_manager->IsRunning());
    EXPECT_NE(m_manager->FindBatch("a"), nullptr);
    EXPECT_EQ(m_manager->FindEmitter("e"), nullptr);
    EXPECT_EQ(m_manager->FlameCount(), 0u);
}

TEST_F(ParticlesManagerTest, SingletonAndStop)
{
    ASSERT_TRUE(StartWith("a a.tga particle.fx 1 1 1 0 0\n"));
    // While this manager exists it is the global one, and after reset the global is null.
    EXPECT_EQ(GetParticlesManager(), m_manager.get());
    EXPECT_EQ(m_manager->TaskKind(), 1);
    EXPECT_EQ(m_manager->TypeName(), "CPParticlesManager");
    m_manager->Stop();
    EXPECT_EQ(m_manager->FindBatch("a"), nullptr) << "a stopped manager lets go of its materials";
    m_manager.reset();
    EXPECT_EQ(GetParticlesManager(), nullptr);
}

} // namespace

namespace {

TEST(SampleParticles, EveryFileLoadsWithTheTypesTheEngineSpawnsByName)
{
    const auto saved = GetPathResolver().Root();
    // This test has no fixture, so it points the resolver at the sample data itself and restores
    // the root at the end.
    GetPathResolver().SetRoot(VX_SAMPLE_FOLDER);
    ClearPackArchives();
    {
        CPParticlesManager manager;
        ASSERT_TRUE(manager.Start());
        for (const char* type : {"iskra", "iskra3blue", "pil_", "smoke3car", "gilze", "firethrower", "wall"})
            EXPECT_NE(manager.FindBatch(type), nullptr) << type;
        EXPECT_NE(dynamic_cast<SpotBatchObject*>(manager.FindBatch("skid")), nullptr);
        EXPECT_TRUE(manager.FindBatch("smoke")->m_atlas);
        for (const char* emitter : {"fire", "smoke", "snow", "sparks"})
            EXPECT_NE(manager.FindEmitter(emitter), nullptr) << emitter;
        // The sample flames file holds two flames, and the first resolves two of its emitters into
        // stages.
        ASSERT_EQ(manager.FlameCount(), 2u);
        EXPECT_EQ(dynamic_cast<CPEmittingParticleSystem*>(manager.FlameAt(0))->Stages().size(), 2u);
        manager.Stop();
    }
    GetPathResolver().SetRoot(saved);
}

} // namespace
