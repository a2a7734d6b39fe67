// The script functions on racers and game objects held by handle: damage, removal, weapon stepping with its
// sounds, the fire and mine requests, impulses, child lookup, and the focus racer's twins that take a racer.

#include "RaceScriptFixture.h"
#include "ScriptCommandRecorder.h"

#include "Core/GamePart.h"
#include "Core/Timer.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptArgs.h"
#include "TestSupport/RecordingSoundSystem.h"
#include "Vehicles/Car.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The two weapon sounds by name; every other name is unknown.
struct WeaponSounds : RecordingSoundSystem {
    // The map stores the addresses of the two members, so the struct must not move while it is in
    // use. The fixture keeps it behind a unique_ptr for that reason.
    WeaponSounds()
    {
        named["change_weapon"] = &change;
        named["undo_weapon"] = &undo;
    }
    RecordingSound change, undo;
};

class RacerScripts : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        m_sounds = std::make_unique<WeaponSounds>();
        // The recorder captures the commands that scripts queue. Main() must exist, because a
        // later test passes it to a script as an animation listener.
        m_recorder = std::make_unique<ScriptCommandRecorder>(m_dir, *m_kernel);
        ASSERT_TRUE(m_recorder->Main());
        // The racer and the crate become script globals that hold their handles, so every chunk
        // can pass them by name.
        Handle("racer", &m_racer);
        Handle("crate", &m_crate);
    }
    void TearDown() override
    {
        m_recorder.reset();
        RaceScriptTest::TearDown();
        // The sound system is destroyed only after the base teardown has closed the Lua state, so
        // no script runs while the sounds are gone.
        m_sounds.reset();
    }

    void Handle(const char* name, const IPObject* object)
    {
        // The handle only points at the object. The object must outlive every chunk that uses the
        // global.
        PushObject(L, object);
        lua_setglobal(L, name);
    }
    /// The commands queued since the last call, as "script command".
    std::vector<std::string> Commands() { return m_recorder->Take(); }

    std::unique_ptr<WeaponSounds> m_sounds;
    std::unique_ptr<ScriptCommandRecorder> m_recorder;
    RacerObject m_racer{"hawk"};
    CPGameObject m_crate{"crate"};
};

using Lines = std::vector<std::string>;

/// An animated part that keeps the requests it is asked to play.
class RecordingPart : public IPObject, public IPGamePart {
public:
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "RecordingPart"; }
    // Every request and its restart flag are kept in call order, so a test can count the plays and
    // check the arguments of each one.
    void Play(const AnimationRequest& request, bool restart) override
    {
        requests.push_back(request);
        restarts.push_back(restart);
    }
    std::vector<AnimationRequest> requests;
    std::vector<bool> restarts;
};

} // namespace

// DamagePlayer subtracts the amount from health and returns whether the racer still lives. 25
// minus 5 leaves 20 and returns true, sending say_critical to the main script and one interface
// update.
TEST_F(RacerScripts, DamageTellsTheScriptsOnceAndWrecksTheRacer)
{
    m_racer.m_health = 25;
    ASSERT_EQ(Run("a = DamagePlayer(racer, 5)"), "");
    EXPECT_EQ(Global("a"), "true");
    EXPECT_FLOAT_EQ(m_racer.m_health, 20);
    EXPECT_EQ(Commands(), (Lines{"main say_critical", "gamemenu update_game_interface"}));

    m_racer.m_health = 25;
    // A hit of 30 on 25 health wrecks the racer: health clamps to 0 and damage reaches 100. A
    // further hit returns false. Across both hits, say_critical and player_dead each go out once
    // and the interface is updated twice.
    ASSERT_EQ(Run("b = DamagePlayer(racer, 30); c = DamagePlayer(racer, 1)"), "");
    EXPECT_EQ(Global("b") + Global("c"), "falsefalse");
    EXPECT_EQ(Commands(), (Lines{"main say_critical", "main player_dead", "gamemenu update_game_interface",
                                 "gamemenu update_game_interface"}));
    EXPECT_FLOAT_EQ(m_racer.m_health, 0);
    EXPECT_FLOAT_EQ(m_racer.m_damage, 100);

    // No racer, or a handle of another class, is a racer that lives; a number no float holds takes nothing.
    RacerObject fresh("fresh");
    fresh.m_health = 50;
    Handle("fresh", &fresh);
    LogCapture log;
    // nil and a crate handle count as a living racer and return true. A NaN amount, or 1e300,
    // which no float holds, is logged and changes nothing. The call then returns the current
    // state: true for the healthy fresh racer, false for the wreck.
    ASSERT_EQ(Run("d = DamagePlayer(nil, 500); e = DamagePlayer(crate, 500); f = DamagePlayer(fresh, 0/0);"
                  "g = DamagePlayer(fresh, 1e300); h = DamagePlayer(racer, 0/0)"),
              "");
    EXPECT_EQ(Global("d") + Global("e") + Global("f") + Global("g") + Global("h"), "truetruetruetruefalse");
    EXPECT_FLOAT_EQ(fresh.m_health, 50);
    EXPECT_TRUE(log.Contains("DamagePlayer"));
    // None of these calls queue a command.
    EXPECT_TRUE(Commands().empty());
}

// Stepping moves through the three weapon places, wraps at the ends and skips empty names. From
// slot 0 of mgun,"",plasma, next skips place 1 and lands on 2; from 2 it wraps to 0. A lone weapon
// cannot move, so undo_weapon plays instead of change_weapon. With every place empty the slot
// becomes -1, which counts as a change from 1 but not from -1. Slot -1 or the out-of-range 7
// starts from an end.
TEST_F(RacerScripts, WeaponSteppingSkipsEmptyPlacesAndSaysWhetherItMoved)
{
    struct Case {
        std::vector<std::string> places;
        int32_t slot;
        const char* call;
        int32_t after;
        bool changed;
    };
    const Case cases[] = {
        {{"mgun", "", "plasma"}, 0, "SetNextWeapon", 2, true},
        {{"mgun", "", "plasma"}, 2, "SetNextWeapon", 0, true},
        {{"mgun", "", "plasma"}, 0, "SetPrevWeapon", 2, true},
        {{"", "mgun", ""}, 1, "SetNextWeapon", 1, false},
        {{"", "mgun", ""}, 1, "SetPrevWeapon", 1, false},
        {{"", "", ""}, 1, "SetNextWeapon", -1, true},
        {{"", "", ""}, -1, "SetPrevWeapon", -1, false},
        {{"a", "b", "c"}, -1, "SetPrevWeapon", 2, true},
        {{"a", "b", "c"}, -1, "SetNextWeapon", 0, true},
        {{"a", "b", "c"}, 7, "SetNextWeapon", 0, true},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            m_data->activeSetup.weapons[i] = c.places[static_cast<size_t>(i)];
        m_racer.m_weaponSlot = c.slot;
        RecordingSound& played = c.changed ? m_sounds->change : m_sounds->undo;
        const RecordingSound& silent = c.changed ? m_sounds->undo : m_sounds->change;
        played.playing = true; // a sound still playing starts over
        // The counters are taken before each call, so every case proves exactly one play, stop and
        // rewind of the chosen sound and no play of the other.
        const int plays = played.plays, stops = played.stops, rewinds = played.rewinds, others = silent.plays;
        ASSERT_EQ(Run(std::string(c.call) + "(racer)"), "");
        EXPECT_EQ(m_racer.m_weaponSlot, c.after) << c.call << " from " << c.slot;
        EXPECT_EQ(played.plays - plays, 1) << c.call << " from " << c.slot;
        EXPECT_EQ(played.stops - stops, 1);
        EXPECT_EQ(played.rewinds - rewinds, 1);
        EXPECT_EQ(silent.plays, others);
    }

    // Without a racer, or with sounds the sound system lacks, nothing happens and nothing breaks.
    const int plays = m_sounds->change.plays + m_sounds->undo.plays;
    // A nil handle and a crate handle select no racer, so neither sound plays.
    ASSERT_EQ(Run("SetNextWeapon(nil); SetPrevWeapon(crate)"), "");
    EXPECT_EQ(m_sounds->change.plays + m_sounds->undo.plays, plays);
    m_sounds.reset();
    // With the sound system destroyed, stepping still runs without a script error.
    ASSERT_EQ(Run("SetNextWeapon(racer)"), "");
}

// SetShot sets the fire trigger from the flag only when a slot is chosen (not -1) and ammo
// remains; otherwise it clears the trigger. A flamethrower that starts firing also zeroes its fire
// timer. Lua truth decides the flag, so 0 and 1 are both true.
TEST_F(RacerScripts, FireAndMineRequestsFollowTheRacersState)
{
    struct Case {
        int32_t slot;
        bool outOfAmmo;
        FireKind kind;
        const char* firing;
        bool trigger;
        float timer;
    };
    const Case shots[] = {
        {-1, false, FireKind::Gun, "true", false, 0.5f},
        {0, false, FireKind::Gun, "true", true, 0.5f},
        {2, true, FireKind::Gun, "true", false, 0.5f},
        {1, false, FireKind::Flamethrower, "true", true, 0.0f},
        {1, false, FireKind::Flamethrower, "false", false, 0.5f},
        {1, true, FireKind::Flamethrower, "1", false, 0.5f},
        {0, false, FireKind::Gun, "0", true, 0.5f},
    };
    for (const Case& c : shots) {
        m_racer.m_weaponSlot = c.slot;
        m_racer.m_outOfAmmo = c.outOfAmmo;
        m_racer.m_fireKind = c.kind;
        m_racer.m_fireTimer = 0.5f;
        // Each trigger starts at the opposite of the expected value, so every case proves that the
        // call wrote it.
        m_racer.m_fireTrigger = !c.trigger;
        ASSERT_EQ(Run(std::string("SetShot(racer, ") + c.firing + ")"), "");
        EXPECT_EQ(m_racer.m_fireTrigger, c.trigger) << c.slot << " " << int(c.kind) << " " << c.firing;
        EXPECT_FLOAT_EQ(m_racer.m_fireTimer, c.timer);
    }

    struct Mine {
        bool available, spent;
        const char* dropping;
        bool trigger;
    };
    // SetMineShot sets the mine trigger only when mines are available, none are spent and the flag
    // is true. A nil flag clears the trigger.
    for (const Mine& c : {Mine{true, false, "true", true}, Mine{false, false, "true", false},
                          Mine{true, true, "true", false}, Mine{true, false, "nil", false}}) {
        m_racer.m_minesAvailable = c.available;
        m_racer.m_minesSpent = c.spent;
        m_racer.m_mineTrigger = !c.trigger;
        ASSERT_EQ(Run(std::string("SetMineShot(racer, ") + c.dropping + ")"), "");
        EXPECT_EQ(m_racer.m_mineTrigger, c.trigger) << c.available << c.spent << c.dropping;
    }
    // A crate handle and nil are ignored, and PlayerShot returns no values.
    ASSERT_EQ(Run("SetShot(crate, true); SetMineShot(nil, true); n = select('#', PlayerShot(racer))"), "");
    EXPECT_EQ(Global("n"), "0");
}

TEST_F(RacerScripts, KillPlayerTakesTheRacerOutOfTheWorld)
{
    // KillPlayer takes the body out of the active set and retires it only once, even when called
    // twice. It also hides the racer and turns off its collision, and nil is ignored.
    ASSERT_TRUE(LoadSample(1));
    RacerObject* player = m_level->GetPlayerRacer();
    ASSERT_TRUE(m_physics->IsInActiveSet(player));
    const size_t retired = m_physics->GetRetireCount();
    Handle("player", player);
    ASSERT_EQ(Run("KillPlayer(player); KillPlayer(player); KillPlayer(nil)"), "");
    EXPECT_FALSE(m_physics->IsInActiveSet(player));
    EXPECT_EQ(m_physics->GetRetireCount(), retired + 1);
    EXPECT_FALSE(player->IsVisible());
    EXPECT_FALSE(player->IsCollision());
    for (int i = 0; i < 4; ++i) {
        // Four world steps at 1/60 s must still run after the removal. The frame time is then
        // reset to 0 so it does not leak into later tests.
        g_frameTime = 1.0f / 60;
        m_physics->Update();
    }
    g_frameTime = 0;

    // A racer without a body is only hidden.
    ASSERT_EQ(Run("KillPlayer(racer)"), "");
    EXPECT_FALSE(m_racer.IsVisible());
}

// Jump adds an impulse to the rigid body, so the velocity changes by impulse over mass. (8,0,4) on
// the 4 kg box gives (2,0,1). A NaN component is refused and logged, and nil is ignored.
TEST_F(RacerScripts, JumpChangesTheBodysVelocityByImpulseOverMass)
{
    ASSERT_TRUE(LoadSample(0));
    // The physics data lives on the stack. It is detached at the end, before it goes out of scope.
    CPPhysicData physicsData(&m_crate);
    CPPhysicData* physics = &physicsData;
    m_crate.SetPhysicData(PartPtr<CPPhysicData>(physics));
    const KitBody body = KitCreateRigidBody(m_physics->GetWorld());
    KitSetMass(body, 4);
    KitAddBox(body, {1, 1, 1}, {}, {}, 1);
    KitSetActive(body, true);
    physics->SetRigidBody(body);
    m_crate.SetPosition({0, 0, 50});

    LogCapture log;
    ASSERT_EQ(Run("a = IsRigid(crate); b = IsRigid(nil); Jump(crate, 8, 0, 4); Jump(crate, 0/0, 0, 0);"
                  "Jump(nil, 1, 1, 1)"),
              "");
    EXPECT_EQ(Global("a") + Global("b"), "truefalse");
    const KitVec3 v = KitGetVelocity(body);
    EXPECT_FLOAT_EQ(v.x, 2);
    EXPECT_FLOAT_EQ(v.y, 0);
    EXPECT_FLOAT_EQ(v.z, 1);
    EXPECT_TRUE(log.Contains("Jump"));

    KitFreeBody(body);
    // Once the body is freed, IsRigid reads false and Jump finds no body to push.
    ASSERT_EQ(Run("c = IsRigid(crate); Jump(crate, 1, 1, 1)"), "");
    EXPECT_EQ(Global("c"), "false");
    m_crate.SetPhysicData(nullptr);
}

TEST_F(RacerScripts, TwinsActOnTheRacerGiven)
{
    ASSERT_TRUE(LoadSample(1));
    RacerObject* player = m_level->GetPlayerRacer();
    Handle("player", player);
    CPCar* car = player->GetCar().Get();
    ASSERT_NE(car, nullptr);
    car->SetBoostCapacity(100);

    // The AI variants act on the racer passed in, not on the focus racer. SetAbilitiesCountAI
    // truncates 2.7 to 2. ActivateAbilitiesAI returns that single count, and 0 for nil.
    ASSERT_EQ(Run("SetAbilitiesCountAI(player, 2.7); a = ActivateAbilitiesAI(player); b = ActivateAbilitiesAI(nil);"
                  "n = select('#', ActivateAbilitiesAI(player))"),
              "");
    EXPECT_EQ(Global("a") + Global("b") + Global("n"), "201");

    // PlayerNitroAI sets the car's boost amount. With a third argument it cuts the throttle
    // instead and leaves the boost alone. An infinite amount, nil or the fixture's racer changes
    // nothing.
    ASSERT_EQ(Run("PlayerNitroAI(player, 50)"), "");
    EXPECT_FLOAT_EQ(car->GetBoostAmount(), 50);
    EXPECT_FALSE(player->m_throttleCut);
    ASSERT_EQ(Run("PlayerNitroAI(player, 20, 1)"), "");
    EXPECT_FLOAT_EQ(car->GetBoostAmount(), 50) << "a third argument stops the throttle instead";
    EXPECT_TRUE(player->m_throttleCut);
    ASSERT_EQ(Run("PlayerNitroAI(player, 1/0); PlayerNitroAI(nil, 5); PlayerNitroAI(racer, 5)"), "");
    EXPECT_FLOAT_EQ(car->GetBoostAmount(), 50);

    // The speed is the car's own, after a step of the world with the car moving.
    KitSetVelocity(player->GetPhysicData()->GetRigidBody(), {0, -20, 0});
    g_frameTime = 1.0f / 60;
    m_physics->Update();
    g_frameTime = 0;
    // One world step with a velocity of 20 along -Y gives the car a speed, and the script reads
    // the same value as GetSpeed. The fixture's racer reads 0.
    ASSERT_EQ(Run("s = GetPlayerSpeedAI(player); t = GetPlayerSpeedAI(racer)"), "");
    EXPECT_GT(Number("s"), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("s")), car->GetSpeed());
    EXPECT_EQ(Global("t"), "0");

    // Forward is local -Y turned by the racer's rotation.
    struct Case {
        Quaternion rotation;
        Vector3 forward;
    };
    const float half = std::sqrt(0.5f);
    // The quaternions are written as (x,y,z,w). A 90-degree turn about Z takes forward to +X, 180
    // degrees about Z takes it to +Y, and 90 degrees about X takes it to -Z.
    for (const Case& c : {Case{{0, 0, 0, 1}, {0, -1, 0}}, Case{{0, 0, half, half}, {1, 0, 0}},
                          Case{{0, 0, 1, 0}, {0, 1, 0}}, Case{{half, 0, 0, half}, {0, 0, -1}}}) {
        m_racer.SetRotation(c.rotation);
        ASSERT_EQ(Run("x, y, z = GetPlayerDirectionAI(racer)"), "");
        EXPECT_NEAR(Number("x"), c.forward.x, 1e-6);
        EXPECT_NEAR(Number("y"), c.forward.y, 1e-6);
        EXPECT_NEAR(Number("z"), c.forward.z, 1e-6);
    }
    // A crate is no racer, so all three components read 0.
    ASSERT_EQ(Run("x, y, z = GetPlayerDirectionAI(crate)"), "");
    EXPECT_EQ(Global("x") + Global("y") + Global("z"), "000");
}

TEST_F(RacerScripts, ObjectsAndChildrenByHandle)
{
    auto barrelObject = std::make_unique<CPGameObject>("barrel");
    CPGameObject* barrel = barrelObject.get();
    m_crate.AddChild(CountedPtr<CPGameObject>(barrel));
    // FindObject returns a userdata whose address is the child's IPObject pointer. An unknown name
    // or a nil parent still returns a value that is neither nil nor false.
    ASSERT_EQ(Run("a = FindObject(crate, 'barrel'); b = FindObject(crate, 'none'); c = FindObject(nil, 'barrel');"
                  "SetObjectVisible(a, false); SetObjectVisible(nil, true)"),
              "");
    lua_getglobal(L, "a");
    EXPECT_EQ(lua_touserdata(L, -1), static_cast<IPObject*>(barrel));
    lua_pop(L, 1);
    ASSERT_EQ(Run("bn = b ~= nil and b ~= false; cn = c ~= nil"), "");
    EXPECT_EQ(Global("bn") + Global("cn"), "truetrue");
    EXPECT_FALSE(barrel->IsVisible());

    // Names are required text: a missing one is a script error.
    EXPECT_NE(Run("FindObject(crate)"), "");
    EXPECT_NE(Run("SetCurrentWeapon(racer)"), "");

    auto gunObject = std::make_unique<CPGameObject>("mgun");
    CPGameObject* gun = gunObject.get();
    m_racer.AddChild(CountedPtr<CPGameObject>(gun));
    // SetCurrentWeapon points the racer's weapon model at the child with that name and clears it
    // when no child matches; a crate is ignored.
    ASSERT_EQ(Run("SetCurrentWeapon(racer, 'mgun'); SetCurrentWeapon(crate, 'mgun')"), "");
    EXPECT_EQ(m_racer.m_weaponModel.Get(), gun);
    ASSERT_EQ(Run("SetCurrentWeapon(racer, 'rocket')"), "");
    EXPECT_EQ(m_racer.m_weaponModel.Get(), nullptr);

    m_data->activeSetup.weapons[1] = "plasma";
    m_data->activeSetup.superWeaponCount = 3;
    m_data->activeSetup.mine = "spikes";
    // GetRealCarInfo returns eleven values. The second is weapon place 1, the tenth is the super
    // weapon count and the eleventh is the mine name.
    ASSERT_EQ(Run("t = {GetRealCarInfo()}; n = #t; w2, count, mine = t[2], t[10], t[11]"), "");
    EXPECT_EQ(Global("n") + Global("w2") + Global("count") + Global("mine"), "11plasma3spikes");
}

TEST_F(RacerScripts, BrakeAndRecoveryReachTheRacer)
{
    ASSERT_TRUE(LoadSample(1));
    RacerObject* player = m_level->GetPlayerRacer();
    Handle("player", player);
    // SetBrake sets the handbrake by Lua truth, and a missing flag releases it.
    ASSERT_EQ(Run("SetBrake(player, 1)"), "");
    EXPECT_TRUE(player->GetCar()->GetHandbrake());
    ASSERT_EQ(Run("SetBrake(player)"), "");
    EXPECT_FALSE(player->GetCar()->GetHandbrake());

    player->m_recoveryCooldown = 0;
    // Spawn starts the player's recovery cooldown and ignores nil and the crate.
    ASSERT_EQ(Run("Spawn(player); Spawn(nil); Spawn(crate)"), "");
    EXPECT_GT(player->m_recoveryCooldown, 0);
}

// StartAnimation asks once per valid call and never restarts. The third argument is the loop
// count: 2.9 truncates to 2, 1e300 saturates to the int32 maximum, and a missing count gives 0,
// which loops endlessly. Speed is 1, reportFrame is -1 and startOffset is 0. A number name becomes
// text, as in "5". A nil or table name, a nil object or the racer asks nothing. The fourth
// argument is the listener only when it is a task.
TEST_F(RacerScripts, StartAnimationAsksOnceWithTheScriptsLoopsAndListener)
{
    RecordingPart part;
    m_crate.SetKind(GameObjectKind::Animated);
    // The part is a stack object and is detached at the end, before it goes out of scope.
    m_crate.SetRenderPart(CountedPtr<IPObject>(&part));
    Handle("main", m_recorder->Main());
    ASSERT_EQ(Run("StartAnimation(crate, 'open', 2.9, main); StartAnimation(crate, 'idle');"
                  "StartAnimation(crate, 5, 1e300, crate); StartAnimation(crate, nil, 1); StartAnimation(crate, {});"
                  "StartAnimation(nil, 'open', 1); StartAnimation(racer, 'open', 1)"),
              "");
    ASSERT_EQ(part.requests.size(), 3u);
    const AnimationRequest& open = part.requests[0];
    EXPECT_EQ(open.name, "open");
    EXPECT_FLOAT_EQ(open.speed, 1.0f);
    EXPECT_EQ(open.loopCount, 2);
    EXPECT_EQ(open.listener.Get(), m_recorder->Main());
    EXPECT_EQ(open.reportFrame, -1);
    EXPECT_FLOAT_EQ(open.startOffset, 0.0f);
    EXPECT_EQ(part.requests[1].loopCount, 0) << "0: endless";
    EXPECT_EQ(part.requests[1].listener.Get(), nullptr);
    EXPECT_EQ(part.requests[2].name, "5");
    EXPECT_EQ(part.requests[2].loopCount, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(part.requests[2].listener.Get(), nullptr) << "an object that is no task listens to nothing";
    EXPECT_EQ(part.restarts, (std::vector<bool>{false, false, false}));
    m_crate.SetRenderPart(nullptr);
}
