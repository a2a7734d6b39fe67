// The names scripts hand the game data to keep (the profile's, the player's car's, the parts of the car setup): a
// name of up to kMostNameBytes is kept as given; a longer one is refused with a log line naming the function, and
// the game data and the save slots stay as they were.

#include "GameTestSupport.h"

#include "Game/SaveFiles.h"

#include <string>
#include <vector>

namespace {

struct NameCall {
    const char* function;
    /// The call, with `%s` where the name goes (a global `name` holds it).
    std::string code;
    /// What the game data keeps of the name after the call.
    std::string (*kept)(const CPGameData&);
};

std::string CarInfo(const char* before, const char* after)
{
    return std::string("SetCarInfo(") + before + "name" + after + ")";
}

std::vector<NameCall> Calls()
{
    return {
        {"SetPlayerName", "SetPlayerName(name)", [](const CPGameData& d) { return d.playerCarName; }},
        {"SetProfileName", "SetProfileName(name)", [](const CPGameData& d) { return d.profileName; }},
        {"NewPlayer", "NewPlayer(name)", [](const CPGameData& d) { return d.playerCarName; }},
        {"SetCarInfo", CarInfo("", ", 'b', 'c', 'e1', 'e2', 'bu', 'en', 'ar', 'su', 2, 'mi'"),
         [](const CPGameData& d) { return d.editedSetup.weapons[0]; }},
        {"SetCarInfo", CarInfo("'a', 'b', 'c', 'e1', 'e2', 'bu', 'en', 'ar', ", ", 2, 'mi'"),
         [](const CPGameData& d) { return d.editedSetup.superWeapon; }},
        {"SetCarInfo", CarInfo("'a', 'b', 'c', 'e1', 'e2', 'bu', 'en', 'ar', 'su', 2, ", ""),
         [](const CPGameData& d) { return d.editedSetup.mine; }},
        // Committing copies only what SetCarInfo took.
        {"SetCarInfo", CarInfo("'a', 'b', 'c', 'e1', 'e2', ", ", 'en', 'ar', 'su', 2, 'mi'") + "; CommitCarSettings()",
         [](const CPGameData& d) { return d.activeSetup.bumper; }},
    };
}

} // namespace

using NameScripts = GameTest;

TEST_F(NameScripts, ANameOfANamesLengthIsKept)
{
    const std::string longest(kMostNameBytes, 'n');
    for (const NameCall& call : Calls()) {
        SCOPED_TRACE(call.code);
        ASSERT_EQ(Run("name = '" + longest + "'; " + call.code), "");
        EXPECT_EQ(call.kept(Data()), longest);
    }
    // A profile saved under the longest name reads back whole.
    ASSERT_EQ(Run("SetProfileName(name); NewPlayer(name)"), "");
    const auto save = ReadSave(Data().saveSlot);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->profileName, longest);
    EXPECT_EQ(save->carName, longest);
}

TEST_F(NameScripts, ALongerNameIsRefusedAndChangesNothing)
{
    for (const size_t length : {kMostNameBytes + 1, size_t(64) << 20}) {
        const std::string name(length, 'x');
        for (const NameCall& call : Calls()) {
            SCOPED_TRACE(call.code + " with " + std::to_string(length) + " bytes");
            ASSERT_EQ(Run("SetProfileName('before'); SetPlayerName('before')"), "");
            ASSERT_EQ(Run("SetCarInfo('before', 'before', 'before', 'before', 'before', 'before', 'before', "
                          "'before', 'before', 1, 'before'); CommitCarSettings()"),
                      "");
            const int32_t slot = Data().saveSlot;
            lua_pushlstring(L, name.data(), name.size());
            lua_setglobal(L, "name");
            LogCapture log;
            ASSERT_EQ(Run(call.code), "");
            EXPECT_EQ(call.kept(Data()), "before");
            EXPECT_EQ(Data().profileName, "before");
            EXPECT_EQ(Data().playerCarName, "before");
            EXPECT_EQ(Data().saveSlot, slot);
            EXPECT_TRUE(log.Contains(std::string(call.function) + ": ")) << log.Text();
            EXPECT_TRUE(log.Contains("bytes")) << log.Text();
            EXPECT_LT(log.Text().size(), size_t(2000)) << "the log shows only the start of the name";
        }
    }
    // NewPlayer refused a name: nothing was saved.
    EXPECT_EQ(GetSaves(), (std::array<std::string, kSaveSlots>{}));
}
