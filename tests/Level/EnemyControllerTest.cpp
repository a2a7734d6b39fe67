// An enemy on foot: its animation requests, what it does at a report frame (blows, the explosion, the fire
// kinds and their spread), what follows the end of an animation, and its hits and death.

#include "Level/EnemyController.h"
#include "Level/LevelInstall.h"

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Scene/AnimatedObject.h"
#include "Scene/Animation.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptManager.h"
#include "TestSupport/RecordingSoundSystem.h"
#include "TestSupport/TempDir.h"
#include "Vehicles/RaceLevel.h"
#include "Vehicles/RacerObject.h"
#include "Vehicles/Shot.h"
#include "Vehicles/ShotPool.h"
#include "scenewriters/AnimationWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Allowed error for every float comparison of positions, directions, lengths and angles here.
constexpr float kTolerance = 1e-4f;

// A shot the pool can register by name. Clone makes another of the same name, and IsAlive always
// answers true, so shots leave the active list only through the pool pass that Launches forces.
class TestShot : public CPShot {
public:
    explicit TestShot(const std::string& name) : CPShot(name) {}
    CPShot* Clone() const override { return new TestShot(GetShotName()); }
    bool IsAlive() override { return true; }
};

/// The level's segment test meets `hitOwner` (or nothing) and remembers the segment it was given.
class FakeLevel : public RaceLevel {
public:
    RacerObject* GetPlayerRacer() const override { return player; }
    // The enemies read no path or camera.
    CPCamera* GetCamera() const override { return nullptr; }
    PathNode FirstNode() const override { return nullptr; }
    float NearestPoint(const Vector3&, float, PathNode&) const override { return 0; }
    Vector3 NodeStart(PathNode) const override { return {}; }
    Vector3 NodeMiddle(PathNode) const override { return {}; }
    Vector3 NodeEnd(PathNode) const override { return {}; }
    float NodeAngle(PathNode) const override { return 0; }
    PathNode Ahead(PathNode node, int, bool) const override { return node; }
    void ResetCars() override {}
    // Counts each segment query and keeps its origin, direction, length and ignored object for the
    // blow tests. With hitOwner set, that object is both the hit object and the hit owner, so it
    // is the first thing the segment meets.
    bool CrossInterfaceRay(RayQuery& query) override
    {
        ++queries;
        origin = query.origin;
        direction = query.direction;
        distance = query.distance;
        ignored = query.ignoreObject;
        if (!hitOwner)
            return false;
        query.hitObject = hitOwner;
        query.hitOwner = hitOwner;
        return true;
    }

    RacerObject* player = nullptr;
    // nullptr makes every segment query miss.
    CPGameObject* hitOwner = nullptr;
    // Zero after an attack step shows that no blow was even tried.
    int queries = 0;
    Vector3 origin, direction;
    float distance = 0;
    CPGameObject* ignored = nullptr;
};

// One launched shot's name, start position and direction, copied out before the pool takes the
// shot back.
struct Launch {
    std::string name;
    Vector3 position;
    Vector3 direction;
};

void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

// Normalises both vectors and clamps their dot product to [-1, 1], so rounding just past 1 cannot
// turn acos into NaN. The result is in radians, from 0 to pi.
float AngleBetween(const Vector3& a, const Vector3& b)
{
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, Vec3Dot(Vec3Normalize(a), Vec3Normalize(b)))));
}

// SetUp registers one TestShot under each name, and the fire, explosion, effect and gib tests
// expect launches under exactly these names.
const char* const kShotNames[] = {"rocket_exp2", "srocket2", "plazma_shot2", "trasser21", "trasser22", "trasser23",
                                  "gib1", "gib2", "sparks", "blood1", "oil1"};
// SetUp gives the enemy's part an empty animation under each name, so requests by these names
// switch the part, while an unknown name such as "dance" leaves it as it was.
const char* const kAnimations[] = {"melee1", "melee2", "melee3", "fire", "fire_in", "fire_out", "death1", "death2",
                                   "walk"};

class EnemyControllerTest : public ::testing::Test {
protected:
    // The path root is moved to the temporary folder before the script files are written and
    // LoadList runs, so the list and the empty scripts come from there.
    void SetUp() override
    {
        InstallScriptHost();
        InstallLevel();
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
        // The tests read damage commands on racer, change_money on gamemenu, and enemy_death on
        // both watchers.
        m_folder.Write("Data/Scripts/list.dat", "gamemenu t_interface menu\n"
                                                "watcher t_level level\n"
                                                "watcher2 t_level level\n"
                                                "racer t_level\n");
        for (const char* name : {"gamemenu", "watcher", "watcher2", "racer"})
            m_folder.Write(std::string("Data/Scripts/") + name + ".lua", "");
        m_scripts = std::make_unique<ScriptManager>();
        ASSERT_TRUE(m_scripts->LoadList());
        for (const char* name : {"gamemenu", "watcher", "watcher2", "racer"}) {
            CPLuaScript* script = m_scripts->GetScript(name).Get();
            ASSERT_TRUE(script);
            script->Start(); // only running scripts take commands
            m_madeScripts.push_back(script);
        }

        for (const char* name : kShotNames)
            m_pool.Register(name, std::make_unique<TestShot>(name));
        m_gameData = std::make_unique<CPGameData>();
        // The world has no gravity, so the player's body moves only by a blow's impulse, and its
        // velocity shows that impulse divided by the mass.
        m_world = KitCreateWorld({0, 0, 0});

        m_player = std::make_unique<RacerObject>("PLAYER");
        m_player->SetPosition({3, 0, 0});
        m_player->SetScript(m_scripts->GetScript("racer").Get());
        m_level.player = m_player.get();
        // Registers the fake level globally. TearDown clears it before any object it refers to is
        // destroyed.
        SetRaceLevel(&m_level);

        m_enemyPart = std::make_unique<CPAnimatedObject>();
        for (const char* name : kAnimations) {
            m_animations.push_back(std::make_unique<CPAnimation>(name));
            m_enemyPart->AddAnimation(name, m_animations.back().get());
        }
        m_enemyObject = std::make_unique<CPGameObject>("enemy1");
        m_enemyObject->SetKind(GameObjectKind::Animated);
        m_enemyObject->SetRenderPart(m_enemyPart.get());
        m_enemyPart->SetOwner(m_enemyObject.get());
        m_enemyObject->SetPosition({4, 5, 6});
        m_enemyPhysics = std::make_unique<CPPhysicData>(m_enemyObject.get());
        // Starts the enemy held, so the hit tests can see that a hit releases it.
        m_enemyPhysics->SetHeld(true);
        m_enemyObject->SetPhysicData(m_enemyPhysics.get());

        // The enemy stands at the origin facing +x; its model faces +y.
        m_frame.thirdAxis = {1, 0, 0};
        m_enemy.frame = &m_frame;
        m_enemy.object = m_enemyObject.get();
        // Action offsets and pushes are given in model space, facing +y, and are turned by the
        // angle from this facing to the horizontal part of the frame's third axis.
        m_enemy.referenceFacing = {0, 1, 0};
        m_enemyObject->SetEnemyController(&m_enemy);
        m_sounds.named["thud"] = &m_thud;
        m_sounds.named["crack"] = &m_crack;
        // A fixed seed makes spread directions, melee picks and rocket kinds repeat from run to
        // run.
        RandomSeed(7);
    }

    void TearDown() override
    {
        // Teardown runs in dependency order: the level first, then the controller's object link is
        // cut before the object goes. Bodies' owners go before the world is destroyed, and the
        // scripts are deleted by hand after their manager. g_totalTime is reset because several
        // tests move it.
        SetRaceLevel(nullptr);
        m_enemy.object = nullptr;
        m_enemyObject.reset();
        m_player.reset();
        m_playerPhysics.reset();
        m_enemyPhysics.reset();
        m_enemyPart.reset();
        m_animations.clear();
        KitDestroyWorld(m_world);
        // The manager never deletes its scripts; the test made them.
        m_scripts.reset();
        for (CPLuaScript* script : m_madeScripts)
            delete script;
        GetPathResolver().SetRoot(m_oldRoot);
        g_totalTime = 0;
    }

    /// The commands a script has received since the last call, as "name(param|param)".
    std::vector<std::string> Commands(const char* script)
    {
        // NextCommand drains the queue, so a second call returns only commands sent since the
        // first. Parameters are joined with '|'.
        CPLuaScript* target = m_scripts->GetScript(script).Get();
        std::vector<std::string> out;
        while (target->NextCommand()) {
            const ScriptCommand* command = target->GetCurrentCommand();
            std::string text = command->name + "(";
            for (size_t i = 0; i < command->params.size(); ++i)
                text += (i ? "|" : "") + command->params[i];
            out.push_back(text + ")");
        }
        return out;
    }

    /// The shots launched since the last call, in launch order.
    std::vector<Launch> Launches()
    {
        std::vector<Launch> out;
        for (CPShot* shot : m_pool.ActiveShots()) {
            // Every launch is expected to carry speed -1 and no owner.
            EXPECT_EQ(shot->GetSpeed(), -1.0f) << shot->GetShotName();
            EXPECT_EQ(shot->GetOwner(), nullptr) << shot->GetShotName();
            out.push_back({shot->GetShotName(), shot->GetLaunchPosition(), shot->GetDirection()});
        }
        // Without a level every shot goes back idle at the pool's pass.
        SetRaceLevel(nullptr);
        m_pool.Update();
        SetRaceLevel(&m_level);
        return out;
    }

    std::vector<std::string> LaunchNames()
    {
        std::vector<std::string> names;
        for (const Launch& launch : Launches())
            names.push_back(launch.name);
        return names;
    }

    /// Gives the player's racer a rigid body of mass 2 at its position.
    KitBody GivePlayerABody()
    {
        m_playerPhysics = std::make_unique<CPPhysicData>(m_player.get());
        m_player->SetPhysicData(m_playerPhysics.get());
        KitBody body = KitCreateRigidBody(m_world);
        KitAddBox(body, {1, 1, 1}, {}, {}, 0);
        KitSetMass(body, 2);
        KitSetPosition(body, {3, 0, 0});
        m_playerPhysics->SetRigidBody(body);
        return body;
    }

    // A forced, play-once request: the third argument gives loop count 1 and the fourth forces it
    // even under the same name. The report frame defaults to 3, which matches the blow records
    // below.
    void Play(const char* name, int32_t reportFrame = 3) { EnemyPlayAnimation(m_enemy, name, true, true, reportFrame); }

    /// Files under `name` an animation of `count` one-triangle frames of a tenth of a second each.
    void GiveFrames(const char* name, int count)
    {
        scenewriters::MorphAnimationData data;
        for (int k = 0; k < count; ++k) {
            scenewriters::Mesh mesh;
            for (int v = 0; v < 3; ++v)
                mesh.vertices.push_back(scenewriters::VertexBuilder().Position(static_cast<float>(v), 0, 0));
            mesh.indices = {0, 1, 2};
            data.frames.push_back(mesh);
        }
        const scenewriters::Bytes bytes = scenewriters::WriteMorphAnimation(data).bytes;
        m_folder.Write("Data/Meshes/anim.bin", std::string(bytes.begin(), bytes.end()));
        DataFile file("Data\\Meshes\\anim.bin", kAnimationFileLimit);
        ASSERT_EQ(file.Load(), S_OK);
        m_animations.push_back(std::make_unique<CPAnimation>(name));
        ASSERT_TRUE(m_animations.back()->Load(file));
        m_enemyPart->AddAnimation(name, m_animations.back().get());
    }

    /// Draws the enemy's part as the renderer does: counts first, then the fill.
    void DrawEnemy()
    {
        // Buffers are sized from the part's counts before FillBuffers. In the fight test, calls of
        // this at rising g_totalTime are what move the part through its frames.
        std::vector<MeshVertex> vertices(static_cast<size_t>(m_enemyPart->GetVertexCount()));
        std::vector<uint16_t> indices(static_cast<size_t>(m_enemyPart->GetIndexCount()));
        m_enemyPart->FillBuffers(vertices.data(), indices.data(), 0, 0);
    }

    TempDir m_folder;
    std::filesystem::path m_oldRoot;
    std::unique_ptr<ScriptManager> m_scripts;
    std::vector<CPLuaScript*> m_madeScripts;
    CPShotPool m_pool;
    RecordingSound m_thud, m_crack;
    RecordingSoundSystem m_sounds;
    std::unique_ptr<CPGameData> m_gameData;
    KitWorld* m_world = nullptr;
    FakeLevel m_level;
    std::unique_ptr<CPPhysicData> m_playerPhysics;
    std::unique_ptr<RacerObject> m_player;
    std::vector<std::unique_ptr<CPAnimation>> m_animations;
    std::unique_ptr<CPAnimatedObject> m_enemyPart;
    std::unique_ptr<CPPhysicData> m_enemyPhysics;
    std::unique_ptr<CPGameObject> m_enemyObject;
    CoordinateFrame m_frame;
    EnemyController m_enemy;
};

// --- Animation requests -----------------------------------------------------------------------------------------

TEST_F(EnemyControllerTest, ARequestReplacesTheLastOneOnlyForANewNameOrWhenForced)
{
    // A looping request drops the given report frame (9 becomes -1) and starts at speed 1 with no
    // offset.
    EnemyPlayAnimation(m_enemy, "walk", false, false, 9);
    EXPECT_EQ(m_enemy.request.name, "walk");
    EXPECT_EQ(m_enemy.request.loopCount, 0); // endless
    EXPECT_EQ(m_enemy.request.reportFrame, -1);
    EXPECT_EQ(m_enemy.request.speed, 1.0f);
    EXPECT_EQ(m_enemy.request.startOffset, 0.0f);
    EXPECT_EQ(m_enemyPart->GetName(), "walk");

    // The same name without force leaves the whole request as it was, even though loop and report
    // frame differ.
    EnemyPlayAnimation(m_enemy, "walk", true, false, 4);
    EXPECT_EQ(m_enemy.request.loopCount, 0) << "the same name without force changes nothing";

    g_totalTime = 50;
    // Forced with the same name, the request takes loop count 1 and report frame 4, but the part
    // does not restart at total time 50.
    EnemyPlayAnimation(m_enemy, "walk", true, true, 4);
    EXPECT_EQ(m_enemy.request.loopCount, 1);
    EXPECT_EQ(m_enemy.request.reportFrame, 4);
    EXPECT_EQ(m_enemyPart->GetStartTime(), 0.0) << "the part keeps an animation of the same name playing";

    // A new name switches the part, which starts at the current total time of 50 with the
    // requested report frame and loop limit.
    EnemyPlayAnimation(m_enemy, "melee2", true, false, 6);
    EXPECT_EQ(m_enemyPart->GetName(), "melee2");
    EXPECT_EQ(m_enemyPart->GetReportFrame(), 6);
    EXPECT_EQ(m_enemyPart->GetLoopLimit(), 1);
    EXPECT_EQ(m_enemyPart->GetStartTime(), 50.0);
}

TEST_F(EnemyControllerTest, AnUnknownAnimationNameLeavesThePartPlaying)
{
    Play("walk");
    // The request still records "dance", but the part keeps playing "walk". The attack step and
    // the animation end that follow then launch nothing and query nothing.
    EnemyPlayAnimation(m_enemy, "dance", true, false, 2);
    EXPECT_EQ(m_enemy.request.name, "dance");
    EXPECT_EQ(m_enemyPart->GetName(), "walk");
    EnemyAttackStep(m_enemy);
    EnemyAnimationEnd(m_enemy);
    EXPECT_TRUE(Launches().empty());
    EXPECT_EQ(m_level.queries, 0);
}

// --- Blows ------------------------------------------------------------------------------------------------------

TEST_F(EnemyControllerTest, ABlowLandsOnlyWhenTheSegmentMeetsThePlayersRacer)
{
    // A blow with offset (0, 2, 1), push (0, 1, 0), strength 4 and damage 12. The segment is as
    // long as the offset, √5, and the damage goes out with two decimals.
    m_enemy.actions[EnemyController::kMelee1] = {3, {0, 2, 1}, {0, 1, 0}, 4, 12};
    m_enemy.sounds["hit1"] = "thud";
    CPGameObject bystander("crate");
    const KitBody body = GivePlayerABody();

    struct Case {
        const char* what;
        CPGameObject* hitOwner;
        bool lands;
    };
    // The blow lands only when the first object on the segment is the player's racer. A miss and
    // an object in between both leave the player untouched.
    const Case cases[] = {{"nothing on the segment", nullptr, false},
                          {"another object first", &bystander, false},
                          {"the player's racer", m_player.get(), true}};
    for (const Case& c : cases) {
        m_level.hitOwner = c.hitOwner;
        Play("melee1");
        EnemyAttackStep(m_enemy);

        // The segment runs at blow height towards the player, as long as the reach, and skips the enemy.
        ExpectNear(m_level.origin, {0, 0, 1.5f}, c.what);
        ExpectNear(m_level.direction, {1, 0, 0}, c.what);
        EXPECT_NEAR(m_level.distance, std::sqrt(5.0f), kTolerance) << c.what;
        EXPECT_EQ(m_level.ignored, m_enemyObject.get()) << c.what;

        const std::vector<std::string> expected =
            c.lands ? std::vector<std::string>{"damage(12.00)"} : std::vector<std::string>{};
        EXPECT_EQ(Commands("racer"), expected) << c.what;
        EXPECT_EQ(m_thud.log, c.lands ? "play " : "") << c.what;
        // Impulse (4, 0, 0): the push turned with the enemy's facing, times the strength, on a mass of 2.
        const KitVec3 velocity = KitGetVelocity(body);
        EXPECT_NEAR(velocity.x, c.lands ? 2.0f : 0.0f, kTolerance) << c.what;
        EXPECT_NEAR(velocity.y, 0.0f, kTolerance) << c.what;
        // A blow never launches a shot.
        EXPECT_TRUE(Launches().empty()) << c.what;
    }
}

TEST_F(EnemyControllerTest, ASecondBlowRestartsItsSoundAndMeleeTwoUsesItsOwnRecord)
{
    // Each melee animation reads its own record: melee2 reaches 3, the length of (0, 3, 0), and
    // deals 7.5.
    m_enemy.actions[EnemyController::kMelee1] = {3, {0, 2, 0}, {}, 0, 5};
    m_enemy.actions[EnemyController::kMelee2] = {3, {0, 3, 0}, {}, 0, 7.5f};
    m_enemy.sounds["hit1"] = "thud";
    m_enemy.sounds["hit2"] = "crack";
    m_level.hitOwner = m_player.get();

    Play("melee2");
    EnemyAttackStep(m_enemy);
    EXPECT_NEAR(m_level.distance, 3.0f, kTolerance);
    EXPECT_EQ(Commands("racer"), std::vector<std::string>{"damage(7.50)"});
    // The second blow lands again. Its sound was already playing, so it is stopped and rewound
    // before it plays again.
    EnemyAttackStep(m_enemy);
    EXPECT_EQ(m_crack.log, "play stop rewind play ");
    EXPECT_EQ(m_thud.log, "");
    Commands("racer");

    // A missing sound entry is added empty and plays nothing; the blow still lands.
    m_enemy.sounds.erase("hit1");
    // Clearing the asked list lets the check below show that no sound was looked up at all.
    m_sounds.asked.clear();
    Play("melee1");
    EnemyAttackStep(m_enemy);
    EXPECT_EQ(m_enemy.sounds.count("hit1"), 1u);
    EXPECT_EQ(m_enemy.sounds["hit1"], "");
    EXPECT_TRUE(m_sounds.asked.empty());
    EXPECT_EQ(Commands("racer"), std::vector<std::string>{"damage(5.00)"});
}

TEST_F(EnemyControllerTest, AnExplodingEnemyBlowsUpOutOfReachAndReportsItsDeathOnce)
{
    // An exploding enemy launches rocket_exp2 at its reach turned a quarter turn, (0, 2, 1) to (2,
    // 0, 1), aimed at the player 100 units off, far out of blow range.
    m_enemy.weaponKind = "explosion";
    m_enemy.actions[EnemyController::kMelee1] = {3, {0, 2, 1}, {}, 0, 50};
    m_enemy.stateTable = {{4, 9}};
    m_enemy.stateCounter = 5;
    m_enemy.deathText = "bomber";
    m_player->SetPosition({100, 0, 0});

    Play("melee1");
    EnemyAttackStep(m_enemy);
    const std::vector<Launch> first = Launches();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "rocket_exp2");
    ExpectNear(first[0].position, {2, 0, 1}, "at the turned reach");
    ExpectNear(first[0].direction, {1, 0, 0}, "towards the player");
    // The state becomes the 9 from stateTable and the counter drops to 0.
    EXPECT_EQ(m_enemy.state, 9);
    EXPECT_EQ(m_enemy.stateCounter, 0);
    // The death message carries deathText and the object's position (4, 5, 6), not the frame's,
    // and goes to both watchers but not to the racer.
    const std::vector<std::string> death{"enemy_death(bomber|4.00|5.00|6.00)"};
    EXPECT_EQ(Commands("watcher"), death);
    EXPECT_EQ(Commands("watcher2"), death);
    EXPECT_TRUE(Commands("racer").empty());

    // Even when the blow would land, the explosion is all that happens; the death is not reported again.
    m_level.hitOwner = m_player.get();
    EnemyAttackStep(m_enemy);
    EXPECT_EQ(LaunchNames(), std::vector<std::string>{"rocket_exp2"});
    EXPECT_TRUE(Commands("watcher").empty());
    EXPECT_TRUE(Commands("racer").empty());

    // Killed afterwards: the reward and the kill still count, the message stays sent.
    m_enemy.health = 1;
    m_enemy.reward = 20;
    EnemyTakeDamage(m_enemy, {}, {}, 5, true, false);
    EXPECT_EQ(m_gameData->kills, 1);
    EXPECT_TRUE(Commands("watcher").empty());
}

// --- Fire -------------------------------------------------------------------------------------------------------

TEST_F(EnemyControllerTest, ShotsLeaveTheTurnedMuzzleAimedJustAboveThePlayer)
{
    // The facing lies at right angles to the model's: the muzzle turns the whole quarter turn with it.
    m_frame.position = {1, 1, 0};
    m_enemy.actions[EnemyController::kFire].offset = {0, 2, 1};
    m_player->SetPosition({3, 11, 0.7f});
    const std::pair<const char*, const char*> kinds[] = {
        {"plasma", "plazma_shot2"}, {"mgun", "trasser21"}, {"lgun", "trasser21"}};
    for (const auto& [kind, shot] : kinds) {
        m_enemy.weaponKind = kind;
        Play("fire");
        EnemyAttackStep(m_enemy);
        const std::vector<Launch> launches = Launches();
        ASSERT_EQ(launches.size(), 1u) << kind;
        EXPECT_EQ(launches[0].name, shot) << kind;
        ExpectNear(launches[0].position, {3, 1, 1}, kind);
        ExpectNear(launches[0].direction, {0, 1, 0}, kind);
    }

    // Unknown kinds, a kind that differs only in case, and "explosion" launch nothing at a fire
    // step.
    for (const char* kind : {"", "flamer", "Plasma", "explosion"}) {
        m_enemy.weaponKind = kind;
        EnemyAttackStep(m_enemy);
        EXPECT_TRUE(Launches().empty()) << kind;
    }
}

TEST_F(EnemyControllerTest, TheMuzzleTurnsWithTheHorizontalFacing)
{
    m_enemy.weaponKind = "plasma";
    m_enemy.actions[EnemyController::kFire].offset = {0, 2, 1};
    // Worked case: facing (3, 3, 0) is 45 degrees from +y, so (0, 2) turns to (√2, √2). The frame
    // sits at the origin here, so the muzzle equals the turned offset.
    const std::pair<Vector3, Vector3> cases[] = {
        {{0, 1, 0}, {0, 2, 1}},    // the model's own facing
        {{-1, 0, 0}, {-2, 0, 1}},  // a quarter turn the other way
        {{0, -1, 0}, {0, -2, 1}},  // a half turn
        {{3, 3, 0}, {1.41421f, 1.41421f, 1}},
        {{1, 0, 5}, {2, 0, 1}},    // only the horizontal part counts
        {{0, 0, 1}, {0, 2, 1}},    // no horizontal facing: nothing to turn onto
    };
    // One request is enough, since the fire animation stays current through every step below.
    Play("fire");
    for (const auto& [facing, muzzle] : cases) {
        m_frame.thirdAxis = facing;
        EnemyAttackStep(m_enemy);
        const std::vector<Launch> launches = Launches();
        ASSERT_EQ(launches.size(), 1u);
        ExpectNear(launches[0].position, muzzle, "muzzle");
    }
}

TEST_F(EnemyControllerTest, EveryThirdRocketIsTheSpecialShot)
{
    // The player sits 0.3 below the aim point, so from the origin muzzle every rocket flies along
    // (1, 0, 0).
    m_enemy.weaponKind = "rocket";
    m_player->SetPosition({10, 0, -0.3f});
    const uint32_t seed = 11;
    RandomSeed(seed);
    std::vector<std::string> expected;
    // Because of the short-circuit, only every third shot draws a number, and an even draw makes
    // it srocket2. Reseeding lets the controller make the same draws.
    for (int shot = 1; shot <= 9; ++shot)
        expected.push_back(shot % 3 == 0 && RandomInt() % 2 == 0 ? "srocket2" : "plazma_shot2");
    RandomSeed(seed);

    Play("fire");
    std::vector<std::string> names;
    for (int shot = 1; shot <= 9; ++shot) {
        EnemyAttackStep(m_enemy);
        for (const Launch& launch : Launches()) {
            names.push_back(launch.name);
            ExpectNear(launch.direction, {1, 0, 0}, "along the aim");
        }
    }
    EXPECT_EQ(names, expected);
    // After nine shots the rocket counter has wrapped back to 0.
    EXPECT_EQ(m_enemy.rocketCounter, 0);
}

TEST_F(EnemyControllerTest, SpreadShotsStayWithinTheirConeWhateverTheAim)
{
    m_frame.thirdAxis = {0, 1, 0}; // the model's own facing: no turn
    struct Case {
        const char* kind;
        const char* shot;
        size_t count;
        float cone;
    };
    // Shotgun fires eight trasser23 pellets, each within 0.4 radians of the aim. Heavy machine gun
    // fires one trasser22 within 0.1 radians.
    const Case kinds[] = {{"shotgun", "trasser23", 8, 0.4f}, {"hmgun", "trasser22", 1, 0.1f}};
    const std::pair<const char*, Vector3> aims[] = {
        {"slanted", {5, 3, 2}}, {"straight along -y", {0, -10, 0}}, {"straight along +y", {0, 10, 0}},
        {"along +x", {7, 0, 0}}};
    Play("fire");
    for (const Case& kind : kinds) {
        m_enemy.weaponKind = kind.kind;
        for (const auto& [what, aim] : aims) {
            // Lowering the player by 0.3 puts the aim point exactly at `aim`, and the muzzle is at
            // the origin with no offset and no turn.
            m_player->SetPosition(aim - Vector3{0, 0, 0.3f});
            EnemyAttackStep(m_enemy);
            const std::vector<Launch> launches = Launches();
            ASSERT_EQ(launches.size(), kind.count) << kind.kind << ", " << what;
            for (const Launch& launch : launches) {
                EXPECT_EQ(launch.name, kind.shot);
                EXPECT_NEAR(Vec3Length(launch.direction), 1.0f, kTolerance);
                EXPECT_LE(AngleBetween(launch.direction, aim), kind.cone + kTolerance) << kind.kind << ", " << what;
            }
            // The pellets of one shotgun burst do not all leave along the same direction.
            if (kind.count > 1) {
                EXPECT_GT(AngleBetween(launches[0].direction, launches[1].direction), 0.0f) << what;
            }
        }
    }
}

TEST_F(EnemyControllerTest, NobodyToAttackOrNoPlaceToAttackFromDoesNothing)
{
    m_enemy.weaponKind = "plasma";
    m_enemy.actions[EnemyController::kMelee1].offset = {0, 5, 0};
    m_level.hitOwner = m_player.get();
    // Each case removes one thing the attack needs. After a fire step and a melee step there must
    // be no launch, no segment query and no damage.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"no player", [&] { m_level.player = nullptr; }},
        {"no level", [&] { SetRaceLevel(nullptr); }},
        {"no frame", [&] { m_enemy.frame = nullptr; }},
    };
    for (const auto& [what, breakIt] : cases) {
        breakIt();
        for (const char* name : {"fire", "melee1"}) {
            Play(name);
            EnemyAttackStep(m_enemy);
        }
        EXPECT_TRUE(Launches().empty()) << what;
        EXPECT_EQ(m_level.queries, 0) << what;
        EXPECT_TRUE(Commands("racer").empty()) << what;
        // Everything is put back after each case, so each case breaks exactly one thing.
        m_level.player = m_player.get();
        SetRaceLevel(&m_level);
        m_enemy.frame = &m_frame;
    }
}

// --- Animation ends ---------------------------------------------------------------------------------------------

TEST_F(EnemyControllerTest, AMeleeEndThatPicksTheSameMeleeDoesNotRestartIt)
{
    // With one melee animation the pick is always melee1, the one just played. It is not forced
    // again, so the part keeps its start time of 0 although total time is now 20.
    m_enemy.meleeCount = 1;
    m_enemy.actions[EnemyController::kMelee1].reportFrame = 4;
    Play("melee1", 4);
    m_enemy.busy = true;
    g_totalTime = 20;
    EnemyAnimationEnd(m_enemy);
    EXPECT_EQ(m_enemy.lastMelee, "melee1");
    EXPECT_EQ(m_enemy.request.name, "melee1");
    EXPECT_FALSE(m_enemy.busy);
    EXPECT_EQ(m_enemyPart->GetStartTime(), 0.0) << "not restarted: no further report or end";
}

TEST_F(EnemyControllerTest, AMeleeEndPicksAmongTheMeleeAnimationsWithTheirReportFrames)
{
    // Report frames 11, 12 and 13 belong to melee1, melee2 and melee3.
    for (int i = 0; i < 3; ++i)
        m_enemy.actions[static_cast<size_t>(i)].reportFrame = 11 + i;
    // The count is clamped to 1..3.
    const std::pair<int32_t, int> counts[] = {{2, 2}, {3, 3}, {0, 1}, {-4, 1}, {7, 3}};
    for (const auto& [count, used] : counts) {
        m_enemy.meleeCount = count;
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            RandomSeed(seed);
            // The draw the controller is about to make is computed first, then the seed is
            // replayed so the controller gets the same number.
            const int index = RandomInt() % used;
            RandomSeed(seed);
            Play("melee2", 12);
            EnemyAnimationEnd(m_enemy);
            const std::string expected = "melee" + std::to_string(index + 1);
            EXPECT_EQ(m_enemy.lastMelee, expected) << count << ", seed " << seed;
            EXPECT_EQ(m_enemy.request.name, expected);
            EXPECT_EQ(m_enemy.request.reportFrame, 11 + index);
            EXPECT_EQ(m_enemyPart->GetName(), expected);
        }
    }
}

TEST_F(EnemyControllerTest, AFightPlaysOutThroughTheAnimatedPartUntilAMeleeRepeats)
{
    // Two real four-frame melee animations let the drawing loop play the fight out.
    GiveFrames("melee1", 4);
    GiveFrames("melee2", 4);
    m_enemy.meleeCount = 2;
    m_enemy.actions[EnemyController::kMelee1] = {2, {0, 2, 0}, {}, 0, 5};
    m_enemy.actions[EnemyController::kMelee2] = {2, {0, 2, 0}, {}, 0, 7};
    m_level.hitOwner = m_player.get();
    m_enemyObject->UpdateTransform();

    // A seed whose chain of melee animations runs three long or more before one picks itself again.
    std::vector<std::string> chain;
    uint32_t seed = 0;
    // Each end draws RandomInt() % 2 for the next melee, and the fight stops when the pick repeats
    // the one just played. The search is capped at eight picks per seed and at 1000 seeds.
    while (chain.size() < 3 && seed < 1000) {
        RandomSeed(++seed);
        chain = {"melee1"};
        for (;;) {
            const std::string next = "melee" + std::to_string(RandomInt() % 2 + 1);
            if (next == chain.back() || chain.size() == 8)
                break;
            chain.push_back(next);
        }
    }
    ASSERT_GE(chain.size(), 3u);
    ASSERT_LT(chain.size(), 8u);
    // Replays the chosen seed so the controller repeats the simulated picks.
    RandomSeed(seed);

    g_totalTime = 0;
    Play("melee1", 2);
    for (int step = 0; step < 150; ++step) { // 4.5 s, more than the chain lasts
        // Steps of 0.03 s are shorter than a 0.1 s frame, and the last step reaches 4.48 s. A
        // chain of at most seven four-frame animations lasts under 2.8 s.
        g_totalTime = 0.01 + 0.03 * step;
        DrawEnemy();
    }
    // Each animation of the chain strikes once at its report frame; the repeat ends the fight.
    std::vector<std::string> expected;
    for (const std::string& name : chain)
        expected.push_back(name == "melee1" ? "damage(5.00)" : "damage(7.00)");
    EXPECT_EQ(Commands("racer"), expected);
    // The repeated melee was not restarted, so the part stops.
    EXPECT_TRUE(m_enemyPart->IsStopped());
    EXPECT_EQ(m_enemy.lastMelee, chain.back());
}

TEST_F(EnemyControllerTest, AFireSequenceRepeatsUntilItsEnd)
{
    m_enemy.actions[EnemyController::kFire].reportFrame = 8;
    m_enemy.stateTable = {{1, 3}};
    m_enemy.state = 6;
    m_enemy.stateCounter = 2;

    // The end of fire_in moves to fire stage 1 and requests fire with its record's report frame,
    // 8.
    Play("fire_in");
    EnemyAnimationEnd(m_enemy);
    EXPECT_EQ(m_enemy.fireStage, 1);
    EXPECT_EQ(m_enemy.request.name, "fire");
    EXPECT_EQ(m_enemy.request.reportFrame, 8);
    EXPECT_EQ(m_enemyPart->GetName(), "fire");

    m_enemy.request.reportFrame = -7; // the forced request is made again
    // At stage 1 the end of fire requests it again with force, which restores the report frame.
    EnemyAnimationEnd(m_enemy);
    EXPECT_EQ(m_enemy.request.reportFrame, 8);

    m_enemy.fireStage = 0;
    m_enemy.request.reportFrame = -7;
    EnemyAnimationEnd(m_enemy);
    // At stage 0 the end of fire leaves the request untouched.
    EXPECT_EQ(m_enemy.request.reportFrame, -7) << "a finished sequence plays nothing";

    Play("fire_out");
    m_enemy.fireStage = 1;
    // The end of fire_out resets the stage to 0, takes the 3 from stateTable, clears the counter
    // and requests nothing new.
    EnemyAnimationEnd(m_enemy);
    EXPECT_EQ(m_enemy.fireStage, 0);
    EXPECT_EQ(m_enemy.state, 3);
    EXPECT_EQ(m_enemy.stateCounter, 0);
    EXPECT_EQ(m_enemy.request.name, "fire_out");
}

TEST_F(EnemyControllerTest, ADeathAnimationsEndLeavesABodyThatNoLongerCollides)
{
    for (const char* name : {"death1", "death2"}) {
        m_enemyObject->SetCollision(true);
        m_enemy.deathMarker = 1;
        m_enemy.busy = true;
        Play(name);
        // The end of either death animation turns collision off and clears deathMarker and busy.
        // Any other end only clears busy.
        EnemyAnimationEnd(m_enemy);
        EXPECT_FALSE(m_enemyObject->IsCollision()) << name;
        EXPECT_EQ(m_enemy.deathMarker, 0) << name;
        EXPECT_FALSE(m_enemy.busy) << name;
    }
    m_enemyObject->SetCollision(true);
    m_enemy.busy = true;
    Play("walk");
    EnemyAnimationEnd(m_enemy);
    EXPECT_TRUE(m_enemyObject->IsCollision());
    EXPECT_FALSE(m_enemy.busy);
}

// --- Hits and death ---------------------------------------------------------------------------------------------

TEST_F(EnemyControllerTest, AKillPaysTheRewardCountsOnceAndReportsTheDeath)
{
    m_enemy.health = 25;
    m_enemy.reward = 100;
    m_enemy.hitEffect = "sparks";
    m_enemy.stateTable = {{4, 7}};
    m_enemy.stateCounter = 3;
    m_enemy.deathText = "grunt";
    m_gameData->money = 10;

    // 30 damage on 25 health kills. Money goes from 10 to 110, and the effect starts at the hit
    // point, along the hit direction reversed and scaled by the damage: (0, -30, 0).
    EnemyTakeDamage(m_enemy, {1, 2, 3}, {0, 1, 0}, 30, false, false);
    EXPECT_EQ(m_gameData->money, 110.0f);
    EXPECT_EQ(Commands("gamemenu"), std::vector<std::string>{"change_money(110.00)"});
    EXPECT_EQ(m_gameData->kills, 1);
    EXPECT_EQ(m_enemy.state, 7);
    EXPECT_EQ(m_enemy.stateCounter, 0);
    EXPECT_TRUE(m_enemy.dead);
    EXPECT_TRUE(m_enemy.wasHit);
    EXPECT_FALSE(m_enemyPhysics->IsHeld());
    // The body stays visible because this enemy is not gory.
    EXPECT_TRUE(m_enemyObject->IsVisible());
    EXPECT_EQ(Commands("watcher"), std::vector<std::string>{"enemy_death(grunt|4.00|5.00|6.00)"});
    const std::vector<Launch> effects = Launches();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].name, "sparks");
    ExpectNear(effects[0].position, {1, 2, 3}, "at the hit");
    ExpectNear(effects[0].direction, {0, -30, 0}, "against the hit, scaled by it");

    m_enemy.stateCounter = 2;
    m_enemy.state = 0;
    // A hit on a dead enemy pays nothing, counts no kill and sends no message. It only puts the
    // death state back and clears the counter.
    EnemyTakeDamage(m_enemy, {1, 2, 3}, {0, 1, 0}, 30, true, false);
    EXPECT_EQ(m_gameData->money, 110.0f);
    EXPECT_EQ(m_gameData->kills, 1);
    EXPECT_TRUE(Commands("gamemenu").empty());
    EXPECT_TRUE(Commands("watcher").empty());
    EXPECT_EQ(m_enemy.state, 7) << "later hits only set the death state again";
    EXPECT_EQ(m_enemy.stateCounter, 0);
}

TEST_F(EnemyControllerTest, TheEffectFlagsDecideWhatAHitCosts)
{
    struct Case {
        const char* effect;
        bool noEffect, oilOnly;
        float healthAfter;
        bool spawns;
    };
    // noEffect stops the effect but not the damage. oilOnly stops both unless the effect is oil1.
    // The health after is 50 - 10 = 40 when damage applies.
    const Case cases[] = {{"sparks", false, false, 40, true}, {"sparks", true, false, 40, false},
                          {"sparks", false, true, 50, false}, {"oil1", false, true, 40, true},
                          {"oil1", true, true, 40, false}};
    for (const Case& c : cases) {
        m_enemy.health = 50;
        m_enemy.hitEffect = c.effect;
        m_enemy.wasHit = false;
        m_enemyPhysics->SetHeld(true);
        EnemyTakeDamage(m_enemy, {}, {1, 0, 0}, 10, c.noEffect, c.oilOnly);
        EXPECT_EQ(m_enemy.health, c.healthAfter) << c.effect << c.noEffect << c.oilOnly;
        EXPECT_EQ(Launches().size(), c.spawns ? 1u : 0u) << c.effect << c.noEffect << c.oilOnly;
        // Every case marks the hit and releases the body, even when the hit cost nothing.
        EXPECT_TRUE(m_enemy.wasHit);
        EXPECT_FALSE(m_enemyPhysics->IsHeld());
        EXPECT_FALSE(m_enemy.dead);
    }
    EXPECT_EQ(m_gameData->kills, 0);
}

TEST_F(EnemyControllerTest, AGoryEnemyBurstsIntoGibsOnlyWhenItBleeds)
{
    m_enemy.gory = true;
    m_enemy.gibHeight = 1.5f;
    m_enemy.health = 5;
    m_enemy.hitEffect = "oil1";
    // A gory enemy whose effect is oil1 dies without gibs and stays visible.
    EnemyTakeDamage(m_enemy, {}, {}, 10, true, false);
    EXPECT_TRUE(m_enemy.dead);
    EXPECT_TRUE(m_enemyObject->IsVisible());
    EXPECT_TRUE(Launches().empty());
    // Drains the first death message, so the count at the end belongs to the bleeder alone.
    Commands("watcher");

    // The gibs as the seeded draws give them: their count, then per gib its kind and its three angles.
    const uint32_t seed = 42;
    RandomSeed(seed);
    const int count = 5 + RandomInt() % 5;
    std::vector<std::string> kinds;
    Vector3 firstDirection;
    for (int i = 0; i < count; ++i) {
        kinds.push_back(RandomInt() % 2 == 1 ? "gib1" : "gib2");
        const float roll = RandomFraction() * 6.2831853f;
        const float pitch = RandomFraction() * 6.2831853f;
        const float yaw = RandomFraction() * 6.2831853f;
        if (i == 0)
            firstDirection = Vec3TransformNormal({0, 0, 1}, MatrixRotationYawPitchRoll(yaw, pitch, roll));
    }
    RandomSeed(seed);

    // A fresh controller on the same object, so it is not already dead. Gibs start at the object's
    // position (4, 5, 6) raised by gibHeight 1.5.
    EnemyController bleeder;
    bleeder.object = m_enemyObject.get();
    bleeder.gory = true;
    bleeder.gibHeight = 1.5f;
    bleeder.health = 5;
    bleeder.hitEffect = "blood1";
    // noEffect does not stop the gibs: the bleeding enemy bursts, and its object is hidden.
    EnemyTakeDamage(bleeder, {}, {}, 10, true, false);
    EXPECT_FALSE(m_enemyObject->IsVisible());
    const std::vector<Launch> gibs = Launches();
    std::vector<std::string> names;
    for (const Launch& gib : gibs) {
        names.push_back(gib.name);
        ExpectNear(gib.position, {4, 5, 7.5f}, "above the body");
        EXPECT_NEAR(Vec3Length(gib.direction), 1.0f, kTolerance);
    }
    EXPECT_EQ(names, kinds);
    EXPECT_GE(names.size(), 5u);
    EXPECT_LE(names.size(), 9u);
    ASSERT_FALSE(gibs.empty());
    ExpectNear(gibs[0].direction, firstDirection, "the first gib turns straight up");
    EXPECT_EQ(Commands("watcher").size(), 1u);
    // As in TearDown, the controller's link to the object is cut before the controller goes.
    bleeder.object = nullptr;
}

TEST_F(EnemyControllerTest, AnInvulnerableEnemyIgnoresHits)
{
    m_enemy.invulnerable = true;
    m_enemy.health = 5;
    m_enemy.hitEffect = "sparks";
    EnemyTakeDamage(m_enemy, {}, {1, 0, 0}, 100, false, false);
    EXPECT_EQ(m_enemy.health, 5.0f);
    EXPECT_FALSE(m_enemy.wasHit);
    EXPECT_TRUE(m_enemyPhysics->IsHeld());
    EXPECT_FALSE(m_enemy.dead);
    EXPECT_TRUE(Launches().empty());
}

TEST_F(EnemyControllerTest, HealthThatIsNoNumberCountsAsDeadAndBadHitsAreRefused)
{
    // Neither NaN nor infinite health is a finite number, and after a hit of 1 each counts as
    // dead, so both kills add up to 2.
    for (float health : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EnemyController enemy;
        enemy.object = m_enemyObject.get();
        enemy.health = health;
        EnemyTakeDamage(enemy, {}, {}, 1, true, false);
        EXPECT_TRUE(enemy.dead) << health;
        enemy.object = nullptr;
    }
    EXPECT_EQ(m_gameData->kills, 2);

    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_enemy.health = 10;
    // A NaN damage or a NaN hit position is refused, with a log line naming the object. Health and
    // wasHit stay unchanged.
    EnemyTakeDamage(m_enemy, {}, {}, nan, false, false);
    EXPECT_TRUE(log.Contains("enemy1"));
    log.Clear();
    EnemyTakeDamage(m_enemy, {nan, 0, 0}, {}, 1, false, false);
    EXPECT_TRUE(log.Contains("enemy1"));
    EXPECT_EQ(m_enemy.health, 10.0f);
    EXPECT_FALSE(m_enemy.wasHit);
}

TEST_F(EnemyControllerTest, AHitOnAnEnemyWithoutPhysicsOrGameDataStillCounts)
{
    // Without physics data or game data there is nothing to release or pay, yet the hit, the death
    // and the message still happen.
    m_enemyObject->SetPhysicData(nullptr);
    m_gameData.reset();
    m_enemy.health = 5;
    m_enemy.deathText = "ghost";
    EnemyTakeDamage(m_enemy, {}, {}, 10, true, false);
    EXPECT_TRUE(m_enemy.wasHit);
    EXPECT_TRUE(m_enemy.dead);
    EXPECT_EQ(Commands("watcher").size(), 1u);
}

TEST_F(EnemyControllerTest, ASilentEnemySendsNoDeathMessage)
{
    m_enemy.silent = true;
    m_enemy.health = 1;
    m_enemy.reward = 5;
    // A silent enemy dies and pays its reward, but sends no message and leaves deathReported
    // false.
    EnemyTakeDamage(m_enemy, {}, {}, 2, true, false);
    EXPECT_TRUE(m_enemy.dead);
    EXPECT_EQ(m_gameData->money, 5.0f);
    EXPECT_TRUE(Commands("watcher").empty());
    EXPECT_FALSE(m_enemy.deathReported);
}

// --- The game object's road to the controller -------------------------------------------------------------------

TEST_F(EnemyControllerTest, TheGameObjectHandsItsReportsAndHitsToTheController)
{
    InstallLevel(); // a second call changes nothing
    m_enemy.weaponKind = "plasma";
    Play("fire");
    // PartAction reaches the attack step, OnPartAnimation reaches the animation end, and Damage
    // subtracts 15 from 40 health.
    m_enemyObject->PartAction();
    EXPECT_EQ(LaunchNames(), std::vector<std::string>{"plazma_shot2"});

    m_enemy.busy = true;
    m_enemyObject->OnPartAnimation();
    EXPECT_FALSE(m_enemy.busy);

    m_enemy.health = 40;
    m_enemyObject->Damage({}, {}, 15, 3, false);
    EXPECT_EQ(m_enemy.health, 25.0f);
    EXPECT_TRUE(m_enemy.wasHit);
}

} // namespace
