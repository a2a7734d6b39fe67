/*
 * Tests the script functions about the player's car and the other racers on a loaded race level.
 * They cover car model names, the results given with no level or no racers, damage and side
 * searches over the race cars, boost, impulses, pushes, throws and the forward test against the
 * chase camera. Racers added by a test are owned by m_extra and listed in the level's raceCars.
 * Level racers get a mass through GiveMass before they are moved. Velocities are set on rigid
 * bodies and copied into the cars by one physics step in DriveCars, so checks read the body where
 * impulses land and the car where the scripts read it.
 */
#include "RaceScriptFixture.h"

#include "Core/Timer.h"
#include "Game/ScriptLevel.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Render/Camera.h"
#include "Scene/PhysicData.h"
#include "Vehicles/Car.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pairs each long car model name with its short form. LongCarName and ShortCarName map between the
// two columns.
struct CarName {
    const char* longName;
    const char* shortName;
};
// Some pairs differ only slightly, such as "mammoth_130_" and "mammoth_130", and "falcon_gt" is
// the same in both columns.
const CarName kCarNames[] = {{"falcon_gt", "falcon_gt"},    {"raven", "raven_r745"},
                             {"bison_3110_main", "bison_b110"}, {"moose_tourer", "moose_t"},
                             {"badger", "badger_469"},        {"mammoth_130_", "mammoth_130"}};

// Reads the rigid body's own velocity, which an impulse changes at once. The racer's GetVelocity
// is the value a physics step copies into the car.
Vector3 BodyVelocity(const RacerObject& racer)
{
    const KitVec3 v = KitGetVelocity(racer.GetPhysicData()->GetRigidBody());
    return {v.x, v.y, v.z};
}

} // namespace

class PlayerCarScripts : public RaceScriptTest {
protected:
    /// A racer of the test's own (no car, no body) appended to the level's race cars.
    RacerObject* AddRacer(const std::string& carName, uint32_t flags, const Vector3& position, float damage = 0)
    {
        // m_extra keeps the racer alive while the level's raceCars lists it for the searches.
        m_extra.push_back(std::make_unique<RacerObject>());
        RacerObject* racer = m_extra.back().get();
        racer->SetCarName(carName);
        racer->SetFaction(flags);
        racer->SetPosition(position);
        // Here a damage of 100 marks a racer as defeated, while 99.5 does not.
        racer->m_damage = damage;
        m_level->raceCars.push_back(racer);
        return racer;
    }
    void SetHandle(const char* name, IPObject* object)
    {
        // Scripts get the racer as a light userdata, so `r == west` compares a search's returned
        // racer with this pointer.
        lua_pushlightuserdata(L, object);
        lua_setglobal(L, name);
    }
    /// Gives every car's body a velocity and lets one physics step copy it into the cars.
    void DriveCars(const std::vector<std::pair<RacerObject*, Vector3>>& velocities)
    {
        for (const auto& [racer, v] : velocities)
            KitSetVelocity(racer->GetPhysicData()->GetRigidBody(), {v.x, v.y, v.z});
        // The frame time is fixed at 1/60 for this one step and then restored, so the step neither
        // depends on nor changes the global value.
        const float saved = g_frameTime;
        g_frameTime = 1.0f / 60;
        m_physics->Update();
        g_frameTime = saved;
    }
    RacerObject* Player() { return m_level->playerRacer.Get(); }
    /// The test cars' descriptions give no mass, which leaves their bodies immovable.
    static void GiveMass(RacerObject* racer)
    {
        CPPhysicData* physics = racer->GetPhysicData().Get();
        physics->SetBoxMass(2, 1, 4, 800);
        physics->SetupRigidBody();
    }

    // Destroyed after the fixture's tear-down has deleted the level that lists them.
    std::vector<std::unique_ptr<RacerObject>> m_extra;
};

TEST_F(PlayerCarScripts, CarModelNamesTranslateBothWays)
{
    for (const CarName& name : kCarNames) {
        // The mapping holds in both directions for every pair.
        EXPECT_EQ(GameScripts::ShortCarName(name.longName), name.shortName);
        EXPECT_EQ(GameScripts::LongCarName(name.shortName), name.longName);
        m_data->playerCarName = name.longName;
        ASSERT_EQ(Run("car = GetActiveCar()"), "");
        // GetActiveCar returns the short form of the player's long car name.
        EXPECT_EQ(Global("car"), name.shortName);
    }
    for (const char* other : {"bison_b110", "hawk1", ""}) {
        m_data->playerCarName = other;
        ASSERT_EQ(Run("car = GetActiveCar()"), "");
        EXPECT_EQ(Global("car"), other) << "a name outside the long column comes back unchanged";
    }
    // A name that is already long is returned unchanged by LongCarName.
    EXPECT_EQ(GameScripts::LongCarName("bison_3110_main"), "bison_3110_main");
}

// Each query as "<result count>:<first result>", without a level and with a level whose racers and camera are gone.
TEST_F(PlayerCarScripts, WithoutALevelOrRacersEveryFunctionGivesItsEmptyResult)
{
    // r returns "<count>:<first value>". With no values, `(...)` is nil, giving "0:nil".
    ASSERT_EQ(Run("function r(...) return select('#', ...) .. ':' .. tostring((...)) end"), "");
    struct Case {
        const char* call;
        const char* noLevel;
        const char* noRacers;
    };
    // Only the GetPlayerMass rows, GetAIDamage and IsPlayerDead with a name change once a level
    // exists: they then answer 0 or false instead of nothing.
    const Case cases[] = {
        {"GetPlayerSpeed()", "1:0", "1:0"},
        {"GetPlayerSlide()", "1:1", "1:1"},
        {"GetObjectSpeed(nil)", "1:0", "1:0"},
        {"GetPlayerDirection()", "0:nil", "0:nil"},
        {"GetPlayerMass()", "0:nil", "1:0"},
        {"GetPlayerMass(nil)", "0:nil", "1:0"},
        {"GetNitro()", "1:0", "1:0"},
        {"IsNitro()", "1:false", "1:false"},
        {"IsPlayerMoveForward()", "0:nil", "0:nil"},
        {"IsPlayerMovingBackwards()", "1:false", "1:false"},
        {"IsLightLeft()", "1:0", "1:0"},
        {"IsDarkLeft()", "1:0", "1:0"},
        {"GetNearestFerranePlayer(0, 0, 0, true)", "0:nil", "0:nil"},
        {"GetNearestAzurinePlayer(0, 0, 0)", "0:nil", "0:nil"},
        {"GetPlayerDamage()", "0:nil", "0:nil"},
        {"GetAIDamage('bison_b110')", "0:nil", "1:0"},
        {"IsDead()", "1:true", "1:true"},
        {"IsPlayerDead()", "0:nil", "0:nil"},
        {"IsPlayerDead('raven_r745')", "0:nil", "1:false"},
        {"IsInGloom(nil)", "1:false", "1:false"},
        {"IsDamageMsg()", "1:false", "1:false"},
        {"IsSingleMode()", "1:false", "1:false"},
        {"PlayerNitro(50)", "0:nil", "0:nil"},
        {"PlayerApplyImpulse(1, 2, 3)", "0:nil", "0:nil"},
        {"PlayerApplyImpulse(1, 2, 3, 4, 5, 6)", "0:nil", "0:nil"},
        {"ApplyImpulse(nil, 1, 2, 3)", "0:nil", "0:nil"},
        {"StopPlayerCar()", "0:nil", "0:nil"},
        {"CheckIntersection(0, 0, 0, 1000)", "0:nil", "0:nil"},
        {"ThrowPlayer(nil)", "0:nil", "0:nil"},
        {"LockPlayers(true)", "0:nil", "0:nil"},
        {"LockPlayer(true)", "0:nil", "0:nil"},
        {"SetTimeBonus(nil)", "0:nil", "0:nil"},
    };
    // The first pass runs with no level. The second runs on a sample level whose focus racer,
    // player racer, race cars and chase camera have been removed.
    for (int withLevel = 0; withLevel < 2; ++withLevel) {
        if (withLevel) {
            ASSERT_TRUE(LoadSample(2));
            m_level->focusRacer = nullptr;
            m_level->playerRacer = nullptr;
            m_level->raceCars.clear();
            m_level->chaseCamera.reset();
        }
        for (const Case& c : cases) {
            ASSERT_EQ(Run(std::string("v = r(") + c.call + ")"), "") << c.call;
            EXPECT_EQ(Global("v"), withLevel ? c.noRacers : c.noLevel) << c.call;
        }
    }
}

TEST_F(PlayerCarScripts, OpponentDamageIsFoundByTheLongFormOfAShortName)
{
    ASSERT_TRUE(LoadSample(0));
    m_level->raceCars.clear();
    // A Ferrane racer with damage 42, listed under its long model name.
    RacerObject* bison = AddRacer("bison_3110_main", RacerObject::kFerrane, {}, 42);
    struct Case {
        const char* call;
        const char* expected;
    };
    // Both forms of the bison's name find its 42, while a model missing from the race cars gives
    // 0.
    const Case cases[] = {
        {"GetAIDamage('bison_b110')", "42"},      {"GetAIDamage('bison_3110_main')", "42"},
        {"GetAIDamage('moose_t')", "0"},          {"IsPlayerDead('bison_b110')", "false"},
        {"IsPlayerDead()", "false"},              {"IsPlayerDead('racer')", "false"},
        {"IsPlayerDead('nobody')", "false"},      {"GetPlayerDamage()", "0"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("v = ") + c.call), "");
        EXPECT_EQ(Global("v"), c.expected) << c.call;
    }

    // Damage 100 on both the bison and the player makes IsPlayerDead true for each of them.
    bison->m_damage = 100;
    Player()->m_damage = 100;
    const Case wrecked[] = {{"IsPlayerDead('bison_b110')", "true"},
                            {"IsPlayerDead()", "true"},
                            {"IsPlayerDead('racer')", "true"}, // not a race car: the focus racer's name is compared
                            {"IsPlayerDead('nobody')", "false"},
                            {"GetPlayerDamage()", "100"}};
    for (const Case& c : wrecked) {
        ASSERT_EQ(Run(std::string("v = ") + c.call), "");
        EXPECT_EQ(Global("v"), c.expected) << c.call;
    }
}

TEST_F(PlayerCarScripts, NearestRacerOfASide)
{
    ASSERT_TRUE(LoadSample(0));
    m_level->raceCars.clear();
    // With no side flag the player is not counted at first.
    Player()->SetFaction(0);
    Player()->SetPosition({1, 0, 0});
    // Both racers carry both side flags and lie 10 units from the origin, so only their order
    // decides between them.
    RacerObject* east = AddRacer("a", RacerObject::kFerrane | RacerObject::kAzurine, {10, 0, 0});
    RacerObject* west = AddRacer("b", RacerObject::kFerrane | RacerObject::kAzurine, {-10, 0, 0});
    SetHandle("west", west);
    SetHandle("east", east);

    // West was added second and wins the tie, giving x = -10 and distance 10.
    ASSERT_EQ(Run("x, y, z, r, d = GetNearestFerranePlayer(0, 0, 0); later = r == west"), "");
    EXPECT_EQ(Global("later") + " " + Global("x") + " " + Global("d"), "true -10 10")
        << "at equal distances the later racer wins";

    west->m_damage = 100;
    ASSERT_EQ(Run("x, y, z, r, d = GetNearestFerranePlayer(0, 0, 0); east1 = r == east"), "");
    EXPECT_EQ(Global("east1"), "true") << "a defeated Ferrane racer does not count";
    ASSERT_EQ(Run("x, y, z, r, d = GetNearestAzurinePlayer(0, 0, 0); west1 = r == west"), "");
    EXPECT_EQ(Global("west1"), "true") << "the Azurine search does not test damage";

    // The focus racer counts only with the side's flag, and only when strictly nearer.
    Player()->SetFaction(RacerObject::kFerrane);
    // The player at (1, 0, 0) is 1 unit away, nearer than the racers' 10, so the player is
    // returned.
    ASSERT_EQ(Run("x, y, z, r, d = GetNearestFerranePlayer(0, 0, 0)"), "");
    EXPECT_EQ(Global("x") + " " + Global("d"), "1 1");

    // Nothing counted within reach and a focus racer without the flag: no result.
    Player()->SetFaction(0);
    east->m_damage = 100;
    ASSERT_EQ(Run("n = select('#', GetNearestFerranePlayer(0, 0, 0))"), "");
    EXPECT_EQ(Global("n"), "0");
    // A point 1e30 away is out of reach of every racer.
    EXPECT_EQ(Run("n = select('#', GetNearestFerranePlayer(1e30, 0, 0))"), "");
    EXPECT_EQ(Global("n"), "0");

    // Only the first five race cars count, or twenty in the wide search, which also counts traffic.
    for (int i = 0; i < 3; ++i)
        AddRacer("far", 0, {500, 0, 0});
    // raceCars now holds east, west and three far racers, so this traffic car 3 units away is the
    // sixth. The plain search skips it and finds nothing, since east and west are defeated and the
    // far racers have no flag. The wide search (`true`) returns it.
    RacerObject* sixth = AddRacer("traffic", RacerObject::kTraffic | RacerObject::kFerrane, {3, 0, 0});
    SetHandle("sixth", sixth);
    ASSERT_EQ(Run("n = select('#', GetNearestFerranePlayer(0, 0, 0)); x, y, z, r = GetNearestFerranePlayer(0, 0, "
                  "0, true); wide = r == sixth"),
              "");
    EXPECT_EQ(Global("n") + " " + Global("wide"), "0 true");
}

TEST_F(PlayerCarScripts, SidesLeftLookAtTheFirstFiveRaceCars)
{
    ASSERT_TRUE(LoadSample(0));
    m_level->raceCars.clear();
    // Light at 100 damage counts as gone and dark at 99.5 as still left, so IsLightLeft gives 0
    // and IsDarkLeft gives 1.
    AddRacer("light", RacerObject::kFerrane, {}, 100);
    AddRacer("dark", RacerObject::kAzurine, {}, 99.5f);
    ASSERT_EQ(Run("light, dark = IsLightLeft(), IsDarkLeft()"), "");
    EXPECT_EQ(Global("light") + " " + Global("dark"), "0 1") << "two racers only";

    for (int i = 0; i < 3; ++i)
        AddRacer("none", 0, {});
    // Three unflagged racers fill places three to five, which makes this Ferrane racer the sixth.
    AddRacer("late", RacerObject::kFerrane, {});
    ASSERT_EQ(Run("light = IsLightLeft()"), "");
    EXPECT_EQ(Global("light"), "0") << "the sixth racer is not looked at";
}

TEST_F(PlayerCarScripts, FlagsOfTheFocusRacerAndOfGivenRacers)
{
    ASSERT_TRUE(LoadSample(1));
    RacerObject* opponent = m_level->raceCars[0].Get();
    SetHandle("opponent", opponent);
    opponent->m_inGloom = true;
    m_level->singleMode = true;
    ASSERT_EQ(Run("SetTimeBonus(opponent); gloom = IsInGloom(opponent); single = IsSingleMode(); "
                  "msg = IsDamageMsg(); dead = IsDead()"),
              "");
    // SetTimeBonus sets the given racer's bonus to 4.
    EXPECT_EQ(opponent->m_timeBonus, 4.0f);
    EXPECT_EQ(Global("gloom") + Global("single") + Global("msg") + Global("dead"), "truetruefalsefalse");

    // Once the defeat is announced and the car is wrecked, IsDamageMsg and IsDead both read true.
    Player()->m_defeatAnnounced = true;
    Player()->m_wrecked = true;
    ASSERT_EQ(Run("msg = IsDamageMsg(); dead = IsDead()"), "");
    EXPECT_EQ(Global("msg") + Global("dead"), "truetrue");

    m_level->reversed = false;
    m_level->pathAngle = 0;
    // With a path angle of 0 on a level that is not reversed, heading 0 reads as forward and 3.14
    // as backwards.
    for (float heading : {0.0f, 3.14f}) {
        m_level->focusHeading = heading;
        ASSERT_EQ(Run("back = IsPlayerMovingBackwards()"), "");
        EXPECT_EQ(Global("back"), heading > 3 ? "true" : "false");
    }

    ASSERT_EQ(Run("LockPlayers(true)"), "");
    EXPECT_TRUE(Player()->m_locked && opponent->m_locked);
    ASSERT_EQ(Run("LockPlayer(false)"), "");
    // LockPlayers locked the player and the race cars, while LockPlayer unlocks the player alone.
    EXPECT_TRUE(!Player()->m_locked && opponent->m_locked) << "LockPlayer leaves the race cars as they are";
}

TEST_F(PlayerCarScripts, BoostOfTheFocusRacer)
{
    ASSERT_TRUE(LoadSample(0));
    CPCar* car = Player()->GetCar().Get();
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(Run("before = IsNitro(); PlayerNitro(50); after = IsNitro(); reserve = GetNitro()"), "");
    // IsNitro turns from false to true once the boost is set to 50, and the reserve reads 100.
    EXPECT_EQ(Global("before") + Global("after") + Global("reserve"), "falsetrue100");
    EXPECT_EQ(car->GetBoostAmount(), 50.0f);

    m_level->gameOver = true;
    ASSERT_EQ(Run("PlayerNitro(20)"), "");
    EXPECT_EQ(car->GetBoostAmount(), 50.0f) << "no boost once the game is over";
    m_level->gameOver = false;
    // NaN and infinite amounts leave the boost at 50.
    ASSERT_EQ(Run("PlayerNitro(0/0); PlayerNitro(1/0)"), "");
    EXPECT_EQ(car->GetBoostAmount(), 50.0f);
}

TEST_F(PlayerCarScripts, ImpulsesReachTheFocusRacersBody)
{
    ASSERT_TRUE(LoadSample(1));
    RacerObject* player = Player();
    ASSERT_TRUE(GameScripts::HasRigidBody(*player));
    // The body needs a mass before impulses can move it.
    GiveMass(player);
    const float mass = GameScripts::RacerMass(*player);
    ASSERT_GT(mass, 0);
    ASSERT_EQ(Run("m = GetPlayerMass(); m2 = GetPlayerMass(nil)"), "");
    EXPECT_FLOAT_EQ(static_cast<float>(Number("m")), mass);
    // Without an argument GetPlayerMass gives the player's mass; with an explicit nil it gives 0.
    EXPECT_EQ(Global("m2"), "0");

    KitSetVelocity(player->GetPhysicData()->GetRigidBody(), {0, 0, 0});
    // The mass is handed to the script, so an impulse of that size along z takes the body from
    // rest to exactly 1.
    lua_pushnumber(L, mass);
    lua_setglobal(L, "mass");
    ASSERT_EQ(Run("PlayerApplyImpulse(0, 0, mass)"), "");
    EXPECT_NEAR(BodyVelocity(*player).z, 1.0f, 1e-4f);
    const Vector3 p = player->GetPosition();
    lua_pushnumber(L, p.x);
    lua_setglobal(L, "px");
    // The six-value form adds an impulse of 2 × mass along x at (px, 0, 0), taking x from 0 to 2
    // while z stays 1. GetObjectSpeed(nil) gives 0.
    ASSERT_EQ(Run("PlayerApplyImpulse(px, 0, 0, mass * 2, 0, 0); speed = GetObjectSpeed(nil)"), "");
    EXPECT_NEAR(BodyVelocity(*player).x, 2.0f, 1e-4f);
    EXPECT_EQ(Global("speed"), "0");

    SetHandle("player", player);
    ASSERT_EQ(Run("speed = GetObjectSpeed(player); PlayerApplyImpulse(0/0, 0, 0)"), "");
    // The body's velocity is now (2, 0, 1), so the speed is sqrt(2² + 1²) = sqrt 5.
    EXPECT_NEAR(Number("speed"), std::sqrt(5.0), 1e-4);
    EXPECT_NEAR(BodyVelocity(*player).x, 2.0f, 1e-4f) << "a non-finite impulse is refused";

    // StopPlayerCar pushes against the car's own velocity, four times over.
    DriveCars({{player, {3, 0, 0}}});
    const Vector4 carVelocity = player->GetVelocity();
    const Vector3 before = BodyVelocity(*player);
    ASSERT_EQ(Run("StopPlayerCar()"), "");
    // The change in x is -4 × car velocity / mass. After the drive at 3 along x, that is about -12
    // / mass.
    EXPECT_NEAR(BodyVelocity(*player).x - before.x, -4 * carVelocity.x / mass, 1e-3f);
}

TEST_F(PlayerCarScripts, CheckIntersectionPushesAzurineCarsWithinTheRadiusOnTheGround)
{
    ASSERT_TRUE(LoadSample(2));
    RacerObject* inside = m_level->raceCars[0].Get();
    RacerObject* outside = m_level->raceCars[1].Get();
    for (RacerObject* racer : {inside, outside, Player()})
        GiveMass(racer);
    DriveCars({{inside, {0, 5, 0}}, {outside, {0, 5, 0}}, {Player(), {0, 5, 0}}});
    ASSERT_GT(Vec4Length(inside->GetVelocity()), 1.0f);
    for (RacerObject* racer : {inside, outside})
        racer->SetFaction(RacerObject::kAzurine);
    Player()->SetFaction(RacerObject::kFerrane);
    // At exactly 10 units in the plane, the car sits on the radius's edge and still counts.
    inside->SetPosition({10, 0, 50}); // height does not count
    outside->SetPosition({10.01f, 0, 0});
    Player()->SetPosition({0, 0, 0});
    const Vector3 insideBefore = BodyVelocity(*inside), outsideBefore = BodyVelocity(*outside),
                  playerBefore = BodyVelocity(*Player());

    ASSERT_EQ(Run("CheckIntersection(0, 0, 999, 10)"), "");
    const Vector4 v = inside->GetVelocity();
    const Vector3 unit = Vec3Normalize({v.x, v.y, v.z});
    const float mass = GameScripts::RacerMass(*inside);
    const Vector3 change = BodyVelocity(*inside) - insideBefore;
    // The inside car gets an impulse of 72 against the direction of its own velocity, a change of
    // -72 × unit.y / mass along y.
    EXPECT_NEAR(change.y, -72 * unit.y / mass, 1e-3f);
    EXPECT_EQ(BodyVelocity(*outside), outsideBefore) << "10.01 units away is out of reach";
    EXPECT_EQ(BodyVelocity(*Player()), playerBefore) << "a Ferrane car is not pushed";
}

TEST_F(PlayerCarScripts, ThrowPlayerLiftsFerraneCarsByTheirMass)
{
    ASSERT_TRUE(LoadSample(1));
    RacerObject* racer = m_level->raceCars[0].Get();
    GiveMass(racer);
    SetHandle("racer", racer);
    struct Case {
        const char* carName;
        uint32_t flags;
        float lift; // velocity gained upward
    };
    // An Azurine-only car is not lifted. A Ferrane "hawk1" rises by 62.5, while "mammoth_130_",
    // which has both flags, rises half as much at 31.25.
    const Case cases[] = {{"hawk1", RacerObject::kAzurine, 0},
                          {"hawk1", RacerObject::kFerrane, 62.5f},
                          {"mammoth_130_", RacerObject::kFerrane | RacerObject::kAzurine, 31.25f}};
    for (const Case& c : cases) {
        racer->SetCarName(c.carName);
        racer->SetFaction(c.flags);
        // The velocity is zeroed before each throw, so the z read afterwards is the whole lift.
        KitSetVelocity(racer->GetPhysicData()->GetRigidBody(), {0, 0, 0});
        ASSERT_EQ(Run("ThrowPlayer(racer)"), "");
        EXPECT_NEAR(BodyVelocity(*racer).z, c.lift, 1e-3f) << c.carName << " " << c.flags;
    }
}

TEST_F(PlayerCarScripts, MovingForwardMeansWithinNinetyDegreesOfTheView)
{
    ASSERT_TRUE(LoadSample(0));
    CPCamera* camera = m_level->chaseCamera.get();
    ASSERT_NE(camera, nullptr);
    camera->m_fixedView = false;
    // The chase view looks from the eye towards -y, so a velocity counts as forward when its y is
    // negative. (2, -6) is forward, while (0, 6) and (4, 3) are not.
    camera->m_lookAt = m_level->GetCameraEye() + Vector3{0, -10, 0};
    struct Case {
        Vector3 velocity;
        const char* forward;
    };
    const Case cases[] = {{{0, -6, 0}, "true"}, {{2, -6, 0}, "true"}, {{0, 6, 0}, "false"}, {{4, 3, 0}, "false"}};
    for (const Case& c : cases) {
        DriveCars({{Player(), c.velocity}});
        ASSERT_EQ(Run("f = IsPlayerMoveForward()"), "");
        EXPECT_EQ(Global("f"), c.forward) << c.velocity.x << "," << c.velocity.y;
    }
    // The second view looks at its own target.
    camera->m_fixedView = true;
    // The fixed view's target lies along +y, so the last velocity, (4, 3), now counts as forward.
    // GetPlayerDirection returns three values.
    camera->m_fixedTarget = m_level->GetCameraEye() + Vector3{0, 10, 0};
    ASSERT_EQ(Run("f = IsPlayerMoveForward(); d = select('#', GetPlayerDirection())"), "");
    EXPECT_EQ(Global("f") + Global("d"), "true3");
}
