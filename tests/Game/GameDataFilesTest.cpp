/*
 * Checks the readers of the game's text data files and the byte form of the score table. Each test
 * writes a file into the game folder, runs one loader on Data(), and checks what the loader
 * changed and what it left alone. The mission tests first install a source-point lookup that knows
 * only p1 and p2. The score tests compare the scrambled file on disk with ScoreBytes and with what
 * LoadScores reads back.
 */
#include "Game/GameDataFiles.h"

#include "Core/ConfigRegistry.h"
#include "Core/Scrambler.h"
#include "GameTestSupport.h"

#include <cstring>

using GameDataFiles = GameTest;

TEST_F(GameDataFiles, StringsTakeTheLastTextOfAKeyAndDropCommentLines)
{
    // Each line is a key, a ~ and a text. A later line for the same key wins, and spaces are
    // trimmed. Text after a second ~ is dropped, while a quoted text keeps its ~. A line without ~
    // gives an empty text, and the url line, whose text holds //, adds no key.
    Write("Data/strings.txt", "a~first\n"
                              "a~second\n"
                              "url~http://x\n"
                              "  b  ~  text b  ~ ignored\n"
                              "q~\"tilde ~ inside\"\n"
                              "lonely\n");
    // Loading the strings also sets kills back to 0.
    Data().kills = 5;
    LoadStrings(Data());
    EXPECT_EQ(Data().kills, 0);
    EXPECT_EQ(Data().texts["a"], "second");
    EXPECT_EQ(Data().texts.count("url"), 0u);
    EXPECT_EQ(Data().texts["b"], "text b");
    EXPECT_EQ(Data().texts["q"], "tilde ~ inside");
    ASSERT_EQ(Data().texts.count("lonely"), 1u);
    EXPECT_EQ(Data().texts["lonely"], "");
}

TEST_F(GameDataFiles, MissingStringsFileKeepsTheTexts)
{
    // A missing file leaves the texts that were already loaded.
    Data().texts["k"] = "v";
    LoadStrings(Data());
    EXPECT_EQ(Data().texts["k"], "v");
}

TEST(ChoiceList, RangesFollowEachOtherFromZero)
{
    // Each weight extends the range of the choice before it: a covers 0 to 30 and b covers 30 to
    // 100.
    const auto two = ParseChoiceList("a,30;b,70");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].name, "a");
    EXPECT_EQ(two[0].from, 0);
    EXPECT_EQ(two[0].to, 30);
    EXPECT_EQ(two[1].from, 30);
    EXPECT_EQ(two[1].to, 100);
    // A choice with no weight gets an empty range, so b's range is 0 to 5.
    const auto noWeight = ParseChoiceList("a;b,5");
    ASSERT_EQ(noWeight.size(), 2u);
    EXPECT_EQ(noWeight[0].from, 0);
    EXPECT_EQ(noWeight[0].to, 0);
    EXPECT_EQ(noWeight[1].to, 5);
    // The sum 2147483647 + 5 would overflow an int, but the second range ends at 2147483647.
    EXPECT_EQ(ParseChoiceList("big,2147483647;more,5")[1].to, 2147483647);
}

namespace {
void InstallLevel()
{
    // Any name other than p1 or p2 is reported as not found.
    SetSourcePointLookup([](const std::string& name, Vector3& position) {
        if (name != "p1" && name != "p2")
            return false;
        position = name == "p1" ? Vector3{1, 2, 3} : Vector3{4, 5, 6};
        return true;
    });
}
} // namespace

TEST_F(GameDataFiles, MissionFileFillsCheckpointsAndSources)
{
    InstallLevel();
    // A checkpoint line holds a value, three numbers, an enemy choice list, a bonus chance and a
    // bonus choice list. After "sources", each line holds a point name, a key, a spawn field, a
    // value and a choice list.
    Write("Data/Levels/m1.txt", "1.5 1 2 3 e1,50;e2,50 25 b1,100\n"
                                "2 4 5 6 e1,100 0 b1,10\n"
                                "sources\n"
                                "p1 k 0 0.5 e3,100\n"
                                "p2 k 00 1.5 e4,100\n"
                                "nowhere k 1 1 e4,100\n");
    LogCapture log;
    LoadMissionInfo(Data(), "m1.txt");
    ASSERT_EQ(Data().checkpoints.size(), 2u);
    const CheckpointRecord& c = Data().checkpoints[0];
    EXPECT_EQ(c.value, 1.5f);
    EXPECT_EQ(c.param3, 3);
    ASSERT_EQ(c.enemyChoices.size(), 2u);
    EXPECT_EQ(c.enemyChoices[1].to, 100);
    EXPECT_EQ(c.bonusChance, 25);
    const auto& list = Data().enemySources["k"];
    ASSERT_EQ(list.size(), 2u);
    // The spawn field 0 gives false and 00 gives true.
    EXPECT_FALSE(list[0].spawnFlag);
    EXPECT_TRUE(list[1].spawnFlag);
    EXPECT_EQ(list[1].position.y, 5.0f);
    EXPECT_EQ(list[1].value, 1.5f);
    // The source at the unknown point "nowhere" is skipped and named in the log.
    EXPECT_TRUE(log.Contains("nowhere"));
}

TEST_F(GameDataFiles, MissionWithoutSourcesEmptiesThemAndAnUnreadableOneKeepsThem)
{
    InstallLevel();
    Data().enemySources["old"].push_back({});
    Data().checkpoints.push_back({});
    // A file that cannot be read empties the checkpoints but keeps the sources.
    LoadMissionInfo(Data(), "missing.txt");
    EXPECT_TRUE(Data().checkpoints.empty());
    EXPECT_EQ(Data().enemySources.count("old"), 1u);
    // A readable file with no "sources" section empties the sources.
    Write("Data/Levels/m2.txt", "1 1 1 1 a,1 0 b,1\n");
    LoadMissionInfo(Data(), "m2.txt");
    EXPECT_EQ(Data().checkpoints.size(), 1u);
    EXPECT_TRUE(Data().enemySources.empty());
}

TEST_F(GameDataFiles, MissionWithoutALevelChangesNothing)
{
    // With no level to look points up in, the loader logs "no level" and leaves both lists as they
    // were.
    Write("Data/Levels/m1.txt", "1 1 1 1 a,1 0 b,1\nsources\n");
    Data().checkpoints.push_back({});
    Data().enemySources["old"].push_back({});
    LogCapture log;
    LoadMissionInfo(Data(), "m1.txt");
    EXPECT_EQ(Data().checkpoints.size(), 1u);
    EXPECT_EQ(Data().enemySources.size(), 1u);
    EXPECT_TRUE(log.Contains("no level"));
}

TEST_F(GameDataFiles, PlayerFileNoneAndShortFiles)
{
    // The lines are three weapons, a mine, armour, a bumper, an engine, a super weapon, its count
    // and then equipment. "none" leaves a weapon slot empty, and the active setup is filled as
    // well as the edited one.
    Write("DATA/player.dat", "none\ngun2\ngun3\nmine1\narmour1\nbumper1\nengine1\nsuper1\n2\neq1\neq2\n");
    LoadPlayerFile(Data());
    EXPECT_EQ(Data().editedSetup.weapons[0], "");
    EXPECT_EQ(Data().editedSetup.weapons[1], "gun2");
    EXPECT_EQ(Data().editedSetup.mine, "mine1");
    EXPECT_EQ(Data().editedSetup.superWeaponCount, 2);
    EXPECT_EQ(Data().editedSetup.equipment[1], "eq2");
    EXPECT_EQ(Data().activeSetup.engine, "engine1");

    // A file that ends early leaves every later part empty and the count at 0.
    Write("DATA/player.dat", "g1\ng2\ng3\nm\na\n");
    LoadPlayerFile(Data());
    EXPECT_EQ(Data().editedSetup.armour, "a");
    EXPECT_EQ(Data().editedSetup.bumper, "");
    EXPECT_EQ(Data().editedSetup.engine, "");
    EXPECT_EQ(Data().editedSetup.superWeapon, "");
    EXPECT_EQ(Data().editedSetup.equipment[0], "");
    EXPECT_EQ(Data().editedSetup.superWeaponCount, 0);
}

TEST_F(GameDataFiles, CoefficientsFollowTheDifficulty)
{
    // Config::cam_speed is the difficulty this loader reads. Its value is saved here and restored
    // at the end of the test.
    Write("DATA/coeff.dat", "9\n2.5\n0.5\nabc\n");
    const int32_t oldDifficulty = Config::cam_speed;
    Data().easyMode = true;
    Config::cam_speed = 0;
    LoadCoefficients(Data());
    EXPECT_EQ(Data().damageFactor, 2.5f);
    EXPECT_EQ(Data().bonusChanceFactor, 0.5f);
    // With difficulty 1, every factor stays 1.0.
    EXPECT_EQ(Data().timeFactor, 1.0f) << "a line that is no number keeps the factor";
    Config::cam_speed = 1;
    LoadCoefficients(Data());
    EXPECT_EQ(Data().damageFactor, 1.0f);
    EXPECT_EQ(Data().timeFactor, 1.0f);
    Config::cam_speed = oldDifficulty;
}

TEST_F(GameDataFiles, CoefficientsOutOfRangeAreRefusedWithTheirLine)
{
    const int32_t oldDifficulty = Config::cam_speed;
    Config::cam_speed = 0;
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"nan", "line 3: the damage factor \"nan\""},
        {"inf", "line 3: the damage factor \"inf\""},
        {"1e300", "line 3: the damage factor \"1e300\""},
        {"-1", "line 3: the damage factor \"-1\""},
        {"101", "line 3: the damage factor \"101\""},
    };
    for (const auto& c : cases) {
        // The factors are reset before each case, so a value left over from an earlier case cannot
        // hide a refusal.
        Data().damageFactor = Data().bonusChanceFactor = Data().timeFactor = 1.0f;
        Write("DATA/coeff.dat", std::string("// factors\n1\n") + c.text + "\n0\n2\n");
        LogCapture log;
        LoadCoefficients(Data());
        EXPECT_TRUE(log.Contains(std::string("DATA\\coeff.dat ") + c.message)) << c.text << ": " << log.Text();
        EXPECT_EQ(Data().damageFactor, 1.0f) << c.text << ": the factor keeps its value";
        EXPECT_EQ(Data().bonusChanceFactor, 0.0f) << c.text << ": the lines after it are read";
        EXPECT_EQ(Data().timeFactor, 2.0f) << c.text;
    }
    // A time factor of 0 is refused, and the time factor keeps the 2.0 left by the last case.
    Write("DATA/coeff.dat", "1\n1\n1\n0\n");
    LogCapture log;
    LoadCoefficients(Data());
    EXPECT_TRUE(log.Contains("line 4: the time factor \"0\"")) << "no race can be given no time: " << log.Text();
    EXPECT_EQ(Data().timeFactor, 2.0f);
    Config::cam_speed = oldDifficulty;
}

TEST_F(GameDataFiles, ScoresOfTheDefaultTableAre840Bytes)
{
    // The default table is 840 bytes with every name empty. A five-letter name adds exactly five
    // bytes, so each name is stored as its length followed by its characters.
    EXPECT_EQ(ScoreBytes(Data()).size(), 840u);
    Data().records[0][0].name = "ABCDE";
    EXPECT_EQ(ScoreBytes(Data()).size(), 845u);
}

TEST_F(GameDataFiles, ScoresSavedAreReadBack)
{
    Write("Data/strings.txt", "");
    // Names of five and one letters make 840 + 6 = 846 bytes, and scrambling keeps that size.
    Data().records[3][2] = {"Racer", 1, 2, 3};
    Data().records[5][6] = {"Z", 7, 8, 9};
    ASSERT_EQ(SaveScores(Data()), S_OK);
    std::string raw = Read("Data/scores.dat");
    ASSERT_EQ(raw.size(), 846u);
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    UnscrambleBytes(bytes);
    EXPECT_EQ(bytes, ScoreBytes(Data()));

    CPGameData other;
    ASSERT_TRUE(LoadScores(other));
    EXPECT_EQ(other.records[3][2].name, "Racer");
    EXPECT_EQ(other.records[3][2].hundredths, 3);
    EXPECT_EQ(other.records[5][6].minutes, 7);
    EXPECT_EQ(ScoreBytes(other), ScoreBytes(Data()));
}

TEST_F(GameDataFiles, DamagedScoresLeaveTheDefaults)
{
    Data().records[0][0] = {"Racer", 1, 2, 3};
    const std::vector<uint8_t> good = ScoreBytes(Data());
    // The value is copied in the machine's byte order over the four bytes at offset. Offset 0 is
    // the level index and offset 4 is the first name's length.
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(good.begin(), good.end() - 1), // truncated
        good,                                                // one byte extra, added below
        patched(0, 1),                                       // level index
        patched(4, 1000),                                    // name length past the end
        patched(4, -1),                                      // negative length
    };
    damaged[1].push_back(0);
    // Each case is taken by value because it is scrambled in place before it is written.
    for (std::vector<uint8_t> bytes : damaged) {
        ScrambleBytes(bytes);
        Write("Data/scores.dat", std::string(bytes.begin(), bytes.end()));
        CPGameData other;
        LogCapture log;
        EXPECT_FALSE(LoadScores(other));
        EXPECT_TRUE(log.Contains("scores.dat"));
        // A refused file leaves the defaults: an empty name and 999 minutes.
        EXPECT_EQ(other.records[0][0].name, "");
        EXPECT_EQ(other.records[0][0].minutes, 999);
    }
}
