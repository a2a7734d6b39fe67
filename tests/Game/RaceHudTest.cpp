// The race HUD: time, bars, part icons, weapons on their slots, mines, super weapons, score and cursor, alone and
// as the scripts redraw it from the level and its player's racer.

#include "GameInterfaceSupport.h"

#include "Game/RaceHud.h"
#include "Level/Level.h"
#include "TestSupport/HudWindowNames.h"
#include "Vehicles/RacerObject.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

/// Every HUD name as a window at its own place; slots and the mine place where icons go.
std::string HudLayout()
{
    // The layout opens with the screen's header, then makes each HUD name a window at x equal to
    // its index and y 700, so any two names read back at different positions.
    std::string layout = "hud\nhud.tga,256,256\nx,off,0,0,0,0,0,0\n";
    int place = 0;
    for (const char* name : kHudWindowNames)
        layout += "window\n" + std::string(name) + " " + std::to_string(place++) + ",700,8,8,0,0,1,1\n";
    // Seventeen ammunition segments at x 10 to 170, counted by the bar tests.
    for (int i = 1; i <= 17; ++i)
        layout += "window\nbullet" + std::to_string(i) + " " + std::to_string(10 * i) + ",10,8,8,0,0,1,1\n";
    // Twelve overheat segments, lit by the engine temperature.
    for (int i = 1; i <= 12; ++i)
        layout += "window\noverheat" + std::to_string(i) + " " + std::to_string(10 * i) + ",20,8,8,0,0,1,1\n";
    // The slots sit on half pixels, yet the icons placed on them read back as 100,600 and the
    // like, so the half is not carried over to the icon.
    layout += "window\nslot1 100.5,600.5,8,8,0,0,1,1\nwindow\nslot2 200.5,600.5,8,8,0,0,1,1\n"
              "window\nslot3 300.5,600.5,8,8,0,0,1,1\n";
    // The text elements the HUD functions write; each starts out without a value.
    for (const char* text : {"time", "score", "kills", "life", "mines"})
        layout += "text\n" + std::string(text) + " small,0,0,nokey\n";
    return layout;
}

class RaceHud : public GameInterfaceTest {
protected:
    // The setup gives three weapons with slot 1 (gauss) current and full, which the slot test
    // expects as the one plain icon.
    void SetUp() override
    {
        GameInterfaceTest::SetUp();
        m_hud = Screen("hud", HudLayout());
        UseScreen(m_hud);
        m_setup.weapons[0] = "lgun";
        m_setup.weapons[1] = "gauss";
        m_setup.weapons[2] = "plasma";
        m_racer.currentWeapon = 1;
        m_racer.ammunition[1] = 1.0f;
    }

    // The name must be in the layout, since the window found is used without a check.
    bool Shown(const std::string& name) const { return m_hud->FindWindow(name)->IsVisible(); }
    std::string Text(const std::string& name) const { return m_hud->FindText(name)->text; }
    // The result holds one '1' or '0' per numbered name, in order from 1; for example
    // "111000000000" for three lit overheat segments.
    std::string ShownAmong(const char* format, int count) const
    {
        std::string lit;
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), format, i);
            lit += Shown(name) ? '1' : '0';
        }
        return lit;
    }
    int Lit(const char* format, int count) const
    {
        const std::string lit = ShownAmong(format, count);
        return static_cast<int>(std::count(lit.begin(), lit.end(), '1'));
    }
    // The %g format prints 100 as "100" and 40.5 as "40.5", so whole positions compare without
    // decimals.
    std::string Position(const std::string& name) const
    {
        float x = 0, y = 0;
        m_hud->GetElementPosition(name, x, y);
        char text[64];
        std::snprintf(text, sizeof(text), "%g,%g", x, y);
        return text;
    }

    InterfaceScreen* m_hud = nullptr;
    CarSetup m_setup;
    HudRacer m_racer;
};

} // namespace

TEST(RaceHudNumbers, TimeTextAndRounding)
{
    struct Case {
        float seconds;
        const char* text;
    };
    // Seconds are cut, not rounded: 125.7 gives 2 minutes and 5 seconds, and 59.99 stays 00:59.
    // Minutes grow past two digits (6000 gives 100:00), NaN reads as zero and a negative time
    // shows as "00:-5".
    const Case cases[] = {{125.7f, "02:05"}, {0.4f, "00:00"}, {59.99f, "00:59"}, {60.0f, "01:00"},
                          {3599.5f, "59:59"}, {6000.0f, "100:00"}, {std::nanf(""), "00:00"}, {-5.5f, "00:-5"}};
    for (const Case& c : cases)
        EXPECT_EQ(HudTimeText(c.seconds), c.text) << c.seconds;
    EXPECT_FALSE(HudTimeText(std::numeric_limits<float>::infinity()).empty()) << "saturates";

    // Halves round up: 0.54 times 12 is 6.48 and gives 6, while 0.55 times 12 is 6.6 and gives 7.
    // NaN gives 0 and a value past int's range saturates at its maximum.
    EXPECT_EQ(HudRound(6.48f), 6);
    EXPECT_EQ(HudRound(6.5f), 7);
    EXPECT_EQ(HudRound(0.54f * 12.0f), 6);
    EXPECT_EQ(HudRound(0.55f * 12.0f), 7);
    EXPECT_EQ(HudRound(std::nanf("")), 0);
    EXPECT_EQ(HudRound(3e9f), 2147483647);
}

TEST_F(RaceHud, UpdateTimeShowsTimeOverheatAndKills)
{
    struct Case {
        float temperature;
        int lit;
    };
    // The lit segments are the temperature times 12, rounded and held to 0 through 12, so 2.0
    // still lights 12 and a negative or NaN temperature lights none.
    for (const Case& c : {Case{0.54f, 6}, Case{0.55f, 7}, Case{0.0f, 0}, Case{1.0f, 12}, Case{2.0f, 12},
                          Case{-1.0f, 0}, Case{std::nanf(""), 0}}) {
        HudUpdateTime(*m_hud, 125.7f, c.temperature, 42);
        EXPECT_EQ(Lit("overheat%d", 12), c.lit) << c.temperature;
    }
    HudUpdateTime(*m_hud, 125.7f, 0.25f, 42);
    // 0.25 times 12 is 3 segments, filled from overheat1 upward.
    EXPECT_EQ(ShownAmong("overheat%d", 12), "111000000000") << "the lowest segments light first";
    EXPECT_EQ(Text("time"), "02:05");
    // The kills are padded to five digits.
    EXPECT_EQ(Text("kills"), "00042");

    // Hiding an element before the update checks that the mesh then has four vertices for each
    // visible element, not for each element.
    m_hud->ShowElement("krest", false);
    HudUpdateTime(*m_hud, 0.4f, 0, 0);
    EXPECT_EQ(Text("time"), "00:00");
    const size_t visible = static_cast<size_t>(std::count_if(m_hud->Elements().begin(), m_hud->Elements().end(),
                                                             [](const auto& e) { return e->IsVisible(); }));
    EXPECT_EQ(m_hud->GetMesh()->LocalVertices().size(), 4 * visible) << "the mesh is rebuilt";
}

TEST_F(RaceHud, TheAmmunitionBarShowsWhatTheCurrentWeaponHasLeft)
{
    struct Case {
        int current;
        float left;
        int lit;
    };
    // The fraction left times 17 is rounded, so 0.5 gives 8.5 and lights 9. A current weapon
    // outside 0 to 2, or a NaN fraction, lights none.
    for (const Case& c : {Case{1, 1.0f, 17}, Case{1, 0.5f, 9}, Case{1, 0.0f, 0}, Case{-1, 1.0f, 0},
                          Case{3, 1.0f, 0}, Case{1, std::nanf(""), 0}}) {
        m_racer.currentWeapon = c.current;
        m_racer.ammunition[1] = c.left;
        HudUpdateRacer(*m_hud, m_setup, m_racer);
        EXPECT_EQ(Lit("bullet%d", 17), c.lit) << c.current << " " << c.left;
    }
    // With no current weapon nothing is left, even when weapon 0 is full.
    HudRacer none;
    none.currentWeapon = -1;
    none.ammunition[0] = 1.0f;
    EXPECT_EQ(HudAmmoLeft(none), 0.0f);
}

TEST_F(RaceHud, WeaponsGoOnTheirSlotsAndOnlyTheCurrentOneIsPlain)
{
    // The current weapon shows its plain icon and the others their "_off" icons; a filled slot
    // hides its own window, and weapons not in the setup stay hidden.
    HudUpdateRacer(*m_hud, m_setup, m_racer);
    EXPECT_TRUE(Shown("lgun_off"));
    EXPECT_TRUE(Shown("gauss"));
    EXPECT_TRUE(Shown("plasma_off"));
    for (const char* hidden : {"lgun", "gauss_off", "plasma", "slot1", "slot2", "slot3", "mgun", "mgun_off"})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    EXPECT_EQ(Position("lgun_off"), "100,600");
    EXPECT_EQ(Position("gauss"), "200,600");
    EXPECT_EQ(Position("plasma_off"), "300,600");

    // Clearing a weapon empties its slot, so that slot's window shows in place of any icon.
    m_setup.weapons[2].clear();
    m_racer.currentWeapon = 0;
    HudUpdateRacer(*m_hud, m_setup, m_racer);
    EXPECT_TRUE(Shown("lgun"));
    EXPECT_TRUE(Shown("gauss_off"));
    EXPECT_TRUE(Shown("slot3")) << "an empty slot shows itself";
    EXPECT_FALSE(Shown("plasma_off"));
}

TEST_F(RaceHud, SuperWeaponChargesLifeAndMines)
{
    // Each of the three places shows either its super or its nosuper icon, so one charge gives
    // "S---NN"; five charges are held to three.
    m_setup.superWeaponCount = 1;
    m_racer.health = 87.9f;
    HudUpdateRacer(*m_hud, m_setup, m_racer);
    EXPECT_EQ(std::string() + (Shown("super1") ? "S" : "-") + (Shown("super2") ? "S" : "-") +
                  (Shown("super3") ? "S" : "-") + (Shown("nosuper1") ? "N" : "-") + (Shown("nosuper2") ? "N" : "-") +
                  (Shown("nosuper3") ? "N" : "-"),
              "S---NN");
    // Health is cut to a whole number and padded to three digits: 87.9 shows as "087", and NaN as
    // "000".
    EXPECT_EQ(Text("life"), "087");
    // Without a mine the no_mina icon stands in, the mines window hides and the count reads "00".
    EXPECT_TRUE(Shown("no_mina")) << "no mine to drop";
    EXPECT_FALSE(Shown("mines"));
    EXPECT_EQ(Text("mines"), "00");

    // The mine's own icon takes no_mina's place, and its count is the record's count times the
    // factor.
    m_racer.mineAvailable = true;
    m_racer.mineName = "timer";
    m_racer.mineCount = 3;
    m_racer.mineCountFactor = 1.0f;
    HudUpdateRacer(*m_hud, m_setup, m_racer);
    EXPECT_EQ(Text("mines"), "03");
    EXPECT_TRUE(Shown("mines"));
    EXPECT_TRUE(Shown("timer"));
    EXPECT_FALSE(Shown("no_mina"));
    EXPECT_EQ(Position("timer"), Position("no_mina"));

    m_setup.superWeaponCount = 5;
    // 3 times 2.5 is 7.5, which shows as "07", so this product is cut, not rounded as the bars
    // are.
    m_racer.mineCountFactor = 2.5f;
    m_racer.health = std::nanf("");
    HudUpdateRacer(*m_hud, m_setup, m_racer);
    EXPECT_EQ(Lit("super%d", 3), 3);
    EXPECT_EQ(Lit("nosuper%d", 3), 0);
    EXPECT_EQ(Text("mines"), "07");
    EXPECT_EQ(Text("life"), "000");
}

TEST_F(RaceHud, EachFireKindSelectsItsCursor)
{
    // Fire kinds 0 through 8 map to four cursor names; several kinds share "bullet", "rocket" or
    // "plazma".
    const char* expected[] = {"bullet", "bullet", "bullet", "rocket", "rocket", "plazma",
                              "bullet", "plazma", "shotgun"};
    for (int kind = 0; kind <= 8; ++kind) {
        m_racer.fireKind = static_cast<FireKind>(kind);
        HudUpdateRacer(*m_hud, m_setup, m_racer);
        EXPECT_EQ(m_hud->GetCursorName(), expected[kind]) << kind;
        EXPECT_EQ(m_hud->GetCursorObject(), nullptr) << "only a \"cursor\" window makes a cursor object";
    }
    // FireKind::None leaves the last cursor in place, and a kind out of range has no cursor name.
    m_racer.fireKind = FireKind::None;
    HudUpdateRacer(*m_hud, m_setup, m_racer);
    EXPECT_EQ(m_hud->GetCursorName(), "shotgun") << "kind 9 changes nothing";
    EXPECT_EQ(HudCursorForFireKind(static_cast<FireKind>(-1)), nullptr);
}

TEST_F(RaceHud, InitShowsTheSetupsArmourEngineAndEquipment)
{
    // An empty setup shows the krest and both noequipment icons in place of armour and equipment.
    HudInitParts(*m_hud, CarSetup{});
    for (const char* shown : {"krest", "noequipment1", "noequipment2"})
        EXPECT_TRUE(Shown(shown)) << shown;
    for (const char* hidden : {"steel", "titan", "engine1", "engine2", "engine3", "laser", "laser2"})
        EXPECT_FALSE(Shown(hidden)) << hidden;

    CarSetup setup;
    setup.armour = "titan";
    setup.engine = "engine2";
    setup.equipment[0] = "laser";
    setup.equipment[1] = "repair";
    // The second equipment slot shows its name with a "2" suffix, so "repair" there lights
    // "repair2"; the icons of the earlier setup are hidden again.
    HudInitParts(*m_hud, setup);
    for (const char* shown : {"titan", "engine2", "laser", "repair2"})
        EXPECT_TRUE(Shown(shown)) << shown;
    for (const char* hidden : {"krest", "noequipment1", "noequipment2", "repair", "laser2", "engine1"})
        EXPECT_FALSE(Shown(hidden)) << hidden;
}

TEST_F(RaceHud, ScriptsSetScoreCursorEngineAndParts)
{
    // The score is cut and padded to five digits, NaN reads as zero, and a nil screen is ignored
    // without an error.
    ASSERT_EQ(Run("UpdateScore(screen, 42.9)"), "");
    EXPECT_EQ(Text("score"), "00042");
    ASSERT_EQ(Run("UpdateScore(screen, 0/0)"), "");
    EXPECT_EQ(Text("score"), "00000");
    ASSERT_EQ(Run("UpdateScore(nil, 7)"), "");

    // GetCursor on a nil screen returns no values at all, not nil.
    ASSERT_EQ(Run("SetCursor(screen, 'rocket'); c = GetCursor(screen); n = select('#', GetCursor(nil))"), "");
    EXPECT_EQ(Global("c"), "rocket");
    EXPECT_EQ(Global("n"), "0") << "no screen, no result";
    // A missing cursor name raises an error and leaves the cursor set before it.
    EXPECT_NE(Run("SetCursor(screen)"), "") << "the cursor name is a checked argument";
    EXPECT_EQ(m_hud->GetCursorName(), "rocket");

    // InitGameInterface reads the parts from the game data's active setup, not from the test's own
    // setup.
    m_gameData->activeSetup.engine = "engine3";
    m_gameData->activeSetup.armour = "steel";
    ASSERT_EQ(Run("InitGameInterface(screen)"), "");
    EXPECT_TRUE(Shown("engine3"));
    EXPECT_TRUE(Shown("steel"));
    ASSERT_EQ(Run("EngineState(screen, false)"), "");
    EXPECT_FALSE(Shown("engine3"));
    // Any true value such as 1 shows the engine again, and a nil screen returns nothing.
    ASSERT_EQ(Run("EngineState(screen, 1); r = select('#', EngineState(nil, false))"), "");
    EXPECT_TRUE(Shown("engine3"));
    EXPECT_EQ(Global("r"), "0");
    // With no engine in the setup there is no icon to toggle, so the one shown stays shown.
    m_gameData->activeSetup.engine.clear();
    ASSERT_EQ(Run("EngineState(screen, false)"), "");
    EXPECT_TRUE(Shown("engine3")) << "without an engine nothing changes";
}

namespace {

/// The HUD during a race: a level (not loaded from a file) whose player's racer the test sets.
class RaceHudInARace : public RaceHud {
protected:
    // The level points at the test's racer, and the active setup copies the fixture's weapons, so
    // the scripts draw the same slots as the direct calls.
    void SetUp() override
    {
        RaceHud::SetUp();
        m_level = std::make_unique<CPLevel>();
        m_level->playerRacer = &m_player;
        m_gameData->activeSetup = m_setup;
    }
    void TearDown() override
    {
        // The level goes before the base teardown, while the racer it points at still exists.
        m_level.reset();
        RaceHud::TearDown();
    }

    RacerObject m_player; // outlives the level's reference
    std::unique_ptr<CPLevel> m_level;
};

} // namespace

TEST_F(RaceHudInARace, UpdateTimeShowsTheLevelsTimeThePlayersEngineAndTheKills)
{
    // A nil screen is ignored without an error.
    ASSERT_EQ(Run("UpdateTime(nil)"), "");
    m_level->timeLeft = 125.7f;
    m_player.m_engineTemperature = 0.55f;
    m_gameData->kills = 12;
    // The time comes from the level, the temperature from the player's engine and the kills from
    // the game data; 0.55 lights 7 segments as in the direct call.
    ASSERT_EQ(Run("n = select('#', UpdateTime(screen))"), "");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Text("time"), "02:05");
    EXPECT_EQ(Lit("overheat%d", 12), 7);
    EXPECT_EQ(Text("kills"), "00012");

    // Without a player racer the time is still drawn from the level.
    m_level->playerRacer = nullptr;
    m_level->timeLeft = 0.4f;
    ASSERT_EQ(Run("UpdateTime(screen)"), "");
    EXPECT_EQ(Text("time"), "00:00");
    EXPECT_EQ(Lit("overheat%d", 12), 0) << "no racer, a cold engine";

    m_level.reset();
    // The marker text shows that an update without a level writes nothing.
    m_hud->SetTextByName("time", "--");
    ASSERT_EQ(Run("UpdateTime(screen)"), "");
    EXPECT_EQ(Text("time"), "--") << "no level, nothing";
}

TEST_F(RaceHudInARace, UpdateGameInterfaceReadsThePlayersRacer)
{
    struct Case {
        int32_t slot;
        float left;
        int lit;
    };
    // The script reads the player's weapon slot and ammunition, so a slot of -1 empties the bar.
    for (const Case& c : {Case{1, 1.0f, 17}, Case{1, 0.5f, 9}, Case{-1, 1.0f, 0}}) {
        m_player.m_weaponSlot = c.slot;
        m_player.m_ammunition[1] = c.left;
        ASSERT_EQ(Run("UpdateGameInterface(screen)"), "");
        EXPECT_EQ(Lit("bullet%d", 17), c.lit) << c.slot << " " << c.left;
    }

    // The racer's mine record, display factor, fire kind and health reach the HUD as in the direct
    // calls; SmallRocket selects the "rocket" cursor.
    m_player.m_weaponSlot = 1;
    m_player.m_health = 87.9f;
    m_player.m_fireKind = FireKind::SmallRocket;
    m_player.m_minesAvailable = true;
    m_player.m_mineRecord.name = "timer";
    m_player.m_mineRecord.count = 3;
    m_player.m_mineDisplayFactor = 1.0f;
    ASSERT_EQ(Run("UpdateGameInterface(screen)"), "");
    EXPECT_EQ(Text("life"), "087");
    EXPECT_EQ(Text("mines"), "03");
    EXPECT_TRUE(Shown("timer"));
    EXPECT_EQ(Position("timer"), Position("no_mina"));
    EXPECT_EQ(m_hud->GetCursorName(), "rocket");
    EXPECT_TRUE(Shown("gauss"));
    EXPECT_TRUE(Shown("lgun_off"));
    EXPECT_TRUE(Shown("plasma_off"));

    // Without a racer or a level there is no race to show.
    m_player.m_health = 5;
    // Health 5 would show as "005" if either call drew the racer, so the "087" that stays proves
    // neither did.
    m_level->playerRacer = nullptr;
    ASSERT_EQ(Run("UpdateGameInterface(screen)"), "");
    m_level.reset();
    ASSERT_EQ(Run("n = select('#', UpdateGameInterface(screen)); UpdateGameInterface(nil)"), "");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Text("life"), "087");
}

TEST_F(RaceHudInARace, FieldsOfViewAreTheLevels)
{
    // The fields of view come from the level, and each call returns no value once the level is
    // gone.
    m_level->fov1 = 65;
    m_level->fov2 = 40.5f;
    ASSERT_EQ(Run("a = GetFov1(); b = GetFov2()"), "");
    EXPECT_EQ(Global("a") + " " + Global("b"), "65 40.5");
    m_level.reset();
    ASSERT_EQ(Run("n = select('#', GetFov1()) + select('#', GetFov2())"), "");
    EXPECT_EQ(Global("n"), "0");
}
