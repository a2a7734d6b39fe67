/*
 * Checks AutoSetting, which sells the edited setup's weapons and buys the dearest preset the money
 * then covers, along with the script functions for car setups and money. The fixture adds weapons
 * priced 40, 100, 120 and 200 and three presets holding w40, w120 and w200 in the first slot. It
 * also puts w100 in the second slot of the edited setup.
 */
#include "Game/Shop.h"

#include "GameTestSupport.h"
#include "Core/TaskKernel.h"
#include "Script/ScriptManager.h"

class Shop : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        for (auto [name, price] : {std::pair{"w40", 40}, {"w100", 100}, {"w120", 120}, {"w200", 200}}) {
            WeaponRecord w;
            w.name = name;
            w.price = price;
            Data().AddWeapon(w);
        }
        for (const char* name : {"w40", "w120", "w200"}) {
            CarSetup preset;
            preset.weapons[0] = name;
            preset.mine = "";
            Data().setupPresets.push_back(preset);
        }
        Data().editedSetup.weapons[1] = "w100";
    }
};

TEST_F(Shop, AutoSettingBuysTheDearestAffordablePreset)
{
    // A running "gamemenu" script receives the announcement.
    Write("Data/Scripts/list.dat", "gamemenu t_system\n");
    Write("Data/Scripts/gamemenu.lua", "");
    auto kernel = std::make_unique<TaskKernel>();
    auto scripts = std::make_unique<ScriptManager>();
    ASSERT_TRUE(scripts->LoadList());
    CPLuaScript* menu = scripts->GetScript("gamemenu").Get();
    ASSERT_TRUE(kernel->AddTask(menu));

    Data().money = 50;
    // Worked through: 50 money plus 100 back for w100 makes 150. w200 at 200 is too dear, so w120
    // at 120 is the dearest that fits, which leaves 30 and clears the second slot.
    EXPECT_TRUE(AutoSetting(Data()));
    EXPECT_EQ(Data().editedSetup.weapons[0], "w120");
    EXPECT_EQ(Data().editedSetup.weapons[1], "");
    EXPECT_EQ(Data().money, 30.0f);
    ASSERT_EQ(menu->QueuedCommands(), 1u);
    ASSERT_TRUE(menu->NextCommand());
    EXPECT_EQ(menu->GetCurrentCommand()->name, "change_money");
    // The announcement gives the new money with two decimals.
    EXPECT_EQ(menu->GetCurrentCommand()->params, std::vector<std::string>{"30.00"});

    // The script object is deleted only after the manager that handed it out and the kernel it was
    // added to are gone.
    scripts.reset();
    kernel.reset();
    delete menu;
}

TEST_F(Shop, NothingAffordableChangesNothing)
{
    // Without the w40 preset only w120 and w200 remain, and 10 plus 100 back covers neither, so
    // nothing is sold either.
    Data().setupPresets.erase(Data().setupPresets.begin());
    Data().money = 10;
    EXPECT_FALSE(AutoSetting(Data()));
    EXPECT_EQ(Data().money, 10.0f);
    EXPECT_EQ(Data().editedSetup.weapons[1], "w100");
}

TEST_F(Shop, MissionNumbersAtTheEdges)
{
    Data().money = 1000;
    // Missions 0 and the least int are refused even with 1000 money, while the greatest int buys,
    // and 1100 covers w200.
    Data().currentMission = 0;
    EXPECT_FALSE(AutoSetting(Data()));
    Data().currentMission = -2147483647 - 1;
    EXPECT_FALSE(AutoSetting(Data()));
    Data().currentMission = 2147483647;
    EXPECT_TRUE(AutoSetting(Data()));
    EXPECT_EQ(Data().editedSetup.weapons[0], "w200");
}

TEST_F(Shop, CarInfoRoundTrip)
{
    ASSERT_EQ(Run("SetCarInfo('a', 'b', 'c', 'e1', 'e2', 'bu', 'en', 'ar', 'su', 2.9, 'mi');"
                  "s = table.concat({GetCarInfo()}, ',')"),
              "");
    // 2.9 comes back as 2, and SetCarInfo fills only the edited setup until CommitCarSettings
    // carries it to the active one.
    EXPECT_EQ(Global("s"), "a,b,c,e1,e2,bu,en,ar,su,2,mi");
    EXPECT_EQ(Data().activeSetup.weapons[0], "");
    ASSERT_EQ(Run("CommitCarSettings()"), "");
    EXPECT_EQ(Data().activeSetup.superWeaponCount, 2);
    EXPECT_EQ(Data().activeSetup.mine, "mi");
    // A nil second argument leaves even the first weapon at a, and raises no script error.
    ASSERT_EQ(Run("SetCarInfo('x', nil, 'c', 'e1', 'e2', 'bu', 'en', 'ar', 'su', 2, 'mi')"), "");
    EXPECT_EQ(Data().editedSetup.weapons[0], "a");
}

TEST_F(Shop, MoneyRefusesNonFiniteAmounts)
{
    ASSERT_EQ(Run("SetMoney(12.5)"), "");
    EXPECT_EQ(Data().money, 12.5f);
    LogCapture log;
    // Infinity, NaN and -1e300, which is beyond float's range, are refused and logged, so the
    // money stays 12.5.
    ASSERT_EQ(Run("SetMoney(1/0); SetMoney(0/0); SetMoney(-1e300); m = GetMoney()"), "");
    EXPECT_EQ(Global("m"), "12.5");
    EXPECT_TRUE(log.Contains("SetMoney"));
}
