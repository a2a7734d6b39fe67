#include "Game/SaveFiles.h"
#include "Core/PackArchive.h"
#include "Core/PackWriter.h"

#include "GameTestSupport.h"

#include <cstring>

class SaveFiles : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        SetSaveClock([this] { return m_now; });
    }
    void TearDown() override
    {
        SetSaveClock({});
        ClearPackArchives();
        GameTest::TearDown();
    }
    static SaveTime At(int hour, int minute, int second)
    {
        SaveTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 14;
        t.hour = static_cast<uint16_t>(hour);
        t.minute = static_cast<uint16_t>(minute);
        t.second = static_cast<uint16_t>(second);
        return t;
    }
    void WriteSlot(int slot, const std::string& profile, SaveTime time = At(12, 0, 30))
    {
        SaveRecord r;
        r.profileName = profile;
        r.carName = "car";
        r.time = time;
        r.racesPassed = 4;
        r.points = 77;
        const auto bytes = SaveBytes(r);
        Write("Data/Saves/save" + std::to_string(slot) + ".sav", std::string(bytes.begin(), bytes.end()));
    }
    SaveTime m_now = At(13, 0, 0);
};

TEST_F(SaveFiles, FirstSaveTakesSlotZeroAndKeepsIt)
{
    Data().profileName = "P";
    SaveGame(Data());
    EXPECT_EQ(Data().saveSlot, 0);
    EXPECT_TRUE(Exists("Data/Saves/save0.sav")); // the folder was made
    Data().points = 5;
    SaveGame(Data());
    EXPECT_EQ(Data().saveSlot, 0);
    EXPECT_EQ(ReadSave(0)->points, 5);
    EXPECT_FALSE(Exists("Data/Saves/save1.sav"));
}

TEST_F(SaveFiles, FreeSlotIsTaken)
{
    struct Case {
        std::vector<int> present;
        int emptyFile;
        std::string malformed; ///< bytes of slot 1, when given
        int expected;
    };
    std::string huge(10, '\0');
    const int32_t big = 2147483647;
    std::memcpy(huge.data(), &big, 4);
    std::string carPastEnd = std::string("\1\0\0\0", 4) + "A" + std::string("\x40\0\0\0", 4) + "x";
    const Case cases[] = {
        {{0, 1, 2}, -1, "", 3},
        {{0, 2, 3, 4, 5}, 1, "", 1},
        {{0, 2, 3, 4, 5}, -1, huge, 1},
        {{0, 2, 3, 4, 5}, -1, carPastEnd, 1},
        {{0, 2, 3, 4, 5}, -1, "0123456789", 1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_folder.Path() / "Data");
        GetPathResolver().ClearCache();
        for (int slot : c.present)
            WriteSlot(slot, "other");
        if (c.emptyFile >= 0)
            Write("Data/Saves/save" + std::to_string(c.emptyFile) + ".sav", "");
        if (!c.malformed.empty())
            Write("Data/Saves/save1.sav", c.malformed);
        Data().saveSlot = -1;
        LogCapture log;
        SaveGame(Data());
        EXPECT_EQ(Data().saveSlot, c.expected);
        if (!c.malformed.empty()) {
            EXPECT_TRUE(log.Contains("malformed"));
        }
    }
}

TEST_F(SaveFiles, SixFullSlotsFollowTheFieldByFieldTest)
{
    struct Case {
        SaveTime save0, slot4, others;
        int expected;
    };
    SaveTime earlier = At(9, 0, 10);
    earlier.day = 13;
    const Case cases[] = {
        {At(12, 0, 30), At(12, 0, 40), At(12, 0, 40), 0}, // all later than save0: it stays the candidate
        {At(12, 0, 30), earlier, At(12, 0, 40), 4},       // no field greater, the second smaller
        {At(11, 10, 20), At(10, 30, 50), At(12, 0, 40), 0}, // earlier, but its minute is greater
    };
    for (const Case& c : cases) {
        for (int slot = 0; slot < 6; ++slot)
            WriteSlot(slot, "other", slot == 0 ? c.save0 : slot == 4 ? c.slot4 : c.others);
        Data().saveSlot = -1;
        SaveGame(Data());
        EXPECT_EQ(Data().saveSlot, c.expected);
    }
}

TEST_F(SaveFiles, FileLayout)
{
    Data().profileName = "ABCDE";
    Data().playerCarName = "bison_3110_mn";
    Data().racesPassed = 3;
    Data().points = -2;
    m_now.milliseconds = 0x1234;
    ASSERT_EQ(WriteSave(2, Data()), S_OK);
    const std::string bytes = Read("Data/Saves/save2.sav");
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(bytes.substr(4, 5), "ABCDE");
    EXPECT_EQ(static_cast<uint8_t>(bytes[9 + 4 + 13 + 14]), 0x34);
    EXPECT_EQ(static_cast<uint8_t>(bytes[9 + 4 + 13]), 2026 & 0xff);
    const auto save = ReadSave(2);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->racesPassed, 3);
    EXPECT_EQ(save->points, -2);
    EXPECT_EQ(save->time.minute, 0);
}

TEST_F(SaveFiles, LoadOfAnotherProfileResetsTheMission)
{
    WriteSlot(3, "Other");
    Data().profileName = "Mine";
    Data().currentMission = 5;
    Data().points = 9;
    LoadGame(Data(), "SAVE3.SAV");
    EXPECT_EQ(Data().profileName, "Other");
    EXPECT_EQ(Data().saveSlot, 3);
    EXPECT_EQ(Data().currentMission, 1);
    EXPECT_EQ(Data().points, 77);
    EXPECT_EQ(Data().racesPassed, 4);
    Data().currentMission = 6;
    LoadGame(Data(), "save3.sav");
    EXPECT_EQ(Data().currentMission, 6); // the same profile keeps its mission
}

TEST_F(SaveFiles, NamesOutsideTheSixSlotsDoNothing)
{
    Write("config.cfg", "soundVolume = 0.5\n");
    WriteSlot(1, "One");
    for (const char* name : {"..\\..\\config.cfg", "save6.sav", "save1.sav.bak", "", "save", "../config.cfg"}) {
        LogCapture log;
        LoadGame(Data(), name);
        DeleteSave(name);
        EXPECT_EQ(Data().profileName, "") << name;
        EXPECT_TRUE(log.Contains("not a save slot")) << name;
    }
    EXPECT_EQ(Read("config.cfg"), "soundVolume = 0.5\n");
    EXPECT_EQ(GetSaves()[1], "One");
    EXPECT_FALSE(Exists("Data/Saves/save6.sav"));
}

TEST_F(SaveFiles, GetSavesAndDeleteSave)
{
    WriteSlot(4, "Four");
    ASSERT_EQ(Run("n, t = GetSaves(); s = n .. '|' .. t[1] .. '|' .. t[5] .. '|' .. t[6]"), "");
    EXPECT_EQ(Global("s"), "6||Four|");
    ASSERT_EQ(Run("DeleteSave('save4.sav'); n, t = GetSaves(); f = t[5]"), "");
    EXPECT_EQ(Global("f"), "");
    EXPECT_EQ(Read("Data/Saves/save4.sav"), "");
}

TEST_F(SaveFiles, NewPlayerDoesNotOverwriteAnotherProfile)
{
    WriteSlot(0, "Held");
    ASSERT_EQ(Run("SetProfileName('New'); NewPlayer('car2')"), "");
    EXPECT_EQ(Data().saveSlot, 1);
    EXPECT_EQ(GetSaves()[0], "Held");
    EXPECT_EQ(ReadSave(1)->carName, "car2");
}

TEST_F(SaveFiles, ProfileNameResetsOnlyWhenItChanges)
{
    Data().profileName = "A";
    Data().saveSlot = 2;
    Data().currentMission = 4;
    Data().points = 10;
    SetProfileName(Data(), "A");
    EXPECT_EQ(Data().saveSlot, 2);
    SetProfileName(Data(), "B");
    EXPECT_EQ(Data().saveSlot, -1);
    EXPECT_EQ(Data().currentMission, 1);
    EXPECT_EQ(Data().points, 0);
}

// A slot that cannot be written (here a folder where its file belongs) is passed over for the next free one, by a
// new profile and by one whose own slot went bad; when no slot keeps the profile, the save says so.
TEST_F(SaveFiles, ASlotThatCannotBeWrittenIsPassedOver)
{
    std::filesystem::create_directories(m_folder.Path() / "Data/Saves/save0.sav");
    WriteSlot(1, "Held");
    LogCapture log;
    ASSERT_EQ(Run("SetProfileName('New'); NewPlayer('car2')"), "");
    EXPECT_EQ(Data().saveSlot, 2);
    EXPECT_EQ(GetSaves()[2], "New");
    EXPECT_EQ(GetSaves()[1], "Held");
    EXPECT_TRUE(log.Contains("save0.sav: the profile cannot be written there"));

    std::filesystem::remove(m_folder.Path() / "Data/Saves/save2.sav");
    std::filesystem::create_directories(m_folder.Path() / "Data/Saves/save2.sav");
    GetPathResolver().ClearCache();
    Data().points = 9;
    EXPECT_TRUE(SaveGame(Data()));
    EXPECT_EQ(Data().saveSlot, 3);
    EXPECT_EQ(ReadSave(3)->points, 9);

    // Every slot a folder: nothing keeps the profile, and no other profile is overwritten to make room.
    for (int slot = 3; slot < 6; ++slot) {
        std::filesystem::remove(m_folder.Path() / ("Data/Saves/save" + std::to_string(slot) + ".sav"));
        std::filesystem::create_directories(m_folder.Path() / ("Data/Saves/save" + std::to_string(slot) + ".sav"));
    }
    GetPathResolver().ClearCache();
    EXPECT_FALSE(SaveGame(Data()));
    EXPECT_EQ(Data().saveSlot, 3); // kept: the profile's own slot, should it become writable again
    EXPECT_EQ(GetSaves()[1], "Held");
    EXPECT_TRUE(log.Contains("could not be saved in any slot"));
}

// A continued profile whose own slot holds it but cannot be replaced, with every other slot holding another player's
// profile: nothing is overwritten, now or at the next save, and the profile keeps its slot. No user can replace the
// slot, root included: a folder stands in the slot file's place on the disk, and the profile is read from a pack
// archive, which the data files fall back to where the disk holds no file of that name.
TEST_F(SaveFiles, AProfileIsNeverWrittenOverAnotherPlayers)
{
    for (int slot = 0; slot < kSaveSlots; ++slot)
        WriteSlot(slot, slot == 3 ? "Mine" : "Other " + std::to_string(slot), At(12, 0, 40 - slot));
    std::vector<std::string> before;
    for (int slot = 0; slot < kSaveSlots; ++slot)
        before.push_back(Read("Data/Saves/save" + std::to_string(slot) + ".sav"));
    const std::string& own = before[3];
    const PackNode root{"Data", true, {},
                        {PackNode{"Saves", true, {}, {PackNode{"save3.sav", false, {own.begin(), own.end()}, {}}}}}};
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildPackImage(root, image, error)) << error;
    Write("Data/game1.dat", std::string(image.begin(), image.end()));
    std::filesystem::remove(m_folder.Path() / "Data/Saves/save3.sav");
    std::filesystem::create_directories(m_folder.Path() / "Data/Saves/save3.sav");
    GetPathResolver().ClearCache();
    ASSERT_EQ(LoadPackArchives(), S_OK);
    LoadGame(Data(), "save3.sav");
    ASSERT_EQ(Data().profileName, "Mine");
    ASSERT_EQ(Data().saveSlot, 3);
    ASSERT_EQ(GetSaves()[3], "Mine") << "the slot is held";

    Data().points = 1234;
    LogCapture log;
    EXPECT_FALSE(SaveGame(Data()));
    EXPECT_FALSE(SaveGame(Data()));
    EXPECT_TRUE(log.Contains("save3.sav: the profile cannot be written there")) << log.Text();
    EXPECT_TRUE(log.Contains("could not be saved in any slot")) << log.Text();
    EXPECT_EQ(Data().saveSlot, 3);
    for (int slot = 0; slot < kSaveSlots; ++slot) {
        if (slot == 3)
            continue;
        EXPECT_EQ(Read("Data/Saves/save" + std::to_string(slot) + ".sav"), before[static_cast<size_t>(slot)]) << slot;
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() / "Data/Saves/save3.sav"));
}
