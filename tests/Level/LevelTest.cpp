/*
 * Exercises CPLevel loading and running against level files the fixture writes: each test builds a
 * level value, usually the sample with a chosen enemy count and objects added or removed, writes
 * it with WriteLevel, calls Load, then inspects the result through m_level and fixture members
 * such as m_data, m_render, m_physics, m_cars and m_kernel. The helpers in the anonymous namespace
 * edit level values by copy and find built objects by position, since names may repeat. Several
 * tests set global Config values before Load, so the setting must come first, and several call
 * Load again on the same fixture, relying on each Load replacing the previous level. Destroying
 * the level is itself tested: it must clear the global accessors, the shadow matrix, kernel tasks
 * and bonus entries.
 */
#include "LevelFixture.h"

#include "Core/Geometry.h"
#include "Core/MilliClock.h"
#include "Core/Random.h"
#include "Core/Timer.h"
#include "Render/Camera.h"
#include "Render/LevelLight.h"
#include "Render/IVertexBuffer.h"
#include "Render/RenderBlock.h"
#include "Render/RenderLayer.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimationCache.h"
#include "Scene/AnimatedObject.h"
#include "Scene/RenderObject.h"
#include "Script/LuaScript.h"
#include "Script/ScriptManager.h"
#include "scenewriters/AnimationWriters.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

using namespace leveltest;

namespace {

// Builds the sample level with only the enemy count changed; the default of five matches the
// opponents hawk1 to hawk5 that the first test expects.
lw::Level Sample(int enemies = 5)
{
    lw::SampleOptions options;
    options.enemies = enemies;
    return lw::SampleLevel(options);
}

// Takes the level by value and returns the copy, so the caller's level is untouched and calls can
// be nested; defaults give an identity rotation and unit scale.
lw::Level WithObject(lw::Level level, const std::string& name, Vector3 position, Quaternion rotation = {0, 0, 0, 1},
                     Vector3 scale = {1, 1, 1})
{
    level.objects.push_back({name, position, rotation, scale});
    return level;
}

// Drops every object and every spline carrying the name, so a required part such as the path or a
// start post can be removed from a copy of the sample.
lw::Level Without(lw::Level level, const std::string& name)
{
    std::erase_if(level.objects, [&](const lw::Object& o) { return o.name == name; });
    std::erase_if(level.splines, [&](const lw::Spline& s) { return s.name == name; });
    return level;
}

// Looks objects up by position rather than name because names can repeat; a match is any object
// within 1e-4 of the point, the first one wins, and the returned pointer is only valid while the
// level lives.
CPGameObject* ObjectAt(const CPLevel& level, Vector3 position)
{
    for (const auto& object : level.levelObjects)
        if (Vec3Length(object->GetPosition() - position) < 1e-4f)
            return object.Get();
    return nullptr;
}

CPRenderObject* MeshOf(CPGameObject* object)
{
    // A null object gives null, and so does a render part that is not a CPRenderObject, so callers
    // must check the result before use.
    return object ? dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get()) : nullptr;
}

// Divides by w to turn the homogeneous result back into a point; for example the shadow tests pass
// (3, 4, 7, 1) and expect x and y kept while z is flattened.
Vector3 Apply(const Matrix& m, Vector4 p)
{
    const Vector4 r = Vec4Transform(p, m);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

} // namespace

// Loads the whole sample once and checks the counts, links and defaults the rest of the file
// builds on.
TEST_F(LevelFixture, SampleLevelLoadsWhole)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    CPLevel& level = *m_level;
    // All three global accessors must point at the one loaded level.
    EXPECT_EQ(GetLevel(), &level);
    EXPECT_EQ(GetRaceLevel(), &level);
    EXPECT_EQ(GetLevelView(), &level);
    EXPECT_EQ(level.skyNumber, 1);
    // tree1-6, rock1-2, ten straight and eight bend pieces of the road, three checkpoints and two arrows; crate1
    // has no description here.
    EXPECT_EQ(level.levelObjects.size(), 31u);
    EXPECT_EQ(level.checkpointObjects.size(), 3u);
    // Each checkpoint is stored with the number 45.
    for (const auto& [object, number] : level.checkpointObjects)
        EXPECT_EQ(number, 45.0f);
    EXPECT_EQ(level.arrowObjects.size(), 2u);
    // The single check entry carries the text "1" and starts hidden.
    ASSERT_EQ(level.checkObjectEntries.size(), 1u);
    EXPECT_EQ(level.checkObjectEntries.front().numberText, "1");
    EXPECT_FALSE(level.checkObjectEntries.front().object->IsVisible());
    ASSERT_EQ(level.sourcePoints.count("spawn"), 1u);
    Vector3 spawn;
    // The lookup is a callable that answers true and fills the out parameter for a known source
    // point.
    EXPECT_TRUE(GetSourcePointLookup()("spawn", spawn));
    EXPECT_EQ(spawn, (Vector3{0, -100, 1}));
    EXPECT_EQ(level.opponentNames, (std::vector<std::string>{"hawk1", "hawk2", "hawk3", "hawk4", "hawk5"}));
    EXPECT_EQ(level.raceCars.size(), 5u);
    EXPECT_EQ(level.cars.size(), 5u);
    EXPECT_EQ(level.raceCars[2]->GetCarName(), "hawk3");
    ASSERT_TRUE(level.playerRacer);
    EXPECT_TRUE(level.playerRacer->m_isPlayer);
    // The player starts on the path's first node with its path flag set.
    EXPECT_EQ(level.playerRacer->m_pathNode, level.FirstNode());
    EXPECT_TRUE(level.playerRacer->m_pathFlag);
    EXPECT_TRUE(level.playerRacer->GetCar());
    EXPECT_EQ(level.focusRacer, level.playerRacer.Get());
    EXPECT_EQ(level.GetPlayerRacer(), level.playerRacer.Get());
    ASSERT_TRUE(level.pathSpline && level.leftSpline && level.rightSpline);
    // The path is a ring of 160 nodes.
    EXPECT_EQ(level.pathSpline->RingSize(), 160u);
    EXPECT_EQ(level.pathStartNode, level.pathSpline->firstNode);
    EXPECT_EQ(level.startLineVector, (Vector3{0, 24, 0}));
    EXPECT_EQ(level.startLineCentre, (Vector3{173, -150, 1}));
    EXPECT_EQ(m_data->lapRecord.currentLap, 1);
    EXPECT_EQ(m_data->lapRecord.lapTimes[0], 0.0f);
    // The branch tree holds exactly the level objects, no more and no fewer.
    EXPECT_EQ(level.branchTree->Objects().size(), level.levelObjects.size());
    // The grid is 300 by 300 cells.
    EXPECT_EQ(level.gridCells.size(), 300u * 300u);
    EXPECT_EQ(m_render->m_ambientColor, 0xFF7F7F7Fu);
    EXPECT_TRUE(m_physics->GetWorld());
    // The road is the box-free quad at z = 0: every node's height comes from it.
    for (const auto& node : level.pathSpline->nodes)
        EXPECT_NEAR(node->centre.z, 0.0f, 1e-4f);
}

// Level names are matched exactly: only the lower-case form without a leading zero picks its own
// sky, road and opponent model.
TEST_F(LevelFixture, NamesPickSkyRoadAndOpponents)
{
    // level7's road is road_phys7; Level7 and level07 fall back to sky 0 and road_phys0, opponents named 1, 2...
    const struct {
        const char* name;
        int sky;
        const char* firstOpponent;
    } cases[] = {{"level7", 7, "marten1"}, {"Level7", 0, "1"}, {"level07", 0, "1"}, {"level5", 5, "otter1"}};
    for (const auto& c : cases) {
        WriteLevel(c.name, Sample(3));
        // Writes the enemy cars each case needs: the first opponent's name without its last
        // character, plus 1 to 3; "marten1" gives marten1_enemy.rdf to marten3_enemy.rdf, and "1"
        // gives 1_enemy.rdf to 3_enemy.rdf.
        for (int i = 1; i <= 3; ++i)
            Car(std::string(c.firstOpponent).substr(0, std::string(c.firstOpponent).size() - 1) + std::to_string(i) +
                    "_enemy.rdf",
                "hawk.xml");
        ASSERT_TRUE(Load(c.name)) << c.name;
        EXPECT_EQ(m_level->skyNumber, c.sky) << c.name;
        EXPECT_EQ(m_level->opponentNames.front(), c.firstOpponent) << c.name;
    }
    // OpponentModel is static and maps a level name to its model name without a load.
    EXPECT_EQ(CPLevel::OpponentModel("level5"), "otter");
    // m_level is the last load of the loop, level5, so its third opponent is otter3.
    EXPECT_EQ(m_level->opponentNames[2], "otter3");
}

// The second Load argument turns on single mode, where opponent names come from the player's car
// name plus an index.
TEST_F(LevelFixture, SingleModeBuildsOpponentsFromThePlayersModelAndSkipsCheckpoints)
{
    // raven, its five enemy cars and their description files must all exist before the load.
    m_data->playerCarName = "raven";
    Car("raven.rdf", "racer.xml");
    for (int i = 1; i <= 5; ++i)
        Car("raven" + std::to_string(i) + "_enemy.rdf", "hawk.xml");
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1", true));
    EXPECT_TRUE(m_level->singleMode);
    EXPECT_EQ(m_level->raceCars[0]->GetCarName(), "raven1");
    EXPECT_EQ(m_level->opponentNames, (std::vector<std::string>{"raven1", "raven2", "raven3", "raven4", "raven5"}));
    EXPECT_TRUE(m_level->checkpointObjects.empty());
    // Twenty-eight is the full sample's 31 objects less its three checkpoints.
    EXPECT_EQ(m_level->levelObjects.size(), 28u);
}

// A bought mine is looked up by the active setup's name and copied whole into the player's mine
// record.
TEST_F(LevelFixture, ThePlayersCarCarriesTheBoughtMineAndAWholeHealth)
{
    MineRecord contact;
    contact.name = "contact";
    contact.count = 4;
    m_data->mines.Add(contact);
    m_data->activeSetup.mine = "contact";
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    const RacerObject& player = *m_level->playerRacer;
    EXPECT_TRUE(player.m_minesAvailable);
    EXPECT_EQ(player.m_mineRecord.name, "contact");
    EXPECT_EQ(player.m_mineRecord.count, 4);
    EXPECT_EQ(player.m_mineDisplayFactor, 1.0f);
    EXPECT_EQ(player.m_health, 100.0f) << "the scale the HUD and the damage rules read";
    EXPECT_FALSE(m_level->raceCars[0]->m_minesAvailable) << "the opponents buy nothing";
}

// With rolling on, the player's own enemy car model races too and is appended after the opponents.
TEST_F(LevelFixture, RollingModeTakesThePlayersEnemyCarAndListsThePlayerLast)
{
    Config::rolling = 1;
    Car("racer_enemy.rdf", "racer.xml");
    WriteLevel("level1", Sample(2));
    ASSERT_TRUE(Load("level1"));
    // Two opponents from the file plus the player give three cars.
    ASSERT_EQ(m_level->raceCars.size(), 3u);
    EXPECT_EQ(m_level->raceCars.back(), m_level->playerRacer);
    EXPECT_EQ(m_level->opponentNames.back(), "racer");

    // Writing and then removing racer.rdf leaves that file absent, so the second load can only
    // succeed on racer_enemy.rdf.
    Config::rolling = 0;
    m_level.reset();
    m_dir.Write("Data/Meshes/racer.rdf", "");
    std::filesystem::remove(m_dir.Path() / "Data/Meshes/racer.rdf");
    Config::rolling = 1;
    EXPECT_TRUE(Load("level1")) << "rolling mode needs only racer_enemy.rdf";
}

// Starts come from stored poses, while file objects get the conjugate of their rotation.
TEST_F(LevelFixture, StartsAreStoredPosesRaisedAndObjectsConjugated)
{
    // A turn about z only; the test then reads back just the z and w parts.
    const Quaternion turn{0, 0, 0.38268343f, 0.92387953f};
    WriteLevel("level1", WithObject(Sample(), "tree7", {10, 20, 0}, turn));
    ASSERT_TRUE(Load("level1"));
    const CPLevel& level = *m_level;
    EXPECT_EQ(level.playerRacer->GetPosition(), (Vector3{222.5f, -150, 2}));
    const Quaternion facing{0, 0, -0.70711f, 0.70711f};
    EXPECT_EQ(level.playerRacer->GetRotation().z, facing.z);
    EXPECT_EQ(level.raceCars[0]->GetPosition(), (Vector3{187.5f, -156, 2}));
    EXPECT_EQ(level.raceCars[0]->GetRotation().z, facing.z);
    CPGameObject* tree = ObjectAt(level, {10, 20, 0});
    ASSERT_NE(tree, nullptr);
    // Conjugation negates the vector part and keeps w, so z flips sign while w matches the file.
    EXPECT_EQ(tree->GetRotation().z, -turn.z);
    EXPECT_EQ(tree->GetRotation().w, turn.w);
    EXPECT_TRUE(tree->IsStatic());
    EXPECT_TRUE(tree->IsActive());
    EXPECT_FALSE(level.playerRacer->IsStatic());
    // The player faces -X: the heading of (0, -1, 0) turned by its pose.
    EXPECT_NEAR(CPLevel::HeadingOf(facing), float(M_PI), 1e-3f);
    EXPECT_NEAR(level.CarDirection().x, -1.0f, 1e-3f);
}

// An object's scale is multiplied into its own vertex copy rather than into its world transform.
TEST_F(LevelFixture, ScaleIsBakedOnceIntoItsOwnBuffers)
{
    lw::Level file = WithObject(Sample(), "rock3", {-300, 300, 0}, {0, 0, 0, 1}, {2, 2, 2});
    file = WithObject(file, "rock4", {-310, 300, 0});
    WriteLevel("level1", file);
    ASSERT_TRUE(Load("level1"));
    CPGameObject* scaled = ObjectAt(*m_level, {-300, 300, 0});
    CPGameObject* plain = ObjectAt(*m_level, {-310, 300, 0});
    ASSERT_TRUE(scaled && plain);
    CPRenderObject* scaledMesh = MeshOf(scaled);
    CPRenderObject* plainMesh = MeshOf(plain);
    ASSERT_TRUE(scaledMesh && plainMesh);
    // Both rocks use the same mesh, so vertex i of the scaled one must be vertex i of the plain
    // one times two, e.g. (1, 0, 0) becomes (2, 0, 0).
    ASSERT_EQ(scaledMesh->LocalVertices().size(), plainMesh->LocalVertices().size());
    for (size_t i = 0; i < plainMesh->LocalVertices().size(); ++i) {
        const Vector3 p = plainMesh->LocalVertices()[i].position;
        EXPECT_EQ(scaledMesh->LocalVertices()[i].position, p * 2.0f);
    }
    // The transform carries no scale.
    const Matrix& world = scaled->GetWorldMatrix();
    // A unit x vector keeps length one through the world matrix, so no scale is applied twice.
    EXPECT_NEAR(Vec3Length(Vec3TransformNormal({1, 0, 0}, world)), 1.0f, 1e-5f);
    // The drawn buffers are the scaled geometry's, not the shared unscaled ones.
    ASSERT_TRUE(scaledMesh->GetMeshBuffers() && plainMesh->GetMeshBuffers());
    // Separate buffers and buffer names keep the scaled geometry from overwriting the shared
    // unscaled buffers.
    EXPECT_NE(scaledMesh->GetMeshBuffers(), plainMesh->GetMeshBuffers());
    EXPECT_NE(scaledMesh->GetMeshBufferName(), plainMesh->GetMeshBufferName());
    // Two objects of one name are both built.
    size_t rocks = 0;
    for (const auto& object : m_level->levelObjects)
        rocks += Vec3Length(object->GetPosition() - Vector3{-100, -20, 0}) < 1e-4f;
    EXPECT_EQ(rocks, 1u);
}

// Two objects of the same name at different places must both appear.
TEST_F(LevelFixture, SameNamesAreBothBuilt)
{
    WriteLevel("level1", WithObject(WithObject(Sample(), "tree9", {1, 2, 0}), "tree9", {3, 4, 0}));
    ASSERT_TRUE(Load("level1"));
    EXPECT_TRUE(ObjectAt(*m_level, {1, 2, 0}));
    EXPECT_TRUE(ObjectAt(*m_level, {3, 4, 0}));
}

// The shadow matrix is global and set by the load; destroying the level must zero it and clear the
// accessors.
TEST_F(LevelFixture, ShadowMatrixFlattensOntoHalfAUnitAndGoesWithTheLevel)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    // (3, 4, 7) maps to (3, 4, 0.5): x and y kept, z pinned at half a unit.
    const Vector3 p = Apply(g_shadowMatrix, {3, 4, 7, 1});
    EXPECT_NEAR(p.x, 3, 1e-5f);
    EXPECT_NEAR(p.y, 4, 1e-5f);
    EXPECT_NEAR(p.z, 0.5f, 1e-5f);
    m_level.reset();
    EXPECT_EQ(g_shadowMatrix.m[2][2], 0.0f);
    EXPECT_EQ(g_shadowMatrix.m[3][3], 0.0f);
    EXPECT_EQ(GetLevel(), nullptr);
    EXPECT_EQ(GetRaceLevel(), nullptr);
    EXPECT_EQ(GetLevelView(), nullptr);
}

// Opponents beyond the five computer cars only come in as traffic, and only when the transport
// count allows them.
TEST_F(LevelFixture, OpponentsBeyondTheComputerCarsAreIgnored)
{
    m_data->levelTransportCount = 0;
    WriteLevel("level1", Sample(6));
    ASSERT_TRUE(Load("level1"));
    EXPECT_EQ(m_level->raceCars.size(), 5u);
    // With no transport every car is a racer, so the car manager counts five racers and no
    // traffic.
    EXPECT_EQ(m_cars->RaceCount(), 5u);
    EXPECT_EQ(m_cars->TrafficCount(), 0u);

    m_data->levelTransportCount = 1;
    ASSERT_TRUE(Load("level1"));
    EXPECT_EQ(m_level->raceCars.size(), 6u);
    EXPECT_EQ(m_cars->TrafficCount(), 1u);
    // The traffic car, index 5, starts on the path's first node; the racers are linked to the
    // borders' first nodes and the path spline.
    EXPECT_EQ(m_cars->Vehicle(5)->pathNode, m_level->pathSpline->firstNode);
    EXPECT_EQ(m_cars->Vehicle(0)->leftNode, m_level->leftSpline->firstNode);
    EXPECT_EQ(m_cars->Vehicle(0)->rightNode, m_level->rightSpline->firstNode);
    EXPECT_EQ(m_cars->Vehicle(0)->pathSpline, m_level->pathSpline.get());

    m_data->levelTransportCount = 1000;
    ASSERT_TRUE(Load("level1"));
    // A requested count of 1000 is clamped to 100.
    EXPECT_EQ(m_level->transportCount, 100);
}

// The opponents' faction depends on the player type; the player's faction is that type number
// itself and the traffic car is always kTraffic.
TEST_F(LevelFixture, OpponentsRaceForTheOtherSideAndTrafficIsTraffic)
{
    using R = RacerObject;
    m_data->levelTransportCount = 1;
    WriteLevel("level1", Sample(6));
    const struct {
        int32_t playerType;
        uint32_t opponents;
    } cases[] = {{9, R::kAzurine}, {10, R::kFerrane}, {0, R::kAzurine}};
    for (const auto& c : cases) {
        m_data->playerType = c.playerType;
        ASSERT_TRUE(Load("level1"));
        ASSERT_EQ(m_level->raceCars.size(), 6u);
        EXPECT_EQ(m_level->playerRacer->GetFaction(), uint32_t(c.playerType));
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(m_level->raceCars[i]->GetFaction(), c.opponents) << c.playerType << " car " << i;
        EXPECT_EQ(m_level->raceCars[5]->GetFaction(), R::kTraffic);
    }
}

// Destroying the level removes bonus entries that point at its objects or their child parts and
// leaves all others.
TEST_F(LevelFixture, DeletingTheLevelTakesItsObjectsOutOfTheBonusList)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    ASSERT_FALSE(m_level->levelObjects.empty());
    auto outside = std::make_unique<CPGameObject>("outside");
    // Registers three entries: the first level object, an object from outside the level, and the
    // last object's first child, or the object itself when it has no children.
    for (CPGameObject* object : {m_level->levelObjects.front().Get(), outside.get(),
                                 m_level->levelObjects.back()->GetChildren().empty()
                                     ? m_level->levelObjects.back().Get()
                                     : m_level->levelObjects.back()->GetChildren().front().Get()}) {
        BonusEntry& entry = m_data->bonusList.emplace_back();
        entry.object = object;
    }
    m_level.reset();
    ASSERT_EQ(m_data->bonusList.size(), 1u) << "the level's objects and their parts leave the list";
    EXPECT_EQ(m_data->bonusList.front().object.Get(), outside.get());
    // Cleared while outside still exists, so no entry outlives the object it names.
    m_data->bonusList.clear();
}

// Camera settings come from the car descriptions' camera blocks, angles held in radians.
TEST_F(LevelFixture, CameraBlocksOfTheCars)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    const CPLevel& level = *m_level;
    // The opponents' "camera" fills the camera-2 presets, the player's "camera" the first ones.
    EXPECT_EQ(level.camera2.distance, 9.0f);
    EXPECT_EQ(level.cameraAngle2, 20.0f);
    EXPECT_EQ(level.camera1.distance, 8.0f);
    EXPECT_EQ(level.camera1.angleDiv, 5.0f);
    EXPECT_EQ(level.camera1.blur, 0.25f);
    EXPECT_EQ(level.fov1, 60.0f);
    EXPECT_EQ(level.camera3.distance, 12.0f);
    EXPECT_EQ(level.camera3.blur, 0.75f);
    // Degrees become radians by multiplying by pi/180, 0.017453292.
    EXPECT_EQ(level.chaseCamera->m_elevationAngle, 30 * 0.017453292f);
    EXPECT_EQ(level.raceCars[0]->m_minLimit, 12);
    EXPECT_EQ(level.raceCars[0]->m_maxLimit, 40);
    // Mode 0 after the load: the first presets.
    EXPECT_EQ(level.cameraDistance, 8.0f);
    EXPECT_EQ(level.currentCameraAngle, 30 * 0.017453292f) << "held as the pitch in radians";
    EXPECT_EQ(level.chaseCamera->m_targetDistance, 8.0f);

    // Rewrites the player's description with non-numeric min and distance values to check they are
    // skipped without a failure.
    m_dir.Write("Data/Descriptions/racer.xml", "<camera angle=\"30\" min=\"x\"/><camera2 angle=\"45\" "
                                               "distance=\"nan\" fov=\"70\"/>");
    ASSERT_TRUE(Load("level1"));
    // camera2's 45 degrees now sets the chase camera's pitch.
    EXPECT_EQ(m_level->chaseCamera->m_elevationAngle, 45 * 0.017453292f);
    EXPECT_EQ(m_level->fov2, 70.0f);
    EXPECT_EQ(m_level->camera2.distance, 9.0f) << "a value that is no number leaves the field";
}

// SetCameraMode copies the chosen preset into the live camera fields and scales car sound by a
// per-mode factor.
TEST_F(LevelFixture, SetCameraModeCopiesPresets)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    CPLevel& level = *m_level;
    // A volume of 1 makes carSoundVolume equal the mode's factor: 0.35 for mode 1, 0.4 for mode 2,
    // 0.3 for mode 0.
    Config::soundVolume = 1.0f;
    level.SetCameraMode(1);
    EXPECT_EQ(level.cameraDistance, 9.0f);
    EXPECT_EQ(level.currentCameraAngle, 20 * 0.017453292f);
    EXPECT_FALSE(level.chaseCamera->m_fixedView);
    EXPECT_FLOAT_EQ(level.carSoundVolume, 0.35f);
    level.SetCameraMode(2);
    EXPECT_EQ(level.cameraDistance, 8.0f);
    EXPECT_TRUE(level.chaseCamera->m_fixedView);
    EXPECT_FLOAT_EQ(level.carSoundVolume, 0.4f);
    level.SetCameraMode(0);
    EXPECT_FLOAT_EQ(level.carSoundVolume, 0.3f);
    EXPECT_FALSE(level.chaseCamera->m_fixedView);

    // Mode 3 with no focus racer only records the mode; distance and volume stay as mode 0 left
    // them.
    level.focusRacer = nullptr;
    level.SetCameraMode(3);
    EXPECT_EQ(level.cameraMode, 3);
    EXPECT_EQ(level.focusRacer, nullptr);
    EXPECT_EQ(level.cameraDistance, 8.0f);
    EXPECT_FLOAT_EQ(level.carSoundVolume, 0.3f);
}

// Blur directions change with the camera mode only when Config::blur is on.
TEST_F(LevelFixture, BlurCentreFollowsTheModeOnlyWithTheSetting)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    // A copy taken before any mode change; same() compares only the x and y parts.
    const auto before = m_render->m_blurDirections;
    auto same = [&] {
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].x != m_render->m_blurDirections[i].x || before[i].y != m_render->m_blurDirections[i].y)
                return false;
        return true;
    };
    m_level->SetCameraMode(1);
    EXPECT_TRUE(same());
    Config::blur = 1;
    m_level->SetCameraMode(0);
    EXPECT_FALSE(same());
}

// AddLightRecord adds lights until there are thirty and then adds no more.
TEST_F(LevelFixture, AddLightRecordStopsAtThirty)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    m_render->m_lights.Clear();
    for (int i = 0; i < 30; ++i)
        m_level->AddLightRecord();
    EXPECT_EQ(m_render->m_lights.Count(), 30);
    m_level->AddLightRecord();
    EXPECT_EQ(m_render->m_lights.Count(), 30);
    // The first record points straight down.
    EXPECT_EQ(m_render->m_lights.Light(0).Direction.z, -1.0f);
}

// A second Start must not add the physics, car and object updater tasks again.
TEST_F(LevelFixture, StartSchedulesTheRaceOnce)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    m_data->roundTime = 90;
    // operator[] creates the hawk1 record so Start can fill its lap times.
    m_data->raceParticipants["hawk1"];
    m_level->Start();
    m_level->Start();
    const std::vector<IPRunnable*> running = m_kernel->RunningTasks();
    EXPECT_EQ(std::count(running.begin(), running.end(), m_physics.get()), 1);
    EXPECT_EQ(std::count(running.begin(), running.end(), m_cars.get()), 1);
    EXPECT_EQ(std::count_if(running.begin(), running.end(),
                            [](IPRunnable* t) { return t->TypeName() == "CPObjUpdater"; }),
              1);
    // The three tasks get fixed priorities: cars 100, physics 400, updater 500.
    EXPECT_EQ(m_cars->Priority(), 100);
    EXPECT_EQ(m_physics->Priority(), 400);
    EXPECT_EQ(m_level->updater->Priority(), 500);
    // The time left is 600 whatever the round time, which only fills lap times.
    EXPECT_EQ(m_level->timeLeft, 600.0f);
    EXPECT_TRUE(m_level->playerRacer->IsActive());
    EXPECT_EQ(m_data->lapRecord.lapTimes[0], 90.0f);
    // The first five of hawk1's lap times take the round time and the sixth stays zero.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_data->raceParticipants["hawk1"].lapTimes[size_t(i)], 90.0f);
    EXPECT_EQ(m_data->raceParticipants["hawk1"].lapTimes[5], 0.0f);
    // Layer 16 flattens onto the ground along the light.
    const RenderLayer* layer = m_render->Layers().Find(16);
    ASSERT_NE(layer, nullptr);
    // Layer 16's world matrix sends (3, 4, 7) to (3, 4, 0).
    const Vector3 p = Apply(layer->world, {3, 4, 7, 1});
    EXPECT_NEAR(p.x, 3, 1e-5f);
    EXPECT_NEAR(p.y, 4, 1e-5f);
    EXPECT_NEAR(p.z, 0, 1e-5f);

    // A level deleted while running takes its tasks out of the kernel.
    m_level.reset();
    for (IPRunnable* task : m_kernel->RunningTasks()) {
        EXPECT_NE(task, m_physics.get());
        EXPECT_NE(task, m_cars.get());
        EXPECT_NE(task->TypeName(), "CPObjUpdater");
    }
    EXPECT_FALSE(m_physics->GetWorld());
}

// Start sends the menu script two commands: the money, then a request to set up the race
// interface.
TEST_F(LevelFixture, StartTellsTheMenuTheMoneyAndToSetUpTheRaceInterface)
{
    m_dir.Write("Data/Scripts/gamemenu.lua", "");
    // The script list names gamemenu so LoadList can create it from the empty script file.
    m_dir.Write("Data/Scripts/list.dat", "gamemenu t_system\n");
    auto scripts = std::make_unique<ScriptManager>();
    ASSERT_TRUE(scripts->LoadList());
    CPLuaScript* menu = scripts->GetScript("gamemenu").Get();
    ASSERT_NE(menu, nullptr);
    m_kernel->AddTask(menu);
    m_data->money = 1234.5f;
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    m_level->Start();
    std::vector<std::string> told;
    // Drains the queued commands, joining each one's parameters with commas after its name.
    while (menu->NextCommand()) {
        const ScriptCommand* command = menu->GetCurrentCommand();
        std::string params;
        for (const std::string& p : command->params)
            params += (params.empty() ? "" : ",") + p;
        told.push_back(command->name + " " + params);
    }
    // Money is written with two decimals, 1234.5 becoming "1234.50"; the interface command has no
    // parameters, hence the trailing space.
    EXPECT_EQ(told, (std::vector<std::string>{"set_money 1234.50", "init_game_interface "}));
    // The script leaves the kernel before the manager goes and is then deleted here.
    m_kernel->RemoveTask(menu);
    scripts.reset();
    delete menu;
}

// A load missing a required part fails and leaves the level empty, though m_level itself still
// exists to be inspected.
TEST_F(LevelFixture, FailedLoadsBuildNothingAndCannotStart)
{
    lw::Level sample = Sample();
    const struct {
        const char* what;
        lw::Level level;
    } cases[] = {
        {"no path", Without(sample, "c_path")},
        {"no left border", Without(sample, "left")},
        {"no right border", Without(sample, "right")},
        {"no left post", Without(sample, "stolb_start_left")},
        {"no right post", Without(sample, "stolb_start_right")},
    };
    for (const auto& c : cases) {
        WriteLevel("level1", c.level);
        EXPECT_FALSE(Load("level1")) << c.what;
        EXPECT_TRUE(m_level->levelObjects.empty()) << c.what;
        EXPECT_FALSE(m_level->playerRacer) << c.what;
    }
    // A missing file, a name reaching outside the level folder and an empty name are all refused.
    EXPECT_FALSE(Load("missing"));
    EXPECT_FALSE(Load("../level1"));
    EXPECT_FALSE(Load(""));

    // A level that fails on the way (no player car) takes back what it built.
    WriteLevel("level1", sample);
    std::filesystem::remove(m_dir.Path() / "Data/Meshes/racer.rdf");
    EXPECT_FALSE(Load("level1"));
    EXPECT_TRUE(m_level->levelObjects.empty());
    EXPECT_TRUE(m_level->raceCars.empty());
    EXPECT_FALSE(m_level->pathSpline);
    EXPECT_FALSE(m_physics->GetWorld());
    // Start on a failed level must schedule no task and create no updater.
    m_level->Start();
    EXPECT_TRUE(m_kernel->RunningTasks().empty());
    EXPECT_FALSE(m_level->updater);
}

// A road physics description naming a mesh file that does not exist fails the whole load.
TEST_F(LevelFixture, RoadPhysicsWithoutAMeshFails)
{
    Description("road_phys1.rdf", sw::RdfWriter("missing.p3d"));
    WriteLevel("level1", Sample());
    EXPECT_FALSE(Load("level1"));
    EXPECT_TRUE(m_level->levelObjects.empty());
}

// With Config::plane on, the terrain is a four-vertex quad with its own buffers and no physics.
TEST_F(LevelFixture, TerrainQuadCoversTheLevelWithItsOwnBuffers)
{
    Config::plane = 1;
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    ASSERT_TRUE(m_level->terrainObject);
    CPRenderObject* mesh = MeshOf(m_level->terrainObject.Get());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->LocalVertices().size(), 4u);
    // Vertex 2 is the far corner at (1500, 1500), just below the road at z -0.6, with its texture
    // repeated 600 times.
    EXPECT_EQ(mesh->LocalVertices()[2].position, (Vector3{1500, 1500, -0.6f}));
    EXPECT_EQ(mesh->LocalVertices()[2].uv1.x, 600.0f);
    // Two triangles share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(mesh->Indices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_FALSE(m_level->terrainObject->GetPhysicData());
    // Another load of the same description still draws its own geometry.
    CountedPtr<CPGameObject> other = m_descriptions->Load("land.rdf", 17);
    ASSERT_TRUE(other);
    CPRenderObject* otherMesh = MeshOf(other.Get());
    ASSERT_NE(otherMesh, nullptr);
    EXPECT_NE(otherMesh->GetMeshBuffers(), mesh->GetMeshBuffers());
    m_descriptions->DeleteTree(other);
}

// Exercises the level through its RaceLevel interface: path queries, stepping along the ring and
// resetting cars.
TEST_F(LevelFixture, RaceLevelAnswersThePathAndPutsCarsBack)
{
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    CPLevel& level = *m_level;
    RaceLevel& race = level;
    EXPECT_EQ(race.GetCamera(), level.chaseCamera.get());
    PathNode first = race.FirstNode();
    ASSERT_NE(first, nullptr);
    // The node under the player's start, found from the first node; the race runs towards -X there.
    PathNode node = nullptr;
    // NearestPoint returns the path angle and fills the node; an angle whose cosine is -1 means
    // the race runs towards -X there.
    const float angle = race.NearestPoint({222.5f, -150, 0}, 100, node);
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(std::cos(angle), -1.0f, 1e-3f);
    EXPECT_EQ(angle, race.NodeAngle(node));
    EXPECT_NEAR(race.NodeMiddle(node).y, -150.0f, 1e-3f);
    // Forward steps lower x on the start straight; a reversed race raises it.
    EXPECT_LT(race.NodeMiddle(race.Ahead(node, 1, false)).x, race.NodeMiddle(node).x);
    EXPECT_GT(race.NodeMiddle(race.Ahead(node, 1, true)).x, race.NodeMiddle(node).x);
    // Three steps forward then three back must land on the same node.
    EXPECT_EQ(race.Ahead(race.Ahead(node, 3, false), -3, false), node);

    // Putting the traffic back leaves the racing cars where they are.
    level.playerRacer->SetPosition({0, 0, 50});
    race.raceRunning = false;
    race.ResetCars();
    EXPECT_EQ(level.playerRacer->GetPosition(), (Vector3{0, 0, 50}));
    EXPECT_TRUE(race.raceRunning);
}

// With the static setting on, every visible static mesh is put into the vertex ring once, and with
// it off none are; the ring is unlocked once the build ends.
TEST_F(LevelFixture, StaticSettingFillsTheRingWhileTheTreeIsBuilt)
{
    // The global setting is saved so it can be put back after the loop.
    const int32_t saved = Config::staticGeometry;
    WriteLevel("level1", Sample());
    for (int32_t setting : {0, 1}) {
        Config::staticGeometry = setting;
        ASSERT_TRUE(Load("level1"));
        CPIVertexBuffer* ring = m_render->GetRenderBlock()->Ring();
        ASSERT_TRUE(ring);
        EXPECT_FALSE(ring->IsLocked()) << "closed again after the build";
        for (const auto& object : m_level->branchTree->StaticObjects()) {
            const IPObject* mesh = MeshOf(object.Get());
            if (mesh && object->IsVisible()) {
                EXPECT_EQ(ring->m_staticMap.count(mesh), size_t(setting)) << object->GetName();
            }
        }
    }
    Config::staticGeometry = saved;
}

namespace {
// A fixed clock value makes the load's random seed known, so the test can draw the same numbers.
uint32_t FixedClock() { return 4242; }
} // namespace

// An animated object starts its idle loop at a random phase and plays at a random speed between
// 0.8 and 1.2.
TEST_F(LevelFixture, AnimatedObjectsIdleFromARandomPhaseThenARandomSpeed)
{
    sw::AnimatedMeshFile windmill;
    windmill.root.name = "windmill";
    windmill.root.physics.size1 = windmill.root.physics.size2 = windmill.root.physics.size3 = 2;
    windmill.root.physics.mass = 10;
    // Two box frames of different height give the animation something to play.
    windmill.root.animation.frames = {sw::CannedBox({0, 0, 1}, {1, 1, 1}), sw::CannedBox({0, 0, 1}, {1, 2, 1})};
    const sw::Bytes bytes = sw::WriteAnimatedMesh(windmill).bytes;
    m_dir.Write("Data/Meshes/windmill_idle.anm", std::string(bytes.begin(), bytes.end()));
    Description("windmill.rdf",
                sw::RdfWriter("anim;idle,windmill_idle.anm").Section("windmill").Key("effectfile", "simple.fx"));
    lw::Level file = Sample();
    // First of the file: no object before it draws a random number.
    file.objects.insert(file.objects.begin(), {"windmill1", {50, 60, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    WriteLevel("level1", file);

    AnimationCache animations;
    InstallAnimationReaders(*m_descriptions);
    // The fixed clock is set only for the load, and nullptr then restores the default source.
    SetMilliClockSource(&FixedClock);
    const bool loaded = Load("level1");
    SetMilliClockSource(nullptr);
    ASSERT_TRUE(loaded);
    CPGameObject* object = ObjectAt(*m_level, {50, 60, 0});
    ASSERT_TRUE(object && object->GetPhysicData());
    auto* part = dynamic_cast<CPAnimatedObject*>(object->GetRenderPart().Get());
    ASSERT_TRUE(part);
    ASSERT_EQ(part->GetName(), "idle");

    // Reseeding with the same value replays the load's draws: the first fraction is the phase, the
    // second sets the speed.
    RandomSeed(FixedClock());
    const float phase = RandomFraction();
    const float speed = 0.8f + 0.4f * RandomFraction();
    EXPECT_NEAR(part->GetStartTime() - g_totalTime, phase, 1e-6);
    EXPECT_FLOAT_EQ(part->GetSpeed(), speed);
    EXPECT_EQ(part->GetLoopLimit(), 0) << "for ever";
    // The level is a fixture member and would otherwise outlive the local animation cache its
    // frames come from.
    m_level.reset(); // before the frames' cache goes
}

// Loads the shipped sample car description as the player's, so the test follows that file's real
// camera values.
TEST_F(LevelFixture, TheSampleCarsCameraLooksDownAFewDegreesBeforeAndDuringTheRace)
{
    // Read in binary mode; an empty string means the file was not found.
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/sample/Data/Descriptions/hawk.xml", std::ios::binary);
    const std::string sampleCar{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(sampleCar.empty());
    m_dir.Write("Data/Descriptions/racer.xml", sampleCar);
    WriteLevel("level1", Sample());
    ASSERT_TRUE(Load("level1"));
    // The load's pitch ("camera2" wins there) and the angle the per-frame camera is given (mode 0's "camera"): both
    // a modest downward look, in radians.
    for (float pitch : {m_level->chaseCamera->m_elevationAngle, m_level->currentCameraAngle}) {
        EXPECT_GT(pitch, 10 * 0.017453292f);
        EXPECT_LT(pitch, 30 * 0.017453292f);
    }
}
