/*
 * Checks the Lua functions that read the game's catalogue of parts. The fixture writes a catalogue
 * of three weapons, one super weapon and one engine, loads it, and gives display texts to two of
 * the names. Results runs a Lua expression and joins every value it returns. Names calls a list
 * function and joins its count with the entries of its table. A second fixture loads no catalogue
 * at all.
 */
#include "Game/CatalogueFile.h"
#include "GameTestSupport.h"

class CatalogueScripts : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The last field differs on each weapon line (1, 3 and 18), so the mission and easy-mode
        // changes in the names test list different sets of weapons.
        Write("Data/catalogue.txt", "weapons\n"
                                    "gun,100,1,2.5,3,4.5,5.5,6,7.5,8.5,gun_desc,9,10,11,1\n"
                                    "rocket,200,1,2,3,4,5,6,7,8,rocket_desc,9,10,11,3\n"
                                    "laser,300,1,2,3,4,5,6,7,8,laser_desc,9,10,11,18\n"
                                    "superweapons\n"
                                    "bomb,30,bomb_desc,1,2,3,1\n"
                                    "engines\n"
                                    "v8,300,1,2,3,4,5,v8_desc,6,7,8,1\n");
        LoadCatalogue(Data());
        // The display text comes back as the first result of an info call, so bomb, which has no
        // text, starts its results with an empty value.
        Data().texts["gun"] = "Gun";
        Data().texts["v8"] = "V8";
    }
    /// The results of a call, joined by "|".
    std::string Results(const std::string& call)
    {
        // The stack top is saved so that only the values this call pushes are joined and then
        // popped.
        const int top = lua_gettop(L);
        EXPECT_EQ(luaL_dostring(L, ("return " + call).c_str()), 0);
        std::string joined;
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            // lua_tostring gives no text for booleans, tables or nil, so booleans are spelled out
            // and any other value without text shows as "?".
            const char* text = lua_isboolean(L, i) ? (lua_toboolean(L, i) ? "true" : "false") : lua_tostring(L, i);
            joined += (i > top + 1 ? "|" : "") + std::string(text ? text : "?");
        }
        // Without this reset, every call would leave its results on the stack.
        lua_settop(L, top);
        return joined;
    }
    std::string Names(const std::string& function)
    {
        // The chunk builds the global s as the count followed by the table's first n entries, for
        // example "2,gun,rocket".
        EXPECT_EQ(Run("n, t = " + function + "(); s = tostring(n); for i = 1, n do s = s .. ',' .. t[i] end"), "");
        return Global("s");
    }
};

TEST_F(CatalogueScripts, InfoReturnsTheRecordInOrder)
{
    // Of gun's 15 fields, the results hold the display text in place of the name, then the price
    // and the eight numbers. An empty value stands where gun_desc is, then comes 9; the last three
    // fields are not returned.
    EXPECT_EQ(Results("GetWeaponInfo('gun')"), "Gun|100|1|2.5|3|4.5|5.5|6|7.5|8.5||9");
    EXPECT_EQ(Results("GetEngineInfo('v8')"), "V8|300|1|2|3|4|5||6");
    EXPECT_EQ(Results("GetSuperWeaponInfo('bomb')"), "|30||1");
}

TEST_F(CatalogueScripts, UnknownNamesGiveEmptyResultsAndChangeNothing)
{
    // An unknown name or a table argument gives a result of the same shape, filled with zeros and
    // empty values. No mines or armour are loaded, so 'gun' is unknown to GetMineInfo, and a
    // missing argument behaves like an unknown name.
    EXPECT_EQ(Results("GetWeaponInfo('nothing')"), "|0|0|0|0|0|0|0|0|0||0");
    EXPECT_EQ(Results("GetWeaponInfo({})"), "|0|0|0|0|0|0|0|0|0||0");
    EXPECT_EQ(Results("GetMineInfo('gun')"), "|0|0|0|0|0|0|0|0||0");
    EXPECT_EQ(Results("GetArmorInfo()"), "|0|0||0");
    // A lookup of an unknown name must not add an entry to the weapons map.
    EXPECT_EQ(Data().weapons.size(), 3u);
    EXPECT_EQ(Data().weapons.count("nothing"), 0u);
}

TEST_F(CatalogueScripts, NamesFollowTheOfferFilterAndTheFittedParts)
{
    Data().currentMission = 2;
    EXPECT_EQ(Names("GetWeaponNames"), "1,gun");
    Data().easyMode = true;
    EXPECT_EQ(Names("GetWeaponNames"), "2,gun,rocket");
    Data().currentMission = 20;
    EXPECT_EQ(Names("GetWeaponNames"), "2,gun,rocket");
    Data().easyMode = false;
    EXPECT_EQ(Names("GetWeaponNames"), "3,gun,rocket,laser");
    // A weapon already fitted in any slot drops out of the list.
    Data().editedSetup.weapons[2] = "rocket";
    EXPECT_EQ(Names("GetWeaponNames"), "2,gun,laser");
    // The only engine is fitted, so the list is empty.
    Data().editedSetup.engine = "v8";
    EXPECT_EQ(Names("GetEngineNames"), "0");
}

TEST_F(CatalogueScripts, FittedSuperWeaponIsListedUntilThreeAreCarried)
{
    Data().editedSetup.superWeapon = "bomb";
    Data().editedSetup.superWeaponCount = 2;
    EXPECT_EQ(Names("GetSuperWeaponNames"), "1,bomb");
    // At three carried, the fitted super weapon is no longer offered.
    Data().editedSetup.superWeaponCount = 3;
    EXPECT_EQ(Names("GetSuperWeaponNames"), "0");
}

TEST_F(CatalogueScripts, ValidNames)
{
    // Names are matched case-sensitively, across every section of the catalogue.
    EXPECT_EQ(Results("IsValidGameDataName('bomb')"), "true");
    EXPECT_EQ(Results("IsValidGameDataName('v8')"), "true");
    EXPECT_EQ(Results("IsValidGameDataName('Bomb')"), "false");
}

using EmptyCatalogue = GameTest;

// With no catalogue loaded, each list returns zero and a table with no entries.
TEST_F(EmptyCatalogue, EveryListIsEmptyAndNoNameIsValid)
{
    for (const char* f : {"GetWeaponNames", "GetMineNames", "GetSuperWeaponNames", "GetBumperNames",
                          "GetEquipmentNames", "GetArmorNames", "GetEngineNames"}) {
        ASSERT_EQ(Run(std::string("n, t = ") + f + "(); ok = n == 0 and next(t) == nil"), "");
        EXPECT_EQ(Global("ok"), "true") << f;
    }
    ASSERT_EQ(Run("v = IsValidGameDataName('gun')"), "");
    EXPECT_EQ(Global("v"), "false");
}
