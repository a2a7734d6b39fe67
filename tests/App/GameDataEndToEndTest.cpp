// The game program on a test game folder whose only script keeps a profile: a new player is saved in slot 0, and
// a second run loads it back.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class GameDataEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(VX_GAME_PROGRAM));
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        fs::remove_all(Game() / "Data" / "Saves");
        fs::remove(Game() / "Data" / "scores.dat");
        m_folder.Write("game/config.cfg", "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\n"
                                          "startmenu = 0\r\n");
        m_folder.Write("game/Data/Scripts/list.dat", "main t_system main\n");
    }

    fs::path Game() const { return m_folder.Path() / "game"; }

    GameOutcome Run(const std::string& script)
    {
        m_folder.Write("game/Data/Scripts/main.lua", script);
        fs::remove(m_folder.Path() / "stderr.txt");
        GameOutcome outcome = RunGameProgram(VX_GAME_PROGRAM, Game(), m_folder.Path() / "stderr.txt");
        m_errors = m_folder.Read("stderr.txt");
        EXPECT_EQ(outcome.status, 0) << m_errors;
        EXPECT_EQ(m_errors.find("Script Error"), std::string::npos) << m_errors;
        return outcome;
    }

    TempDir m_folder;
    std::string m_errors;
};

} // namespace

TEST_F(GameDataEndToEnd, NewProfileIsSavedAndLoadedBack)
{
    const GameOutcome first = Run(R"(
SetProfileName("DEMO")
NewPlayer("car")
InitPlayer()
SetMoney(500)
AutoSetting()
CommitCarSettings()
SaveGame()
local n, saves = GetSaves()
print("saves " .. n .. " " .. saves[1] .. "|" .. saves[2])
print("car " .. table.concat({GetCarInfo()}, ","))
print("money " .. GetMoney())
KillAllTasks()
while true do Update() end
)");
    EXPECT_NE(first.output.find("saves 6 DEMO|\n"), std::string::npos) << first.output;
    // The dearest sample preset of mission 1 that 500 and the starting light gun (600 in all) pay for: 410.
    EXPECT_NE(first.output.find("car lgun,,,,,,engine1,steel,nuke,1,contact\n"), std::string::npos)
        << first.output;
    EXPECT_NE(first.output.find("money 190\n"), std::string::npos) << first.output;

    const std::string save = m_folder.Read("game/Data/Saves/save0.sav");
    ASSERT_EQ(save.size(), 39u);
    EXPECT_EQ(save.substr(4, 4), "DEMO");
    EXPECT_EQ(save.substr(12, 3), "car");
    EXPECT_EQ(save.substr(31, 8), std::string("\1\0\0\0\0\0\0\0", 8)); // races 1, points 0

    const GameOutcome second = Run(R"(
LoadGame("save0.sav")
print("profile " .. GetProfileName() .. " " .. GetPlayerName())
KillAllTasks()
while true do Update() end
)");
    EXPECT_NE(second.output.find("profile DEMO car\n"), std::string::npos) << second.output;
}

TEST_F(GameDataEndToEnd, BonusesHeldAtTheEndAreReleasedBeforeTheirObjectsGo)
{
    // Whatever made the object (the descriptions, a copy of their object, a screen), the bonus list must let it go
    // before its owner deletes it; the game data goes only after the descriptions.
    const char* objects[] = {
        R"(LoadRenderObject("rock.rdf", 195))",
        R"(Clone(LoadRenderObject("rock.rdf", 195)))",
        R"(CreateInterface("hud", 0))",
    };
    for (const char* object : objects) {
        SCOPED_TRACE(object);
        const GameOutcome outcome = Run(std::string("local r = ") + object + "\nAddBonus(r, 1)\n" +
                                        "print(\"held \" .. GetBonusesCount())\nKillAllTasks()\nUpdate()\n");
        EXPECT_NE(outcome.output.find("held 1\n"), std::string::npos) << outcome.output;
        EXPECT_EQ(m_errors.find("Sanitizer"), std::string::npos) << m_errors;
    }
}
