/*
 * Checks the catalogue loader, which reads Data/catalogue.txt line by line. A bare word opens a
 * section, and each comma-separated line after it becomes a record of that section in Data(). A
 * record whose name was already read replaces the earlier one in place, and short lines or lines
 * outside a section are logged and skipped. The last test loads the shipped sample catalogue and
 * checks its engine heat and cool rates.
 */
#include "Game/CatalogueFile.h"

#include "GameTestSupport.h"

#include <fstream>
#include <iterator>

using CatalogueFile = GameTest;

namespace {
const char* kCatalogue = "// parts of the shop\n"
                         "weapons\n"
                         "gun,100,1,2.5,3,4.5,5.5,6,7.5,8.5,gun_desc,9,10,11,1\n"
                         "rocket,200,1,2,3,4,5,6,7,8,\"rocket, big\",9,10,11,3\n"
                         "broken,1,2\n"
                         "mines\n"
                         "spike,50,1,2,3,4,5,6,7,spike_desc,8,9,10,1\n"
                         "superweapons\n"
                         "bomb,30,bomb_desc,1,2,3,1\n"
                         "bumpers\n"
                         "ram,40,1.5,ram_desc,1,2,3,1\n"
                         "equipment\n"
                         "radar,20,0.5,radar_desc,1,2,3,1\n"
                         "armour\n"
                         "plate,60,2.5,plate_desc,1,2,3,2\n"
                         "engines\n"
                         "v8,300,1,2,3,4,5,v8_desc,6,7,8,1\n"
                         "weapons\n"
                         "gun,150,1,2.5,3,4.5,5.5,6,7.5,8.5,gun_desc,9,10,11,1\n"
                         "presets\n"
                         "gun,none,,radar,,ram,v8,plate,bomb,2,spike\n"
                         "laser,,,,,,,,,0,none\n"
                         "enemytypes\n"
                         "walker,1.5,2.5,a,b,c\n";
}

TEST_F(CatalogueFile, ReadsEverySectionInFileOrder)
{
    Write("Data/catalogue.txt", kCatalogue);
    LogCapture log;
    LoadCatalogue(Data());
    ASSERT_EQ(Data().weaponList.size(), 2u);
    EXPECT_EQ(Data().weaponList[0].name, "gun");
    // The second gun replaces the first at index 0, so the list holds only gun and rocket.
    EXPECT_EQ(Data().weaponList[0].price, 150); // replaced in place
    EXPECT_EQ(Data().weapons["gun"].price, 150);
    EXPECT_EQ(Data().weapons["gun"].scriptValue9, 8.5f);
    EXPECT_EQ(Data().weapons["rocket"].descriptionKey, "rocket, big");
    EXPECT_EQ(Data().weapons["rocket"].firstMission, 3);
    EXPECT_EQ(Data().mines.Find("spike")->scriptValue8, 7.0f);
    EXPECT_EQ(Data().superWeapons.Find("bomb")->price, 30);
    EXPECT_EQ(Data().bumpers.Find("ram")->scriptValue2, 1.5f);
    EXPECT_EQ(Data().equipment.list.size(), 1u);
    EXPECT_EQ(Data().armour.Find("plate")->firstMission, 2);
    EXPECT_EQ(Data().engines.Find("v8")->coolRate, 5.0f);
    EXPECT_EQ(Data().engines.Find("v8")->scriptValue7, 6);
    ASSERT_EQ(Data().setupPresets.size(), 2u);
    const CarSetup& p = Data().setupPresets[0];
    EXPECT_EQ(p.weapons[0], "gun");
    // "none" in a preset reads as an empty slot.
    EXPECT_EQ(p.weapons[1], "");
    EXPECT_EQ(p.equipment[0], "radar");
    EXPECT_EQ(p.engine, "v8");
    EXPECT_EQ(p.superWeaponCount, 2);
    EXPECT_EQ(p.mine, "spike");
    EXPECT_EQ(Data().enemyTypes["walker"].text3, "c");
    EXPECT_TRUE(log.Contains("catalogue.txt line 5 is skipped")) << log.Text(); // the short weapon line
    // The laser preset is still one of the two presets; its unknown part is only logged.
    EXPECT_TRUE(log.Contains("\"laser\"")) << log.Text(); // a preset with an unknown part is kept, said
}

TEST_F(CatalogueFile, LinesOutsideASectionAreSkipped)
{
    Write("Data/catalogue.txt", "gun,100,1,2.5,3,4.5,5.5,6,7.5,8.5,gun_desc,9,10,11,1\nnosuch\n"
                                "ram,40,1.5,ram_desc,1,2,3,1\n");
    LogCapture log;
    LoadCatalogue(Data());
    // "nosuch" is not a section name, so the ram line after it is still outside any section and
    // the bumpers stay empty.
    EXPECT_TRUE(Data().weaponList.empty());
    EXPECT_TRUE(Data().bumpers.list.empty());
    EXPECT_TRUE(log.Contains("outside any section"));
    EXPECT_TRUE(log.Contains("nosuch"));
}

TEST_F(CatalogueFile, MissingFileAddsNothing)
{
    // No catalogue is written, so the loader finds no file and leaves every list empty without
    // failing.
    LoadCatalogue(Data());
    EXPECT_TRUE(Data().weaponList.empty());
    EXPECT_TRUE(Data().setupPresets.empty());
}

TEST_F(CatalogueFile, TheSamplesEnginesWarmOverARaceAndCoolFasterThanTheyWarm)
{
    std::ifstream file(std::string(VX_SOURCE_DIR) + "/sample/Data/catalogue.txt", std::ios::binary);
    Write("Data/catalogue.txt", std::string(std::istreambuf_iterator<char>(file), {}));
    LoadCatalogue(Data());
    ASSERT_FALSE(Data().engines.list.empty());
    // The heat gauge fills over a good part of a race at full throttle (the race gives three minutes), empties
    // again in a few seconds to half a minute off the throttle, and a dearer engine runs no hotter.
    float previousHeat = 1e9f;
    // previousHeat starts at 1e9 so the first engine passes the order check; after that, each heat
    // rate must be no higher than the one before it in list order.
    for (const EngineRecord& engine : Data().engines.list) {
        SCOPED_TRACE(engine.name);
        ASSERT_GT(engine.heatRate, 0.0f);
        ASSERT_GT(engine.coolRate, 0.0f);
        // Rates are fractions of the gauge per second, so a heat rate of 0.01 fills the gauge in
        // 100 s, inside the 40 to 180 s window.
        const float secondsToFull = 1.0f / engine.heatRate, secondsToCool = 1.0f / engine.coolRate;
        EXPECT_GE(secondsToFull, 40.0f);
        EXPECT_LE(secondsToFull, 180.0f);
        EXPECT_GE(secondsToCool, 5.0f);
        EXPECT_LT(secondsToCool, secondsToFull);
        EXPECT_LE(engine.heatRate, previousHeat);
        previousHeat = engine.heatRate;
    }
}
