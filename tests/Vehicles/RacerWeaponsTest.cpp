// RacerObject's weapons: selection by the active setup, aiming, firing by kind at its rate and cost, shell cases,
// and the flamethrower's burn set and ticks.
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"
#include "ScriptStub.h"

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/Random.h"
#include "Core/ScriptCommandSink.h"
#include "Scene/Particle.h"
#include "Scene/SceneTestSupport.h"
#include "Vehicles/Shot.h"
#include "Vehicles/ShotPool.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace racertest;
using namespace vehicletest;

namespace {

/// The racer's references to its weapon parts go before the parts do.
void DropWeapon(RacerObject& racer)
{
    // Runs from TearDown while m_parts still holds the parts, so the racer's counted references to
    // the model, its flares and any burned objects are released before those objects are
    // destroyed.
    racer.m_weaponModel = nullptr;
    for (CountedPtr<CPGameObject>& flare : racer.m_muzzleFlares)
        flare = nullptr;
    racer.m_burnSet.clear();
}


// One entry per RecordingShot::Launch call, holding the arguments the racer passed, so tests can
// check a shot's name, start point, direction, speed and owner.
struct Launched {
    std::string name;
    Vector3 position, direction;
    float speed;
    CPGameObject* owner;
};

/// A shot that records its launch (in the frame the caller gave) and is over at once.
class RecordingShot : public CPShot {
public:
    // Every clone gets the same log pointer, so copies of a registered shot all append to the
    // fixture's m_launches.
    RecordingShot(const std::string& name, std::vector<Launched>* log) : CPShot(name), m_log(log) {}
    CPShot* Clone() const override { return new RecordingShot(GetShotName(), m_log); }
    bool IsAlive() override { return false; }
    void Launch(const Vector3& position, const Vector3& direction, float speed, CPGameObject* owner) override
    {
        // The base Launch runs before logging, so a recorded shot has also done what a real launch
        // does, such as playing its sound.
        CPShot::Launch(position, direction, speed, owner);
        m_log->push_back({GetShotName(), position, direction, speed, owner});
    }

private:
    std::vector<Launched>* m_log;
};

class RacerWeaponsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSceneServices();
        // Every FireWeapon call advances by this 0.125 s frame, and the rate, timer and tick
        // expectations below are worked from it.
        g_frameTime = 0.125f;
        // A fixed seed makes the heavy gun's spread and the shell cases' random velocities and
        // lives repeat from run to run.
        RandomSeed(7);
        // Each shot name a weapon here fires gets a recording prototype, so its launches land in
        // m_launches.
        for (const char* name :
             {"trasser11", "trasser12", "trasser13", "srocket1", "rocket1", "plazma", "gauss1", "flame1"})
            m_pool.Register(name, std::make_unique<RecordingShot>(name, &m_launches));
        m_racer.m_sideFlags = RacerObject::kPlayerCar;
        m_racer.UpdateTransform();
    }
    void TearDown() override
    {
        // The flame test installs a sink that captures a local vector, so clearing it keeps later
        // tests from calling into a dead lambda.
        SetScriptCommandSink({});
        g_frameTime = 0;
        DropWeapon(m_racer);
    }

    /// A weapon model at (0, 0, 1) on the racer with its four flares ahead of it, and its catalogue record.
    CPGameObject& Weapon(const std::string& name, int32_t roundsPerShot = 1, int32_t roundsPerLoad = 4,
                         float shotsPerSecond = 10)
    {
        // The model sits one unit above the racer and each flare one unit toward -Y below it, so
        // with no rotation a flare is at (0, -1, 1), the start point the flat-shot test expects.
        CPGameObject& model = Part(m_racer, name, {0, 0, 1});
        const std::string flare = "flare_" + name;
        // The flares are named flare_<weapon>, then _01, _02 and _03; selection refuses a model
        // lacking them.
        for (const std::string& suffix : {std::string(), std::string("_01"), std::string("_02"), std::string("_03")})
            Part(model, flare + suffix, {0, -1, 0});
        WeaponRecord record;
        record.name = name;
        record.roundsPerShot = roundsPerShot;
        // Every weapon launches at speed 60, which the load test checks on each shot.
        record.shotSpeed = 60;
        // Each shot spends roundsPerShot / roundsPerLoad of a full load, e.g. 3 of 8 takes the
        // ammunition from 1.0 to 0.625, then to 0.25.
        record.roundsPerLoad = roundsPerLoad;
        record.shotsPerSecond = shotsPerSecond;
        m_data.weapons[name] = record;
        // Refreshing transforms after attaching the parts gives the flares world matrices before
        // any shot reads them.
        m_racer.UpdateTransform();
        return model;
    }
    CPGameObject& Part(CPGameObject& parent, const std::string& name, Vector3 at)
    {
        return AddPart(parent, name, at, m_parts);
    }
    void Select(const std::string& name, int32_t slot = 0)
    {
        // Selection reads the weapon name from the active setup at the racer's slot, so both are
        // written before SelectWeapon runs.
        m_data.activeSetup.weapons[slot] = name;
        m_racer.m_weaponSlot = slot;
        m_racer.SelectWeapon();
    }
    /// Holds the trigger for `frames` frames, aiming at the point.
    void Fire(int frames, Vector3 aim = {0, -10, 0}, CPGameObject* target = nullptr)
    {
        // The trigger stays set across the frames; each FireWeapon call is one frame of
        // g_frameTime.
        m_racer.m_fireTrigger = true;
        for (int i = 0; i < frames; ++i)
            m_racer.FireWeapon(aim, target);
    }

    // Declared first, so the scripts the racer sends commands to are built before everything else
    // and torn down last.
    ScriptRecorder m_scripts;
    CPGameData m_data;
    FakeRaceLevel m_level;
    RecordingParticles m_particles;
    // Declared before the pool, so the log outlives every prototype and clone that points at it.
    std::vector<Launched> m_launches;
    CPShotPool m_pool;
    RacerObject m_racer;
    std::vector<std::unique_ptr<CPGameObject>> m_parts; // go before the racer
};

TEST_F(RacerWeaponsTest, EachWeaponNameHasItsFireKind)
{
    // Names are matched exactly, so the upper-case MGUN differs from mgun; a kind of None still
    // selects and shows the model.
    const std::pair<const char*, FireKind> table[] = {
        {"lgun", FireKind::Gun},
        {"mgun", FireKind::Gun},
        {"mgun2x", FireKind::Gun},
        {"lgun2x", FireKind::TwinGun},
        {"hmgun", FireKind::HeavyGun},
        {"ssrlauncher", FireKind::SmallRocket},
        {"rlauncher", FireKind::Rocket},
        {"plasma", FireKind::Plasma},
        {"shotgun", FireKind::Shotgun},
        {"autoshotgun", FireKind::Shotgun},
        {"gauss", FireKind::Gauss},
        {"firethrower", FireKind::Flamethrower},
        {"MGUN", FireKind::None},
        {"cannon", FireKind::None},
    };
    LogCapture log;
    // Each pass attaches a new model and selects it, so selecting must hide the weapon chosen
    // before, as checked after the loop.
    for (const auto& [name, kind] : table) {
        Weapon(name);
        Select(name);
        EXPECT_EQ(m_racer.m_fireKind, kind) << name;
        EXPECT_EQ(m_racer.m_weaponModel.Get(), m_racer.FindChild(name).Get());
        EXPECT_TRUE(m_racer.m_weaponModel->IsVisible());
        // Selection leaves the index at 3, the last of the four flares; the plasma test shows the
        // next shot then uses flare 0.
        EXPECT_EQ(m_racer.m_currentFlare, 3);
        for (const CountedPtr<CPGameObject>& flare : m_racer.m_muzzleFlares)
            EXPECT_FALSE(flare->IsVisible());
    }
    EXPECT_FALSE(m_racer.FindChild("mgun")->IsVisible()) << "the earlier weapon is put away";
    EXPECT_TRUE(log.Contains("\"MGUN\" has no fire kind"));
}

TEST_F(RacerWeaponsTest, EveryFiringWeaponLaunchesAShotThatCarriesItsSound)
{
    // A shot's launch plays its sound; the flame thrower, whose flames are particles, launches one for its roar at
    // the muzzle as well.
    const std::pair<const char*, const char*> table[] = {
        {"lgun", "trasser11"},    {"lgun2x", "trasser11"}, {"hmgun", "trasser12"}, {"ssrlauncher", "srocket1"},
        {"rlauncher", "rocket1"}, {"plasma", "plazma"},    {"shotgun", "trasser13"}, {"gauss", "gauss1"},
        {"firethrower", "flame1"},
    };
    // A 1000-round load keeps one shot from emptying it, and zeroing the timer lets the first
    // trigger pull fire.
    for (const auto& [weapon, shot] : table) {
        SCOPED_TRACE(weapon);
        Weapon(weapon, 1, 1000);
        Select(weapon);
        m_launches.clear();
        m_racer.m_fireTimer = 0;
        Fire(1);
        ASSERT_FALSE(m_launches.empty());
        EXPECT_EQ(m_launches.back().name, shot);
    }
    // The table ends with the flamethrower, so the last launch is its roar, checked to start at
    // the current flare's translation, the matrix's fourth row.
    const Launched& roar = m_launches.back();
    const Matrix& muzzle = m_racer.m_muzzleFlares[m_racer.m_currentFlare]->GetWorldMatrix();
    EXPECT_EQ(roar.position, (Vector3{muzzle.m[3][0], muzzle.m[3][1], muzzle.m[3][2]}));
    EXPECT_GE(m_particles.Count("firethrower"), 1u) << "the flames themselves";
}

TEST_F(RacerWeaponsTest, AWeaponLackingItsModelFlaresOrRecordIsNotTaken)
{
    LogCapture log;
    // Nothing is attached yet, so selection finds no model and leaves the weapon unset.
    Select("mgun");
    EXPECT_FALSE(m_racer.m_weaponModel);
    EXPECT_TRUE(log.Contains("\"mgun\" lacks its model"));

    Weapon("mgun");
    m_data.weapons.erase("mgun");
    Select("mgun");
    EXPECT_FALSE(m_racer.m_weaponModel);
    EXPECT_TRUE(log.Contains("lacks its catalogue record"));

    // A model with no flare children and a default record is rejected for its flares, even though
    // the record exists.
    Part(m_racer, "lgun", {});
    m_data.weapons["lgun"] = WeaponRecord{};
    Select("lgun");
    EXPECT_FALSE(m_racer.m_weaponModel);
    EXPECT_TRUE(log.Contains("lacks its four muzzle flares"));

    // With no weapon, FireWeapon only stores the aim point and queues no script command, unlike
    // the wrong-case weapon below.
    m_racer.m_fireTrigger = true;
    m_racer.FireWeapon({1, 2, 3}, nullptr);
    EXPECT_EQ(m_racer.m_aimPoint, (Vector3{1, 2, 3})) << "without a weapon the aim point is only stored";
    EXPECT_EQ(m_scripts.Take(), std::vector<std::string>{});
}

TEST_F(RacerWeaponsTest, AWrongCaseNameFiresNothingButStillUpdatesTheInterface)
{
    Weapon("MGUN");
    Select("MGUN");
    // Drains what selection queued, so only the commands from the shot are compared.
    m_scripts.Take();
    const float timer = m_racer.m_fireTimer;
    Fire(1);
    EXPECT_TRUE(m_launches.empty());
    // A weapon of kind None spends nothing and the timer only loses the frame's 0.125 s, yet
    // gamemenu still gets its interface update.
    EXPECT_EQ(m_racer.m_ammunition[0], 1.0f);
    EXPECT_EQ(m_racer.m_fireTimer, timer - 0.125f) << "only the frame passed";
    EXPECT_EQ(m_scripts.Take(), std::vector<std::string>{"gamemenu update_game_interface "});
}

TEST_F(RacerWeaponsTest, ALoadPaysForItsShotsAndThenRunsOut)
{
    struct Case {
        int32_t roundsPerShot, roundsPerLoad;
        std::vector<float> loads; ///< after each shot
    };
    // With 1 of 4 a quarter goes per shot, ending at 0 on the fourth; with 3 of 8 it goes 1 to
    // 0.625 to 0.25, and 0.25 cannot pay 0.375, so out of ammo is set after the second shot.
    for (const Case& c : {Case{1, 4, {0.75f, 0.5f, 0.25f, 0.0f}}, Case{3, 8, {0.625f, 0.25f}}}) {
        m_launches.clear();
        m_particles.spawned.clear();
        // The racer is shared by both cases, so ammunition, the out-of-ammo flag, timer and
        // trigger are reset by hand.
        m_racer.m_outOfAmmo = false;
        m_racer.m_ammunition[0] = 1.0f;
        // The model is made once; the second case only changes its record.
        if (!m_racer.FindChild("mgun"))
            Weapon("mgun");
        m_data.weapons["mgun"].roundsPerShot = c.roundsPerShot;
        m_data.weapons["mgun"].roundsPerLoad = c.roundsPerLoad;
        m_racer.m_fireTimer = 0;
        m_racer.m_fireTrigger = false;
        Select("mgun");
        m_scripts.Take();
        std::vector<float> loads;
        for (size_t i = 0; i < c.loads.size(); ++i) {
            Fire(1);
            loads.push_back(m_racer.m_ammunition[0]);
            EXPECT_EQ(m_racer.m_outOfAmmo, i + 1 == c.loads.size()) << "shot " << i + 1;
        }
        EXPECT_EQ(loads, c.loads);
        // Three more frames with an empty load add no launches, no shell cases and no interface
        // updates, so every count equals the number of paid shots.
        Fire(3);
        EXPECT_EQ(m_launches.size(), c.loads.size());
        EXPECT_EQ(m_particles.Count("gilze"), c.loads.size());
        EXPECT_EQ(m_scripts.Take("gamemenu").size(), c.loads.size()) << "one update per attempt";
        for (const Launched& shot : m_launches) {
            EXPECT_EQ(shot.name, "trasser11");
            EXPECT_EQ(shot.speed, 60.0f);
            EXPECT_EQ(shot.owner, m_racer.m_weaponModel.Get());
        }
    }
}

TEST_F(RacerWeaponsTest, TheFireTimerHoldsTheRate)
{
    Weapon("mgun", 1, 100, 2); // two shots a second
    Select("mgun");
    Fire(8); // 1 s at 0.125, after the selection's own frame: shots at frames 1 and 6
    EXPECT_EQ(m_launches.size(), 2u);
    // The expected 0.25 follows from the 0.5 s period: the shot at frame 1 sets the timer to 0.5,
    // frames 2 to 5 bring it to 0, frame 6 takes it below 0 and fires, resetting to 0.5, and
    // frames 7 and 8 leave 0.25.
    EXPECT_EQ(m_racer.m_fireTimer, 0.25f);
}

TEST_F(RacerWeaponsTest, ACatalogueWithoutACostOrRateFiresNothing)
{
    LogCapture log;
    // Zero rounds per load, a zero rate and a NaN rate each leave the kind at None; NaN fails a
    // check that the value is above 0, as the logged message says.
    for (const auto& [n7, n8] : {std::pair{0, 10.0f}, std::pair{4, 0.0f}, std::pair{4, NAN}}) {
        m_launches.clear();
        if (!m_racer.FindChild("mgun"))
            Weapon("mgun");
        m_data.weapons["mgun"].roundsPerLoad = n7;
        m_data.weapons["mgun"].shotsPerSecond = n8;
        Select("mgun");
        EXPECT_EQ(m_racer.m_fireKind, FireKind::None);
        Fire(2);
        EXPECT_TRUE(m_launches.empty());
        EXPECT_EQ(m_racer.m_ammunition[0], 1.0f);
        EXPECT_FALSE(m_racer.m_outOfAmmo);
    }
    EXPECT_TRUE(log.Contains("is not above 0"));
}

TEST_F(RacerWeaponsTest, AShotgunWithoutPelletsStillSetsTheTimerAndUpdates)
{
    // Zero rounds per shot means no pellets, yet the 2/s rate still sets the timer to 0.5 and the
    // interface update is still sent.
    Weapon("shotgun", 0, 4, 2);
    Select("shotgun");
    m_scripts.Take();
    Fire(1);
    EXPECT_TRUE(m_launches.empty());
    EXPECT_EQ(m_racer.m_fireTimer, 0.5f);
    EXPECT_EQ(m_scripts.Take(), std::vector<std::string>{"gamemenu update_game_interface "});
}

TEST_F(RacerWeaponsTest, AHugePelletCountIsCapped)
{
    LogCapture log;
    // 1e9 rounds per shot from a 2e9 load costs half a load, so the shot is paid for; the pellets
    // are capped at 256 and the request is logged.
    Weapon("shotgun", 1000000000, 2000000000, 2);
    Select("shotgun");
    Fire(1);
    EXPECT_EQ(m_launches.size(), 256u);
    EXPECT_TRUE(log.Contains("asks for 1000000000 pellets"));
}

TEST_F(RacerWeaponsTest, ShotsLeaveFlatUnlessTheTargetHasABody)
{
    Weapon("mgun");
    Select("mgun");
    // With no target the aim point's height of 5 is dropped and the direction is the flat (0, -1,
    // 0).
    Fire(1, {0, -10, 5});
    ASSERT_EQ(m_launches.size(), 1u);
    EXPECT_EQ(m_launches[0].direction.z, 0.0f);
    EXPECT_NEAR(m_launches[0].direction.y, -1.0f, 1e-6f);
    // From the first flare, under the model at (0, 0, 1).
    EXPECT_EQ(m_launches[0].position, (Vector3{0, -1, 1}));

    // A real world and a boxed target give the target a body whose collision-bound centre the
    // racer aims at.
    auto physics = std::make_unique<CPPhysics>();
    physics->InitSimulator();
    auto target = MakeBox("target", {0, -10, 3}, {2, 2, 2}, 10);
    target->object->GetCollisionBoxes().push_back(BoundingVolume({0, 0, 0}, {1, 1, 1}));
    physics->AddObject(target->object.get(), true, 1);
    target->physics->SetupRigidBody();
    target->object->UpdateTransform();
    const float centreZ = target->object->GetCollisionBounds().m_centre.z;
    Fire(1, {0, -10, 100}, target->object.get());
    ASSERT_EQ(m_launches.size(), 2u);
    // From the muzzle at height 1 to the body's centre height, ten units ahead along -Y; the aim
    // point's height of 100 plays no part.
    const Vector3 expected = Vec3Normalize({0, -10, centreZ - 1});
    EXPECT_NEAR(m_launches[1].direction.z, expected.z, 1e-5f);
    EXPECT_NE(m_launches[1].direction.z, 0.0f);
    EXPECT_LT(m_launches[1].direction.z, 0.5f) << "toward the body's centre, not the aim point's height";
    // The target goes before the world it was added to.
    target.reset();
    physics.reset();
}

TEST_F(RacerWeaponsTest, PlasmaLeavesTheCurrentFlareAlongItsOwnAxis)
{
    Weapon("plasma");
    Select("plasma");
    // Selection left the index at 3, so this first shot moves to flare 0, which owns the plasma
    // shot and is shown.
    Fire(1, {10, -10, 0});
    ASSERT_EQ(m_launches.size(), 1u);
    EXPECT_EQ(m_launches[0].owner, m_racer.m_muzzleFlares[0].Get());
    EXPECT_EQ(m_launches[0].name, "plazma");
    EXPECT_EQ(m_racer.m_currentFlare, 0);
    EXPECT_TRUE(m_racer.m_muzzleFlares[0]->IsVisible());
}

TEST_F(RacerWeaponsTest, ARocketAimedFortyAwayLeavesAlongItsAimWhileTheLauncherIsRaised)
{
    Weapon("rlauncher");
    Select("rlauncher");
    // The aim is forty units ahead at the muzzle's height of 1, so the launch direction is exactly
    // -Y and the lob shows only in the launcher's tilt.
    Fire(1, {0, -40, 1});
    ASSERT_EQ(m_launches.size(), 1u);
    EXPECT_NEAR(m_launches[0].direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(m_launches[0].direction.y, -1.0f, 1e-6f);
    EXPECT_NEAR(m_launches[0].direction.z, 0.0f, 1e-6f);
    // The launcher itself is tilted by the lob's angle, a quarter turn's half at forty units.
    const Quaternion tilt = m_racer.FindChild("rlauncher")->GetRotation();
    // For a unit quaternion the turn angle is 2·acos(|w|), compared here with π/4.
    EXPECT_NEAR(2.0f * std::acos(std::fabs(tilt.w)), kPi / 4, 1e-4f);
}

TEST_F(RacerWeaponsTest, HeavyGunShotsStayWithinTheirConeWhicheverWayTheyAim)
{
    Weapon("hmgun", 1, 1000, 100);
    Part(*m_racer.FindChild("hmgun"), "stvol", {});
    Select("hmgun");
    // Ahead, right and behind check that the spread is measured around each flat aim, not one
    // fixed axis; the 0.1001 rad bound leaves a hair over 0.1 for rounding.
    for (const Vector3 aim : {Vector3{0, -10, 1}, Vector3{10, 0, 1}, Vector3{0, 10, 1}}) {
        m_launches.clear();
        Fire(20, aim);
        ASSERT_FALSE(m_launches.empty());
        const Vector3 want = Vec3Normalize({aim.x, aim.y, 0});
        for (const Launched& shot : m_launches)
            EXPECT_LE(std::acos(std::clamp(Vec3Dot(Vec3Normalize(shot.direction), want), -1.0f, 1.0f)), 0.1001f)
                << "aimed at " << aim.x << ", " << aim.y;
    }
    EXPECT_GT(m_racer.m_barrelAngle, 0.0f);
    EXPECT_NE(m_racer.FindChild("stvol")->GetRotation().w, 1.0f) << "the barrel spins";
}

TEST_F(RacerWeaponsTest, TheWeaponTurnsTowardTheAimPoint)
{
    Weapon("mgun");
    Select("mgun");
    // Forward is -Y, so aiming ten units toward +X should turn the model's forward onto +X, a
    // quarter turn.
    m_racer.FireWeapon({10, 0, 1}, nullptr); // to the right of forward (-Y)
    const Vector3 turned = Vec3TransformNormal({0, -1, 0}, MatrixRotationQuaternion(m_racer.m_weaponModel->GetRotation()));
    EXPECT_NEAR(turned.x, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-5f);
}

TEST_F(RacerWeaponsTest, NonFiniteAimPointsAreIgnored)
{
    Weapon("mgun");
    Select("mgun");
    m_racer.FireWeapon({1, 2, 3}, nullptr);
    // One NaN component rejects the whole point, keeping the last finite aim.
    m_racer.FireWeapon({NAN, 0, 0}, nullptr);
    EXPECT_EQ(m_racer.m_aimPoint, (Vector3{1, 2, 3}));
}

TEST_F(RacerWeaponsTest, TheFlameBurnsWhatItTouchesButNeverTheFirer)
{
    Weapon("firethrower", 1, 1000, 100);
    // Speed 7 shows up in the tick's damage, "damage 7.00", set apart from the usual 60.
    m_data.weapons["firethrower"].shotSpeed = 7;
    Select("firethrower");
    m_level.player = &m_racer;
    Fire(1);
    ASSERT_EQ(m_particles.Count("firethrower"), 1u);

    // A flame from the firer, half a unit from it with size 0.5, reaches only the firer, so
    // nothing is burned and its age stays 0.
    Particle near;
    near.SetContext(&m_racer);
    near.position = near.previousPosition = {0, 0.5f, 0};
    near.size = 0.5f;
    RacerObject::FlameTouch(&m_racer, near);
    EXPECT_TRUE(m_racer.m_burnSet.empty());
    EXPECT_EQ(near.age, 0.0f) << "a flame near only its firer lives on";

    ScriptStub script;
    CPGameObject barrel("barrel");
    barrel.SetScript(&script);
    barrel.SetPosition({0, -3, 0});
    m_level.objects = {&barrel};
    std::vector<std::string> heard;
    // Records only commands sent to the barrel's script; the lambda captures locals, which is why
    // TearDown clears the sink.
    SetScriptCommandSink([&](IPRunnable* to, const std::string& command, const std::string& params) {
        if (to == &script)
            heard.push_back(command + " " + params);
    });

    // Moved onto the barrel three units ahead, the flame adds it to the burn set and is ended by
    // setting its age to 1000.
    near.position = {0, -3, 0};
    RacerObject::FlameTouch(&m_racer, near);
    EXPECT_EQ(m_racer.m_burnSet.size(), 1u);
    EXPECT_EQ(near.age, 1000.0f);

    // The tick fell due at the first pull of the trigger; the next falls 0.2 s later.
    Fire(1); // 0.075 left: no tick, the set is emptied
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(m_racer.m_burnSet.empty());
    RacerObject::FlameTouch(&m_racer, near);
    Fire(1); // -0.05: a tick
    ASSERT_EQ(heard.size(), 1u);
    // The damage equals the flame's shot speed of 7, written with two decimals.
    EXPECT_EQ(heard[0], "damage 7.00");
    // Cleared before the barrel and its script, both locals, go out of scope.
    m_level.objects.clear();
    m_level.player = nullptr;
}

TEST_F(RacerWeaponsTest, AFlameWhoseRacerIsGoneEnds)
{
    Particle orphan;
    auto gone = std::make_unique<RacerObject>("gone");
    IPObject* stale = gone.get();
    gone.reset();
    // FlameTouch is handed the address of a racer already destroyed; the expectation is that the
    // flame ends with age 1000.
    RacerObject::FlameTouch(stale, orphan);
    EXPECT_EQ(orphan.age, 1000.0f);
}

TEST_F(RacerWeaponsTest, AShellCaseFliesUpAndBackFromTheWeapon)
{
    CPGameObject& gun = Weapon("mgun");
    gun.UpdateTransform();
    // One "gilze" particle is spawned at the gun's world position (0, 0, 1), falling under -24.8
    // along Z, with a life from 1 to 2 s.
    m_racer.EjectShellCase(gun);
    ASSERT_EQ(m_particles.spawned.size(), 1u);
    const SpawnedParticle& shell = m_particles.spawned[0];
    EXPECT_EQ(shell.type, "gilze");
    EXPECT_EQ(shell.position, (Vector3{0, 0, 1}));
    EXPECT_EQ(shell.acceleration, (Vector3{0, 0, -24.8f}));
    EXPECT_EQ(shell.size, 0.2f);
    EXPECT_GE(shell.life, 1.0f);
    EXPECT_LE(shell.life, 2.0f);
    // The velocity is a random scale from 4 to 5 times a fixed slope: x is minus the scale and z
    // twice it, so the case flies up and toward -X.
    const float scale = -shell.velocity.x;
    EXPECT_GE(scale, 4.0f);
    EXPECT_LE(scale, 5.0f);
    EXPECT_NEAR(shell.velocity.z, 2 * scale, 1e-5f);
}

} // namespace
