/*
 * Tests how shots.txt, found under the path resolver's root, is read into a CPShotPool, and how
 * the shots the pool spawns behave. The fixture points the resolver at the sample folder. Tests
 * with a list of their own write it into a TempDir and repoint. Tear-down restores the old root
 * and clears the cache. RecordingParticles keeps every particle record a shot hands out.
 * SphereCars serves the bolts' ray queries with unit spheres. A test spawns shots by name,
 * advances them with Update, and checks the log, the particles and the script commands.
 */
#include "FakeRaceLevel.h"
#include "ScriptStub.h"

#include "Base/Log.h"
#include "Core/GameObject.h"
#include "Core/Random.h"
#include "Core/ScriptCommandSink.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Vehicles/BurstShot.h"
#include "Vehicles/LightningShot.h"
#include "Vehicles/ShotFile.h"
#include "Vehicles/ShotPool.h"

#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

/// A particle manager that keeps the records it is handed.
class RecordingParticles : public CPParticlesManager {
public:
    void AddParticle(const ParticleSpawn& record) override
    {
        // Copies the fields out, so the record need not outlive the call.
        spawned.push_back({record.typeName, record.position, record.velocity, record.size, record.life, record.fade});
    }
    struct Spawned {
        std::string type;
        Vector3 position, velocity;
        float size, life;
        bool fade;
    };
    std::vector<Spawned> spawned;
};

/// Cars are spheres of radius 1 that a ray meets when its segment passes through them.
class SphereCars : public FakeRaceLevel {
public:
    // Takes the first car in list order that matches, not the nearest. along is the projection of
    // the car's offset onto the direction. Example: origin (0,0,0), direction (0,1,0), car at
    // (0,10,0) gives along 10, a hit when the distance is at least 9. The hit point is that
    // projection, the sphere's centre line, not its surface.
    bool HitsCars(RayQuery& query) override
    {
        for (CPGameObject* car : cars) {
            // Skipping the ignored object lets a ray start inside its own car without hitting it.
            if (car == query.ignoreObject)
                continue;
            const Vector3 toCar = car->GetPosition() - query.origin;
            const float along = Vec3Dot(toCar, query.direction);
            if (along < 0 || along > query.distance + 1 || Vec3LengthSq(toCar - query.direction * along) > 1)
                continue;
            query.hitObject = car;
            query.hitPoint = query.origin + query.direction * along;
            return true;
        }
        return false;
    }
    Vector3 GetCameraEye() const override { return {0, 0, 10}; }
    std::vector<CPGameObject*> cars;
};

class ShotFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldRoot = GetPathResolver().Root();
        SetGameFolder(std::filesystem::path(VX_SOURCE_DIR) / "sample");
    }
    void TearDown() override
    {
        g_frameTime = 0;
        GetPathResolver().SetRoot(m_oldRoot);
        // Clearing the cache keeps paths resolved under one root from being reused under another.
        GetPathResolver().ClearCache();
    }
    void SetGameFolder(const std::filesystem::path& root)
    {
        GetPathResolver().SetRoot(root);
        GetPathResolver().ClearCache();
    }
    std::filesystem::path m_oldRoot;
};

} // namespace

TEST_F(ShotFileTest, SampleListLaunchesEveryShotTheGameNames)
{
    CPShotPool pool;
    LogCapture log;
    // 14 prototypes, one for each name below. No log line may mention "Shots".
    EXPECT_EQ(LoadShotFile(pool), 14);
    EXPECT_FALSE(log.Contains("Shots")) << "the sample's list loads without complaint";
    // Each weapon has a launch sound of its own, played flat: the listener stays at the world's origin, so a sound
    // placed at the car would fade with the car's distance from it. The sparks crack where a shot hits.
    const std::pair<const char*, const char*> shots[] = {
        {"trasser11", "shot_gun.wav"},    {"trasser12", "shot_hmgun.wav"}, {"trasser13", "shot_shotgun.wav"},
        {"srocket1", "shot_rocket.wav"},  {"rocket1", "shot_rocket.wav"},  {"plazma", "shot_plasma.wav"},
        {"gauss1", "shot_gauss.wav"},     {"super", "shot_super.wav"},     {"flame1", "shot_flame.wav"},
        {"sparks", "hit.wav"},            {"sparks4", "hit.wav"},          {"sparks4_remont", "hit.wav"},
        {"sparks4red", "hit.wav"},        {"sparks4_gloom", "hit.wav"}};
    for (const auto& [name, sound] : shots) {
        SCOPED_TRACE(name);
        CPShot* shot = pool.Spawn(name, {}, {0, -1, 0}, 1, nullptr);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->GetSoundName(), sound);
        // Every launch sound is flat, and only the hit sound is not.
        EXPECT_EQ(shot->IsSoundFlat(), std::string(sound) != "hit.wav");
        if (auto* weaponBolt = dynamic_cast<CPLightningShot*>(shot)) {
            EXPECT_GE(weaponBolt->GetRange(), 60.0f) << "beyond what the guns aim at";
        }
    }
    // A launch speed of -1 leaves the list's damage, 5 for this shot.
    auto* bolt = dynamic_cast<CPLightningShot*>(pool.Spawn("trasser11", {}, {0, -1, 0}, -1, nullptr));
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->GetDamage(), 5.0f);
    EXPECT_EQ(bolt->GetHitEffect(), "sparks");
    auto* gloom = dynamic_cast<CPBurstShot*>(pool.Spawn("sparks4_gloom", {}, {0, -1, 0}, 1, nullptr));
    ASSERT_NE(gloom, nullptr);
    EXPECT_EQ(gloom->GetParticleType(), "iskra3blue");
    auto* red = dynamic_cast<CPBurstShot*>(pool.Spawn("sparks4red", {}, {0, -1, 0}, 1, nullptr));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetParticleType(), "iskra");
}

TEST_F(ShotFileTest, PlasmaStartsAtTheFlareAlongItsMinusY)
{
    CPShotPool pool;
    ASSERT_GT(LoadShotFile(pool), 0);
    CPGameObject flare("flare_plazma");
    CPGameObject car("car");
    car.AddChild(&flare);
    car.SetPosition({10, 0, 0});
    flare.SetPosition({0, 2, 1});
    // Turning π about z maps the flare's local (0,2,1) to (0,-2,1). Adding the car's (10,0,0)
    // gives (10,-2,1), and the direction (0,-1,0) becomes (0,1,0). The launch point given to Spawn
    // is not used for this shot.
    car.SetRotation(QuaternionRotationAxis({0, 0, 1}, std::numbers::pi_v<float>)); // facing back: -Y is +Y
    CPShot* shot = pool.Spawn("plazma", {0, 0, 0}, {0, -1, 0}, 1, &flare);
    ASSERT_NE(shot, nullptr);
    EXPECT_NEAR(shot->GetLaunchPosition().x, 10, 1e-5);
    EXPECT_NEAR(shot->GetLaunchPosition().y, -2, 1e-5);
    EXPECT_NEAR(shot->GetLaunchPosition().z, 1, 1e-5);
    EXPECT_NEAR(shot->GetDirection().y, 1, 1e-5);
    // A world-frame shot takes the launch as given.
    CPShot* bolt = pool.Spawn("trasser11", {1, 2, 3}, {0, -1, 0}, 1, &flare);
    EXPECT_EQ(bolt->GetLaunchPosition(), (Vector3{1, 2, 3}));
}

TEST_F(ShotFileTest, BadLinesAreSkippedAndTheRestLoads)
{
    TempDir folder;
    folder.Write("Data/shots.txt",
                 "good, burst, world, iskra, 3, 1, 0.1, 0.5, \"none,3d\"\n"
                 "short, lightning, world, p, 60, 5, 0.05, razlom.dds, light_nofog.fx, 103, \"none,3d\"\n"
                 "odd, rocket, world, a, b, c\n"
                 "tilted, burst, sideways, iskra, 3, 1, 0.1, 0.5, \"none,3d\"\n"
                 "bare, burst, world\n"
                 "good, lightning, world, p, 60, 5, 0.05, razlom.dds, light_nofog.fx, 103, sparks, \"none,3d\"\n");
    SetGameFolder(folder.Path());
    CPShotPool pool;
    LogCapture log;
    // Each refused line is logged with its number and reason and left out, so one prototype loads.
    EXPECT_EQ(LoadShotFile(pool), 1);
    EXPECT_TRUE(log.Contains("line 2 (\"short\"): its parameters were refused"));
    EXPECT_TRUE(log.Contains("line 3: unknown kind \"rocket\""));
    EXPECT_TRUE(log.Contains("line 4: unknown frame \"sideways\""));
    EXPECT_TRUE(log.Contains("line 5: needs a name"));
    EXPECT_TRUE(log.Contains("line 6: \"good\" is listed again"));
    for (const char* name : {"short", "odd", "tilted", "bare"})
        EXPECT_FALSE(pool.HasPrototype(name)) << name;
    EXPECT_NE(dynamic_cast<CPLightningShot*>(pool.Spawn("good", {}, {0, -1, 0}, 1, nullptr)), nullptr);
}

TEST_F(ShotFileTest, NumbersOutsideTheirRangeRefuseTheLineNamingIt)
{
    const std::string bolt = "b, lightning, world, p, ";
    const std::string burst = "s, burst, world, iskra, ";
    const struct {
        std::string line;
        const char* message;
    } cases[] = {
        {bolt + "nan, 5, 0.05, razlom.dds, light_nofog.fx, 103, sparks, \"none,3d\"", "bolt speed \"nan\""},
        {bolt + "60, 1e300, 0.05, razlom.dds, light_nofog.fx, 103, sparks, \"none,3d\"", "damage \"1e300\""},
        {bolt + "60, 5, -1e300, razlom.dds, light_nofog.fx, 103, sparks, \"none,3d\"", "half width \"-1e300\""},
        {bolt + "60, 5, 0.05, razlom.dds, light_nofog.fx, 2147483648, sparks, \"none,3d\"",
         "render layer \"2147483648\""},
        {bolt + "60, 5, 0.05, razlom.dds, light_nofog.fx, 195, sparks, \"none,3d\"", "render layer \"195\""},
        {burst + "2147483648, 1, 0.1, 0.5, \"none,3d\"", "count \"2147483648\""},
        {burst + "3.5, 1, 0.1, 0.5, \"none,3d\"", "count \"3.5\""},
        {burst + "3, -1, 0.1, 0.5, \"none,3d\"", "speed \"-1\""},
        {burst + "3, 1, inf, 0.5, \"none,3d\"", "size \"inf\""},
        {burst + "3, 1, 0.1, 1e300, \"none,3d\"", "life \"1e300\""},
    };
    for (const auto& c : cases) {
        TempDir folder;
        folder.Write("Data/shots.txt", "// shots\n\n" + c.line + "\n");
        SetGameFolder(folder.Path());
        CPShotPool pool;
        LogCapture log;
        EXPECT_EQ(LoadShotFile(pool), 0) << c.line;
        EXPECT_TRUE(log.Contains(c.message)) << c.line << "\n" << log.Text();
        EXPECT_TRUE(log.Contains("shots.txt line 3 (\"")) << c.line << "\n" << log.Text();
    }
}

TEST_F(ShotFileTest, MissingListLeavesThePoolEmpty)
{
    TempDir folder;
    SetGameFolder(folder.Path());
    CPShotPool pool;
    LogCapture log;
    // With no list, the pool holds no prototypes, and spawning any name returns null.
    EXPECT_EQ(LoadShotFile(pool), 0);
    EXPECT_TRUE(log.Contains("no shot can be launched"));
    EXPECT_EQ(pool.Spawn("trasser11", {}, {0, -1, 0}, 1, nullptr), nullptr);
}

TEST_F(ShotFileTest, BurstHandsItsParticlesToTheManagerAndIsOverAtOnce)
{
    CPShotPool pool;
    CPBurstShot prototype("b");
    // Fields: particle type, count 5, speed 2, size 0.1, life 0.5 and flags. The pool is given a
    // clone, so the prototype stays with the test.
    ASSERT_TRUE(prototype.SetParams({"iskra", "5", "2", "0.1", "0.5", "none,3d"}));
    pool.Register("b", std::unique_ptr<CPShot>(prototype.Clone()));

    // No particle manager: nothing is spawned, nothing breaks.
    EXPECT_NE(pool.Spawn("b", {1, 2, 3}, {0, 0, 1}, -1, nullptr), nullptr);

    RecordingParticles particles;
    // A fixed seed makes the particle directions repeatable; each particle has speed 2.
    RandomSeed(1);
    CPShot* shot = pool.Spawn("b", {1, 2, 3}, {0, 0, 1}, -1, nullptr);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(particles.spawned.size(), 5u);
    for (const auto& p : particles.spawned) {
        EXPECT_EQ(p.type, "iskra");
        EXPECT_EQ(p.position, (Vector3{1, 2, 3}));
        EXPECT_NEAR(Vec3Length(p.velocity), 2.0f, 1e-4f);
        EXPECT_EQ(p.size, 0.1f);
        EXPECT_EQ(p.life, 0.5f);
        EXPECT_TRUE(p.fade);
    }
    EXPECT_NE(particles.spawned[0].velocity, particles.spawned[1].velocity);

    // Over at once: the next pass files both launched shots as idle, and the next launch reuses one.
    SphereCars world;
    // Both shots spawned above are filed as idle in one pass, so none stay active.
    pool.Update();
    EXPECT_TRUE(pool.ActiveShots().empty());
    EXPECT_EQ(pool.IdleShots("b").size(), 2u);

    LogCapture log;
    CPBurstShot huge("h");
    ASSERT_TRUE(huge.SetParams({"iskra", "1000000000", "2", "0.1", "0.5", "none,3d"}));
    // The count is capped at kMaxCount, and the request is logged.
    EXPECT_EQ(huge.GetCount(), CPBurstShot::kMaxCount);
    EXPECT_TRUE(log.Contains("asks for 1000000000 particles"));
    // Five values are refused, and the count already set stays.
    EXPECT_FALSE(huge.SetParams({"iskra", "5", "2", "0.1", "none,3d"}));
    EXPECT_EQ(huge.GetCount(), CPBurstShot::kMaxCount);
}

TEST_F(ShotFileTest, BoltFiredAtAnOpponentDamagesOnlyTheOpponent)
{
    // A weapon hands its own number over as the launch speed, which the hit deals in place of the list's damage
    // (5 for "trasser11"); a launch at -1 deals the list's.
    const struct {
        float speed;
        const char* heard;
    } launches[] = {{8.0f, "damage 8.00"}, {-1.0f, "damage 5.00"}};
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.speed);
        CPShotPool pool;
        ASSERT_GT(LoadShotFile(pool), 0);
        RecordingParticles particles;
        std::vector<std::pair<IPRunnable*, std::string>> commands;
        // The sink records which script got each command and its text.
        SetScriptCommandSink([&](IPRunnable* script, const std::string& command, const std::string& params) {
            commands.push_back({script, command + " " + params});
        });
        ScriptStub firerScript, opponentScript;
        CPGameObject gun("gun");
        CPGameObject firer("firer"), opponent("opponent");
        firer.AddChild(&gun);
        firer.SetScript(&firerScript);
        opponent.SetScript(&opponentScript);
        opponent.SetPosition({0, 10, 0});
        SphereCars world;
        // The firer is listed too. The opponent's script must get exactly one command, so the
        // firer's own sphere is not counted as a hit.
        world.cars = {&firer, &opponent}; // the bolt starts inside the firer's own car

        g_frameTime = 0.02f;
        ASSERT_NE(pool.Spawn("trasser11", {0, 0, 0}, {0, 1, 0}, launch.speed, &gun), nullptr);
        // At 0.02 s per pass, the loop stops once the bolt has gone idle, or after 100 passes at
        // most.
        for (int pass = 0; pass < 100 && !pool.ActiveShots().empty(); ++pass)
            pool.Update();
        // Removes the sink before commands, the local it writes to, goes out of scope.
        SetScriptCommandSink({});

        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].first, &opponentScript);
        EXPECT_EQ(commands[0].second, launch.heard);
        // The hit effect flew at the bolt's head.
        ASSERT_FALSE(particles.spawned.empty());
        EXPECT_EQ(particles.spawned[0].type, "iskra");
        // The opponent stands at y = 10 with radius 1. An effect beyond y = 8 shows it was spawned
        // near the hit, not at the gun.
        EXPECT_GT(particles.spawned[0].position.y, 8.0f);
    }
}
