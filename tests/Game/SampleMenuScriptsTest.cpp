// The sample's menu scripts as they stand, on the sample's catalogue, texts and key bindings with the game's own
// functions: screens are stood in for by tables of their texts, and each command the engine would queue is handed
// to the script and the script resumed for one pass. What a player meets in the garage, on the profile screen, in
// the records and in the options.

#include "Core/GameData.h"
#include "Game/CatalogueFile.h"
#include "Game/GameDataFiles.h"
#include "Game/SaveFiles.h"
#include "Input/Input.h"

#include "GameTestSupport.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string SampleFile(const std::string& relative)
{
    std::ifstream file(std::string(VX_SOURCE_DIR) + "/sample/" + relative, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Stands in for the engine around one menu script: `T[screen][item]` is an item's text ("@key" when set from the
// game's texts), `box` the profile name's edit box, `active` the screen shown. Send(command, ...) queues a command
// and runs the script one pass.
const char* kHarness = R"(
    T, box, active = {}, "", nil
    local queue, currentCommand = {}, nil
    globalObject = nil
    function CreateInterface(name) T[name] = T[name] or {} return name end
    function ActivateInterface(screen) active = screen end
    function DeactivateInterface(screen) end
    function DeselectCurrentButton(screen) end
    function UpdateInterface(screen) end
    local function Item(screen, item, value) T[screen] = T[screen] or {} T[screen][item] = value end
    function SetText(screen, item, text) Item(screen, item, text) end
    function SetTextString(screen, item, key) Item(screen, item, "@" .. key) end
    function SetWindowVisible(screen, item, visible) Item(screen, item .. "_visible", visible) end
    function SetEditBoxText(screen, item, text) box = text end
    function GetEditBoxText(screen, item) return box end
    function StringToPointer(text) return text end
    function SendCommandByName() end
    function PlaySpecialSound() end
    Update = coroutine.yield
    function SetNextCommand() currentCommand = table.remove(queue, 1) return currentCommand ~= nil end
    function GetCurrentCommand() return currentCommand[1] end
    function GetCurrentParams() return unpack(currentCommand, 2) end
    function Start(source, name)
        script = coroutine.create(assert(loadstring(source, name)))
    end
    function Send(...)
        table.insert(queue, { ... })
        local ok, message = coroutine.resume(script)
        assert(ok, message)
    end
)";

class SampleMenuScripts : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        for (const char* file : {"Data/catalogue.txt", "Data/strings.txt", "Data/player.dat"})
            Write(file, SampleFile(file));
        LoadCatalogue(Data());
        LoadStrings(Data());
        ASSERT_EQ(Run(kHarness), "");
    }

    /// Runs a sample script ("gamemenu.lua") under the harness, its first screen given as `firstScreen`.
    void StartScript(const std::string& file, const std::string& firstScreen)
    {
        lua_pushstring(L, SampleFile("Data/Scripts/" + file).c_str());
        lua_setglobal(L, "source");
        ASSERT_EQ(Run("Start(source, '" + file + "'); Send('add_object', '" + firstScreen + "')"), "");
    }

    /// A text of a screen as the harness holds it ("nil" when never set).
    std::string Text(const std::string& screen, const std::string& item)
    {
        EXPECT_EQ(Run("v = T['" + screen + "'] and T['" + screen + "']['" + item + "']"), "");
        return Global("v");
    }

    /// The main menu's Start, then a profile of that name typed and OK pressed.
    void NewProfile(const std::string& name)
    {
        ASSERT_EQ(Run("Send('button', 'start'); Send('button', 'new'); box = '" + name + "'; Send('button', 'ok')"),
                  "");
    }

    /// Reads the bindings into the input task and runs the options script on them, the settings it shows stubbed.
    void StartOptions(CNInput& input, const std::string& bindings)
    {
        Write("Actions.cfg", bindings);
        GetPathResolver().ClearCache();
        ASSERT_EQ(input.ReadActionFile("Actions.cfg"), S_OK);
        ASSERT_EQ(Run("function GetSoundVolume() return 0.5 end; GetMusicVolume = GetSoundVolume\n"
                      "GetBrightness = GetSoundVolume; function GetMouse() return 0 end\n"
                      "function GetMusicName() return '' end; function GetCurrentResolution() return 1024 end"),
                  "");
        StartScript("options.lua", "options");
    }

    std::string Fitted(int field)
    {
        EXPECT_EQ(Run("v = select(" + std::to_string(field) + ", GetCarInfo())"), "");
        return Global("v");
    }
};

// Parts the sample's shop offers in a mission, by name.
std::set<std::string> OfferedWeapons(const CPGameData& data)
{
    std::set<std::string> names;
    for (const WeaponRecord& w : data.weaponList)
        if (data.IsOffered(w.firstMission))
            names.insert(w.name);
    return names;
}

// The buttons a layout declares, by name (the line after each "button" line begins with it).
std::vector<std::string> ButtonsOf(const std::string& layout)
{
    std::vector<std::string> buttons;
    std::istringstream lines(layout);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("button", 0) == 0 && std::getline(lines, line))
            buttons.push_back(line.substr(0, line.find(' ')));
    return buttons;
}

} // namespace

TEST_F(SampleMenuScripts, EveryCataloguePartHasItsNameAndDescriptionInTheTexts)
{
    std::vector<std::pair<std::string, std::string>> parts; // name, description key
    for (const WeaponRecord& r : Data().weaponList)
        parts.emplace_back(r.name, r.descriptionKey);
    const auto add = [&parts](const auto& catalogue) {
        for (const auto& r : catalogue.list)
            parts.emplace_back(r.name, r.descriptionKey);
    };
    add(Data().mines);
    add(Data().superWeapons);
    add(Data().bumpers);
    add(Data().equipment);
    add(Data().armour);
    add(Data().engines);
    ASSERT_GE(parts.size(), 17u) << "the sample's catalogue was not read";
    for (const auto& [name, description] : parts) {
        EXPECT_NE(Data().Text(name), "") << name << " has no name in strings.txt";
        EXPECT_NE(Data().Text(description), "") << name << "'s description " << description << " is missing";
    }
}

// Auto buys from the presets of the missions reached; none of them may hold a part the shop does not offer yet.
TEST_F(SampleMenuScripts, AutoBuysNoPartTheShopDoesNotOfferYet)
{
    // The mission a part is first offered in; 0 for no part, -1 for a name the catalogue does not hold.
    const auto firstMission = [](const auto* record, const std::string& name) {
        return name.empty() ? 0 : record ? record->firstMission : -1;
    };
    const auto weapon = [this](const std::string& name) {
        const auto found = Data().weapons.find(name);
        return found == Data().weapons.end() ? nullptr : &found->second;
    };
    ASSERT_GE(Data().setupPresets.size(), 4u);
    for (int mission = 1; mission <= static_cast<int>(Data().setupPresets.size()) / 3 + 1; ++mission) {
        Data().currentMission = mission;
        for (size_t i = 0; i < Data().setupPresets.size() && static_cast<int>(i) <= mission * 3 - 1; ++i) {
            const CarSetup& p = Data().setupPresets[i];
            const std::pair<std::string, int32_t> parts[] = {
                {p.weapons[0], firstMission(weapon(p.weapons[0]), p.weapons[0])},
                {p.weapons[1], firstMission(weapon(p.weapons[1]), p.weapons[1])},
                {p.weapons[2], firstMission(weapon(p.weapons[2]), p.weapons[2])},
                {p.equipment[0], firstMission(Data().equipment.Find(p.equipment[0]), p.equipment[0])},
                {p.equipment[1], firstMission(Data().equipment.Find(p.equipment[1]), p.equipment[1])},
                {p.bumper, firstMission(Data().bumpers.Find(p.bumper), p.bumper)},
                {p.engine, firstMission(Data().engines.Find(p.engine), p.engine)},
                {p.armour, firstMission(Data().armour.Find(p.armour), p.armour)},
                {p.superWeapon, firstMission(Data().superWeapons.Find(p.superWeapon), p.superWeapon)},
                {p.mine, firstMission(Data().mines.Find(p.mine), p.mine)},
            };
            for (const auto& [name, first] : parts) {
                EXPECT_GE(first, 0) << "preset " << i << ": " << name << " is not in the catalogue";
                EXPECT_TRUE(Data().IsOffered(first)) << "preset " << i << "'s " << name << " in mission " << mission;
            }
        }
    }
}

// Whatever Auto fits, the garage can swap and sell back: every place a preset fills is one that a garage button
// changes. The places are found by pressing each of the garage's part buttons once on the starting car, with every
// part on offer and money for any.
TEST_F(SampleMenuScripts, AutoFitsOnlyPlacesTheGaragesButtonsSell)
{
    StartScript("gamemenu.lua", "menu");
    NewProfile("ACE");
    Data().easyMode = true;
    std::set<int> served; // places of the setup as GetCarInfo lists them; the super weapon's count goes with it
    for (const std::string& button : ButtonsOf(SampleFile("Data/Interface/shop1024.int"))) {
        if (button == "auto" || button == "race" || button == "back")
            continue;
        ASSERT_EQ(Run("SetMoney(100000); before = { GetCarInfo() }; Send('button', '" + button + "')\n"
                      "changed = {}; for i, v in ipairs({ GetCarInfo() }) do\n"
                      "    if v ~= before[i] then table.insert(changed, i == 10 and 9 or i) end end\n"
                      "v = table.concat(changed, ',')"),
                  "");
        std::istringstream places(Global("v"));
        for (std::string place; std::getline(places, place, ',');)
            served.insert(std::stoi(place));
    }
    ASSERT_FALSE(served.empty());
    for (size_t i = 0; i < Data().setupPresets.size(); ++i) {
        const CarSetup& p = Data().setupPresets[i];
        const std::string* places[] = {&p.weapons[0], &p.weapons[1], &p.weapons[2], &p.equipment[0], &p.equipment[1],
                                       &p.bumper,     &p.engine,     &p.armour,     &p.superWeapon};
        for (int place = 1; place <= 9; ++place) {
            if (!places[place - 1]->empty()) {
                EXPECT_TRUE(served.count(place)) << "preset " << i << " fits " << *places[place - 1] << " in place "
                                                 << place << ", which no garage button changes";
            }
        }
        if (!p.mine.empty()) {
            EXPECT_TRUE(served.count(11)) << "preset " << i << " fits the mine " << p.mine;
        }
    }
}

// Weapon goes round every weapon on offer, each bought in turn and the one sold bought back; after a round the
// car and the money are as they were, and the garage says that no other weapon is on offer yet.
TEST_F(SampleMenuScripts, WeaponStepsThroughEveryWeaponOnOfferAndBuysBackOneSold)
{
    StartScript("gamemenu.lua", "menu");
    NewProfile("ACE");
    ASSERT_EQ(Run("v = active"), "");
    ASSERT_EQ(Global("v"), "shop");
    const std::set<std::string> offered = OfferedWeapons(Data());
    ASSERT_EQ(offered.size(), 3u);
    const std::string first = Fitted(1);
    const float money = Data().money;
    std::vector<std::string> fitted;
    for (size_t press = 0; press < 2 * offered.size(); ++press) {
        ASSERT_EQ(Run("Send('button', 'weapon')"), "");
        fitted.push_back(Fitted(1));
        EXPECT_EQ(Text("shop", "weapon_name"), Data().Text(fitted.back())) << fitted.back();
        EXPECT_NE(Text("shop", "weapon_name"), "") << fitted.back();
        // Each round ends on the weapon the car came with, and the garage says there is no other.
        const bool roundEnds = (press + 1) % offered.size() == 0;
        EXPECT_EQ(Text("shop", "shop_message"), roundEnds ? "@shop_last" : "") << press;
    }
    EXPECT_EQ(std::set<std::string>(fitted.begin(), fitted.begin() + 3), offered);
    EXPECT_EQ(std::vector<std::string>(fitted.begin(), fitted.begin() + 3),
              std::vector<std::string>(fitted.begin() + 3, fitted.end()));
    EXPECT_EQ(fitted[2], first) << "the weapon sold is bought back";
    EXPECT_FLOAT_EQ(Data().money, money);

    // A weapon the money cannot pay for is named with its price, and the next press offers the next one.
    ASSERT_EQ(Run("SetMoney(0); Send('button', 'weapon')"), "");
    EXPECT_EQ(Text("shop", "shop_message"), "@no_money");
    const std::string tooDear = Text("shop", "weapon_info");
    ASSERT_EQ(Run("Send('button', 'weapon')"), "");
    EXPECT_EQ(Text("shop", "shop_message"), "@no_money");
    EXPECT_NE(Text("shop", "weapon_info"), tooDear) << "the same weapon offered twice running";
    EXPECT_EQ(Fitted(1), first);
    EXPECT_FLOAT_EQ(Data().money, 0.0f);
}

// Weapon 2 fits a second gun beside the first: it goes round the other weapons on offer and "none", each gun sold
// back for the next (none sells the last one back); a round ends on the car's own empty place with the money as
// it was, and the first gun stays. Auto, with money enough, fits a second gun too, for the change-weapon key.
TEST_F(SampleMenuScripts, Weapon2FitsASecondGunAndSellsTheOldOneBack)
{
    StartScript("gamemenu.lua", "menu");
    NewProfile("ACE");
    const std::string first = Fitted(1);
    ASSERT_EQ(Fitted(2), "");
    std::set<std::string> others = OfferedWeapons(Data());
    others.erase(first);
    const size_t round = others.size() + 1; // and none
    const float money = Data().money;
    std::vector<std::string> fitted;
    for (size_t press = 0; press < 2 * round; ++press) {
        ASSERT_EQ(Run("Send('button', 'weapon2')"), "");
        const std::string gun = Fitted(2);
        fitted.push_back(gun);
        EXPECT_EQ(Fitted(1), first);
        const float price = gun.empty() ? 0.0f : static_cast<float>(Data().weapons.at(gun).price);
        EXPECT_FLOAT_EQ(Data().money, money - price) << gun << ": the gun before it was not sold back";
        EXPECT_EQ(Text("shop", "weapon2_name"), gun.empty() ? "-" : Data().Text(gun));
        const bool roundEnds = (press + 1) % round == 0;
        EXPECT_EQ(gun.empty(), roundEnds) << press;
        EXPECT_EQ(Text("shop", "shop_message"), roundEnds ? "@shop_last" : "") << press;
    }
    EXPECT_EQ(std::set<std::string>(fitted.begin(), fitted.begin() + static_cast<long>(others.size())), others);
    EXPECT_EQ(std::vector<std::string>(fitted.begin(), fitted.begin() + static_cast<long>(round)),
              std::vector<std::string>(fitted.begin() + static_cast<long>(round), fitted.end()));

    ASSERT_EQ(Run("Send('button', 'auto')"), "");
    EXPECT_NE(Fitted(1), "");
    EXPECT_NE(Fitted(2), "") << "no set on offer carries a second gun";
}

// A mine is bought in the garage like the other parts; with no other kind on offer the garage says so.
TEST_F(SampleMenuScripts, TheGarageSellsAMine)
{
    StartScript("gamemenu.lua", "menu");
    NewProfile("ACE");
    ASSERT_EQ(Fitted(11), "");
    ASSERT_EQ(Run("Send('button', 'mine')"), "");
    EXPECT_EQ(Fitted(11), "contact");
    EXPECT_FLOAT_EQ(Data().money, 1000.0f - Data().mines.Find("contact")->price);
    EXPECT_EQ(Text("shop", "mine_name"), "Contact mine");
    EXPECT_EQ(Text("shop", "setup10"), "Contact mine  (60)");
    ASSERT_EQ(Run("Send('button', 'mine')"), "");
    EXPECT_EQ(Fitted(11), "contact");
    EXPECT_EQ(Text("shop", "shop_message"), "@shop_last");
}

// Auto says whether it bought; the garage's message goes when the garage is opened again.
TEST_F(SampleMenuScripts, TheGaragesMessageIsClearedWhenItOpens)
{
    StartScript("gamemenu.lua", "menu");
    NewProfile("ACE");
    ASSERT_EQ(Run("Send('button', 'auto')"), "");
    EXPECT_EQ(Text("shop", "shop_message"), "@shop_auto_bought");
    ASSERT_EQ(Run("Send('button', 'auto')"), "");
    EXPECT_EQ(Text("shop", "shop_message"), "@shop_auto_none") << "the same set again is nothing bought";
    ASSERT_EQ(Run("Send('button', 'back')"), "");
    NewProfile("BEE");
    EXPECT_EQ(Text("shop", "shop_message"), "");
}

// "New" with the name of a saved profile asks first: OK again continues that profile (its points, the money a
// continued profile gets), and nothing of its save is overwritten.
TEST_F(SampleMenuScripts, NewWithASavedProfilesNameAsksToContinueIt)
{
    StartScript("gamemenu.lua", "menu");
    NewProfile("ACE");
    ASSERT_EQ(Run("SetPoints(40); SaveGame(); Send('button', 'back')"), "");
    NewProfile("BEE");
    ASSERT_EQ(Run("Send('button', 'back')"), "");
    const std::optional<SaveRecord> before = ReadSave(0);
    ASSERT_TRUE(before && before->profileName == "ACE" && before->points == 40);

    NewProfile("ACE");
    ASSERT_EQ(Run("v = active"), "");
    EXPECT_EQ(Global("v"), "profile");
    EXPECT_EQ(Text("profile", "prompt"), "@profile_exists");
    EXPECT_EQ(GetSaves()[2], "") << "no slot was taken";
    EXPECT_EQ(ReadSave(0)->points, 40);

    ASSERT_EQ(Run("Send('button', 'ok'); v = active"), "");
    EXPECT_EQ(Global("v"), "shop");
    EXPECT_EQ(Data().profileName, "ACE");
    EXPECT_EQ(Data().points, 40);
    EXPECT_EQ(Data().saveSlot, 0);
    EXPECT_FLOAT_EQ(Data().money, 500.0f + 10 * 40);

    // Another name after the question starts a new profile as usual.
    ASSERT_EQ(Run("Send('button', 'back')"), "");
    NewProfile("ACE");
    ASSERT_EQ(Run("box = 'CAT'; Send('button', 'ok'); v = active"), "");
    EXPECT_EQ(Global("v"), "shop");
    EXPECT_EQ(Data().profileName, "CAT");
    EXPECT_FLOAT_EQ(Data().money, 1000.0f);
}

// The records show a best time the way the Results screen shows a lap.
TEST_F(SampleMenuScripts, RecordsShowALapAsTheResultsDo)
{
    Data().records[0][0] = RecordEntry{"ACE", 0, 31, 52};
    Data().records[0][1] = RecordEntry{"BEE", 1, 5, 7};
    StartScript("gamemenu.lua", "menu");
    ASSERT_EQ(Run("Send('button', 'records')"), "");
    EXPECT_EQ(Text("records", "record1"), "1.  ACE  0:31.52");
    EXPECT_EQ(Text("records", "record2"), "2.  BEE  1:05.07");
}

// An empty table says so rather than showing a blank screen; Esc leaves the records as Back does.
TEST_F(SampleMenuScripts, EmptyRecordsSaySoAndEscLeavesThem)
{
    StartScript("gamemenu.lua", "menu");
    ASSERT_EQ(Run("Send('button', 'records'); v = active"), "");
    ASSERT_EQ(Global("v"), "records");
    EXPECT_EQ(Text("records", "record1"), "@records_empty");
    EXPECT_NE(Data().Text("records_empty"), "");
    ASSERT_EQ(Run("Send('key', '27'); v = active"), "");
    EXPECT_EQ(Global("v"), "menu");

    // A time set since: the table shows it in place of the notice.
    Data().records[0][0] = RecordEntry{"ACE", 0, 31, 52};
    ASSERT_EQ(Run("Send('button', 'records')"), "");
    EXPECT_EQ(Text("records", "record1"), "1.  ACE  0:31.52");
}

// The HUD's engine icon, shown from the start of the race, goes out while the engine is hot and comes back once
// it has cooled: it never stays out after the first time the engine overheats.
TEST_F(SampleMenuScripts, TheEngineIconGoesOutWhileTheEngineIsHotOnly)
{
    StartScript("gamemenu.lua", "menu");
    ASSERT_EQ(Run("shown = {}; function EngineState(hud, on) table.insert(shown, tostring(on)) end\n"
                  "Send('hud', 'hud'); Send('engine_temp', '1'); Send('engine_temp', '0'); Send('engine_temp', '1')\n"
                  "v = table.concat(shown, ' ')"),
              "");
    EXPECT_EQ(Global("v"), "false true false");
}

// A later visit to the profile screen starts as the first did: an earlier visit's question, name and answer to
// it are gone, so OK with a saved profile's name asks again rather than continuing it unasked.
TEST_F(SampleMenuScripts, ALaterVisitToTheProfileScreenStartsClean)
{
    StartScript("gamemenu.lua", "menu");
    NewProfile("ACE");
    ASSERT_EQ(Run("SaveGame(); Send('button', 'back')"), "");
    NewProfile("ACE");
    ASSERT_EQ(Text("profile", "prompt"), "@profile_exists");
    ASSERT_EQ(Run("Send('button', 'back'); Send('button', 'start'); v = active"), "");
    ASSERT_EQ(Global("v"), "profile");
    EXPECT_EQ(Text("profile", "prompt"), "");
    ASSERT_EQ(Run("v = box"), "");
    EXPECT_EQ(Global("v"), "");

    ASSERT_EQ(Run("box = 'ACE'; Send('button', 'ok'); v = active"), "");
    EXPECT_EQ(Global("v"), "profile") << "the saved profile was continued without asking";
    EXPECT_EQ(Text("profile", "prompt"), "@profile_exists");
}

// With no save slot that can be written, the player is told that the profile is kept nowhere: in the garage and
// on the records after a race.
TEST_F(SampleMenuScripts, AProfileThatCouldNotBeSavedIsReported)
{
    Write("Data/Saves", "a file where the save folder belongs");
    StartScript("gamemenu.lua", "menu");
    LogCapture log;
    NewProfile("ACE");
    EXPECT_EQ(Text("shop", "shop_message"), "@profile_not_saved");
    ASSERT_EQ(Run("Send('show_records')"), "");
    EXPECT_EQ(Text("records", "message"), "@profile_not_saved");
    EXPECT_TRUE(log.Contains("could not be saved in any slot"));
}

// Every action of the sample's bindings has its row; a key taken from another action says which one lost it.
TEST_F(SampleMenuScripts, OptionsListEveryActionAndSayWhichActionLostAKey)
{
    CNInput input;
    StartOptions(input, SampleFile("Actions.cfg"));
    ASSERT_EQ(Run("n = GetActionNames()"), "");
    const int actions = std::stoi(Global("n"));
    ASSERT_EQ(actions, 11);
    for (int row = 1; row <= actions; ++row)
        EXPECT_NE(Text("options", "key" + std::to_string(row) + "_text"), "") << row;
    EXPECT_EQ(Text("options", "key11_text"), "Super weapon:  X");

    // Fire takes M, which dropped mines.
    ASSERT_EQ(Run("Send('button', 'key5'); Send('key_assign', 'M', 'false')"), "");
    EXPECT_EQ(Text("options", "key5_text"), "Fire:  M");
    EXPECT_EQ(Text("options", "key6_text"), "Drop a mine:  undefined key");
    EXPECT_EQ(Text("options", "message_action"), "Drop a mine (M)");
    EXPECT_EQ(Text("options", "message"), "@options_key_lost");
    // A key no other action has says nothing of the kind.
    ASSERT_EQ(Run("Send('button', 'key6'); Send('key_assign', 'K', 'false')"), "");
    EXPECT_EQ(Text("options", "message"), "");
    EXPECT_EQ(Text("options", "message_action"), "");
}

// Where several actions hold the key, the rebinding takes it from the first of them only: the message names that
// one, and none when that first one is the action being rebound.
TEST_F(SampleMenuScripts, OptionsNameOnlyTheActionThatActuallyLostTheKey)
{
    const struct {
        const char* name;
        const char* row; // the row rebound to K
        const char* lost;
        const char* rows[3];
    } cases[] = {
        {"another action first", "key3", "Alpha (K)", {"Alpha:  undefined key", "Beta:  K", "Gamma:  K"}},
        {"the action itself first", "key1", "", {"Alpha:  K", "Beta:  K", "Gamma:  J"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CNInput input;
        StartOptions(input, "a;Alpha;K;false\r\nb;Beta;K;false\r\nc;Gamma;J;false\r\n");
        ASSERT_EQ(Run(std::string("Send('button', '") + c.row + "'); Send('key_assign', 'K', 'false')"), "");
        EXPECT_EQ(Text("options", "message_action"), c.lost);
        EXPECT_EQ(Text("options", "message"), *c.lost ? "@options_key_lost" : "");
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(Text("options", "key" + std::to_string(row + 1) + "_text"), c.rows[row]);
    }
}
