/*
 * Checks how ReadActionFile, FormatActionFile and WriteActionFile handle Actions.cfg. Each line of
 * that file holds four fields separated by semicolons and ends with CR LF: an action name, a
 * display text, a key text and a true/false numeric flag. The fixture points the path resolver at
 * a fresh temporary folder and restores the old root afterwards, so every file name resolves
 * there. Rewrite writes a text, reads it into a table and returns what writing that table would
 * produce. Other tests cover quoting, the key table a read fills, the reports logged for odd
 * lines, refusal of files that bind no key, and SetAction's rebinding.
 */
#include "Input/ActionTable.h"
#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class ActionFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
    }
    void TearDown() override { GetPathResolver().SetRoot(m_oldRoot); }

    /// Reads `text` as Actions.cfg and gives back what the shutdown would write for it.
    std::string Rewrite(const std::string& text)
    {
        m_folder.Write("Actions.cfg", text);
        // The resolver's cache is cleared after each write, so no lookup made before the file
        // existed or changed is reused.
        GetPathResolver().ClearCache();
        ActionTable table;
        // This is EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a helper that
        // returns a value. A failed read still formats whatever the table holds.
        EXPECT_EQ(ReadActionFile("Actions.cfg", table), S_OK);
        return FormatActionFile(table);
    }

    TempDir m_folder;
    std::filesystem::path m_oldRoot;
};

} // namespace

TEST_F(ActionFile, ReadingThenWriting)
{
    struct Case {
        const char* name;
        const char* read;
        const char* written;
    };
    // Each case is read once and written once; the expected text shows how reading normalised the
    // line. For example, 300 is written back as 44 (300 minus 256), and a fourth field of yes
    // becomes false.
    const Case cases[] = {
        {"the writer's own form comes back byte for byte",
         "fire;Fire;Space;false\r\nlook;Look;3;true\r\n", "fire;Fire;Space;false\r\nlook;Look;3;true\r\n"},
        {"comments and blank lines are dropped, LF ends become CR LF",
         "// bindings\n\nfire;Fire;Space;false\n   \n", "fire;Fire;Space;false\r\n"},
        {"a repeated action is written twice with the later binding",
         "fire;Fire;Space;false\r\nfire;Shoot;LCtrl;false\r\n", "fire;Shoot;LCtrl;false\r\nfire;Shoot;LCtrl;false\r\n"},
        {"a fourth field other than true is a key binding", "fire;Fire;Space;yes\r\n", "fire;Fire;Space;false\r\n"},
        {"a numeric key keeps its low 8 bits", "look;Look;300;true\r\n", "look;Look;44;true\r\n"},
        {"a missing fourth field is a key binding", "jump;Jump;J\r\n", "jump;Jump;J;false\r\n"},
        {"a missing display text reads as empty", "jump;;J;false\r\n", "jump;;J;false\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rewrite(c.read), c.written) << c.name;
}

TEST_F(ActionFile, FieldsHoldingSeparatorsOrQuotesSurviveWritingAndReading)
{
    ActionTable table;
    table.names = {"look", "say"};
    table.bindings["look"] = ActionBinding("Tab", "Look; around", false);
    table.bindings["say"] = ActionBinding("T", "Say \"hi\"", false);

    const std::string written = FormatActionFile(table);
    // A field that holds a semicolon or a quote is wrapped in quotes, and each quote inside it is
    // doubled, so Say "hi" becomes "Say ""hi""".
    EXPECT_EQ(written, "look;\"Look; around\";Tab;false\r\nsay;\"Say \"\"hi\"\"\";T;false\r\n");
    // The table is written to disk and read back; the round trip must give the same names, texts
    // and formatted bytes.
    EXPECT_EQ(WriteActionFile("Actions.cfg", table), S_OK);

    ActionTable read;
    ASSERT_EQ(ReadActionFile("Actions.cfg", read), S_OK);
    EXPECT_EQ(read.names, table.names);
    EXPECT_EQ(read.bindings["look"].text, "Look; around");
    EXPECT_EQ(read.bindings["say"].text, "Say \"hi\"");
    EXPECT_EQ(FormatActionFile(read), written);
}

TEST_F(ActionFile, AFileThatCannotBeReadLeavesTheTableAsItWas)
{
    ActionTable table;
    table.names = {"fire"};
    table.bindings["fire"] = ActionBinding("Space", "Fire", false);
    LogCapture log;
    // The fresh folder holds no Actions.cfg, so the read fails with E_FAIL, logs the file name and
    // keeps the table's earlier contents.
    EXPECT_EQ(ReadActionFile("Actions.cfg", table), E_FAIL);
    EXPECT_TRUE(log.Contains("Actions.cfg"));
    EXPECT_EQ(table.names, std::vector<std::string>{"fire"});
    EXPECT_EQ(table.bindings.size(), 1u);
}

TEST_F(ActionFile, KeyBindingsFillTheKeyTableAndNumericOnesOnlyTheMap)
{
    m_folder.Write("Actions.cfg", "fire;Fire;Space;false\r\nlook;Look;3;true\r\nsnap;Snap;Nokey;false\r\n");
    ActionTable table;
    ASSERT_EQ(ReadActionFile("Actions.cfg", table), S_OK);
    // Space maps to code 57. A key binding marks that slot of the key table as bound and stores
    // the action name and key text in it.
    EXPECT_TRUE(table.keys[57].bound);
    EXPECT_EQ(table.keys[57].text, "fire");
    EXPECT_EQ(table.keys[57].keyText, "Space");
    EXPECT_EQ(table.bindings["fire"].code, 57);
    EXPECT_EQ(table.bindings["fire"].text, "Fire");
    EXPECT_EQ(table.bindings["look"].code, 3);
    EXPECT_TRUE(table.bindings["look"].numeric);
    // The numeric binding stores its code 3 only in the bindings map.
    EXPECT_FALSE(table.keys[3].bound) << "a numeric binding triggers no key";
    EXPECT_EQ(table.keys[0].text, "snap") << "a key that is no key name lands on code 0, which no key reports";
    EXPECT_EQ(table.bindings["snap"].code, 0);
}

TEST_F(ActionFile, ALaterLineOnTheSameKeyTriggersItsAction)
{
    m_folder.Write("Actions.cfg", "fire;Fire;Space;false\r\njump;Jump;Space;false\r\n");
    ActionTable table;
    ASSERT_EQ(ReadActionFile("Actions.cfg", table), S_OK);
    // When two lines name the same key, the action on the later line owns the key's slot.
    EXPECT_EQ(table.keys[57].text, "jump");
}

TEST_F(ActionFile, TheSemicolonKeyAndQuotedTextsRoundTrip)
{
    ActionTable table;
    table.names = {"say"};
    table.bindings["say"] = ActionBinding(";", "a \"b\"; c", false);
    // The semicolon key maps to code 39. When written, both its text field and its key field are
    // quoted, since each holds a semicolon.
    EXPECT_EQ(table.bindings["say"].code, 39);
    ASSERT_EQ(WriteActionFile("Actions.cfg", table), S_OK);
    const std::string written = m_folder.Read("Actions.cfg");
    EXPECT_EQ(written, "say;\"a \"\"b\"\"; c\";\";\";false\r\n");

    ActionTable read;
    ASSERT_EQ(ReadActionFile("Actions.cfg", read), S_OK);
    EXPECT_EQ(read.bindings["say"].keyText, ";");
    EXPECT_EQ(read.bindings["say"].text, "a \"b\"; c");
    EXPECT_EQ(read.keys[39].text, "say");
    EXPECT_EQ(FormatActionFile(read), written);
}

TEST_F(ActionFile, ANulByteEndsItsLine)
{
    // The explicit length of 47 keeps the NUL inside the string: 21 bytes of the first line, the
    // NUL, junk, CR LF, then the 19-byte second line. The NUL ends the first line, and junk is
    // read as a line of its own with one field, written back as junk;;;false.
    EXPECT_EQ(Rewrite(std::string("fire;Fire;Space;false\0junk\r\njump;Jump;J;false\r\n", 47)),
              "fire;Fire;Space;false\r\njunk;;;false\r\njump;Jump;J;false\r\n");
}

TEST_F(ActionFile, OddLinesAreKeptThroughASaveAndReported)
{
    const struct {
        const char* line;
        const char* written; ///< the line as every later save writes it
        const char* message;
    } cases[] = {
        {"jump", "jump;;;false", "line 3: \"jump\" has 1 of the four fields"},
        {"@@#!%", "@@#!%;;;false", "line 3: \"@@#!%\" has 1 of the four fields"},
        {"jump;Jump", "jump;Jump;;false", "line 3: \"jump;Jump\" has 2 of the four fields"},
        {"jump;Jump;J", "jump;Jump;J;false", "line 3: \"jump;Jump;J\" has 3 of the four fields"},
        {"jump;Jump;J;false;extra", "jump;Jump;J;false", "line 3: \"jump;Jump;J;false;extra\" has 5 fields"},
        {";Jump;J;false", ";Jump;J;false", "line 3: \";Jump;J;false\" names no action"},
        {"look;Look;3x;true", "look;Look;3;true", "line 3: the numeric key \"3x\" is no plain number; it reads as 3"},
        {"look;Look;three;true", "look;Look;0;true", "line 3: the numeric key \"three\" is no plain number; it reads as 0"},
        {"look;Look;300x;true", "look;Look;44;true", "line 3: the numeric key \"300x\" is no plain number; it reads as 44"},
        {"snap;Snap;Nokey;false", "snap;Snap;Nokey;false", "line 3: \"Nokey\" names no key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // around is the file every save must produce: the comment dropped, and the odd line in its
        // normalised form between its neighbours. A numeric key reads its leading digits, so 3x
        // gives 3, three gives 0, and 300x gives 300, kept as its low 8 bits, 44.
        const std::string around = "fire;Fire;Space;false\r\n" + std::string(c.written) + "\r\nzoom;Zoom;4;true\r\n";
        m_folder.Write("Actions.cfg", std::string("// keys\r\nfire;Fire;Space;false\r\n") + c.line +
                                          "\r\nzoom;Zoom;4;true\r\n");
        GetPathResolver().ClearCache();
        LogCapture log;
        ActionTable table;
        ASSERT_EQ(ReadActionFile("Actions.cfg", table), S_OK);
        // Each report begins with the file name and a space.
        EXPECT_TRUE(log.Contains(std::string("Actions.cfg ") + c.message)) << log.Text();

        // Saved, read again and saved again: the line stays where it was, as the first save wrote it.
        ASSERT_EQ(WriteActionFile("Actions.cfg", table), S_OK);
        EXPECT_EQ(m_folder.Read("Actions.cfg"), around);
        ActionTable again;
        ASSERT_EQ(ReadActionFile("Actions.cfg", again), S_OK);
        EXPECT_EQ(again.names, table.names);
        ASSERT_EQ(WriteActionFile("Actions.cfg", again), S_OK);
        EXPECT_EQ(m_folder.Read("Actions.cfg"), around);
    }
}

TEST_F(ActionFile, LongLinesAndNamesAreReportedByTheirStart)
{
    const std::string huge(100000, 'q');
    const struct {
        std::string path; ///< read instead of Actions.cfg when set
        std::string line; ///< written as Actions.cfg's second line
    } cases[] = {
        {"", huge},                           // too few fields
        {"", "jump;Jump;J;false;" + huge},    // too many
        {"", "snap;Snap;" + huge + ";false"}, // names no key
        {"", "look;Look;" + huge + ";true"},  // no plain number
        {"", huge + ";Fire;LCtrl;false"},     // bound again: the first line binds it too
        {huge + ".cfg", ""},                  // no such file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40) + c.path.substr(0, 40));
        // A line that begins with the huge text is the case of an action bound twice. Its first
        // line then uses the same huge name instead of fire, so both lines bind it.
        const bool again = c.line.rfind(huge + ";", 0) == 0;
        m_folder.Write("Actions.cfg", (again ? huge : "fire") + ";Fire;Space;false\r\n" + c.line + "\r\n");
        GetPathResolver().ClearCache();
        LogCapture log;
        ActionTable table;
        // The result is not checked; only the log matters. Every report must give a byte count,
        // ending in " bytes)", instead of the whole text, and no log line may reach 1000
        // characters, though the texts are 100000 long.
        ReadActionFile(c.path.empty() ? "Actions.cfg" : c.path, table);
        EXPECT_NE(log.Text().find(" bytes)"), std::string::npos) << log.Text().substr(0, 500);
        std::istringstream lines(log.Text());
        for (std::string line; std::getline(lines, line);)
            EXPECT_LT(line.size(), 1000u) << line.substr(0, 500);
    }
}

TEST_F(ActionFile, AnActionBoundTwiceIsReported)
{
    LogCapture log;
    EXPECT_EQ(Rewrite("fire;Fire;Space;false\r\njump;Jump;J;false\r\nfire;Shoot;LCtrl;false\r\n"),
              "fire;Shoot;LCtrl;false\r\njump;Jump;J;false\r\nfire;Shoot;LCtrl;false\r\n");
    EXPECT_TRUE(log.Contains("Actions.cfg line 3: \"fire\" is bound again (line 1 before)")) << log.Text();
}

TEST_F(ActionFile, AFileThatBindsNoKeyIsRefusedAndTheBindingsStay)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"config.cfg", "screenWidth = 1024\r\nscreenHeight = 768\r\nfullScreen = 0\r\nsoundVolume = 0.9\r\n"},
        {"strings.txt", "lgun~Light gun\r\nshop_last~No other part of this kind is on offer yet; more come later.\r\n"
                        "options_unknown~That key has no name; the binding stays\r\n"},
        {"empty.cfg", ""},
        {"comments.cfg", "// nothing but a comment\r\n\r\n"},
        {"nokeys.cfg", "snap;Snap;Nokey;false\r\njump;Jump\r\n;Fire;Space;false\r\nlook;Look;three;true\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.Write(c.name, c.text);
        GetPathResolver().ClearCache();
        ActionTable table;
        table.names = {"fire"};
        table.bindings["fire"] = ActionBinding("Space", "Fire", false);
        table.keys[57].Bind("Space", "fire");
        LogCapture log;
        // None of these files binds an action to a key, nokeys.cfg included: its lines name no
        // key, lack fields or the name, or bind only a numeric code. The read returns
        // kActionFileRefused and logs one summary with the count of kept actions, not a report per
        // line. Names, bindings and the key table stay as they were set up.
        EXPECT_EQ(ReadActionFile(c.name, table), kActionFileRefused);
        EXPECT_TRUE(log.Contains(std::string(c.name) + " binds no action to a key")) << log.Text();
        EXPECT_TRUE(log.Contains("the bindings stay as they were (1 actions)")) << log.Text();
        EXPECT_FALSE(log.Contains(std::string(c.name) + " line "))
            << "a refused file's lines are not reported one by one: " << log.Text();
        EXPECT_EQ(table.names, std::vector<std::string>{"fire"});
        EXPECT_EQ(table.bindings.size(), 1u);
        EXPECT_EQ(table.keys[57].text, "fire");
    }
}

TEST_F(ActionFile, AnEmptyTableIsNeverWrittenOverLines)
{
    const std::string bindings = "fire;Fire;Space;false\r\n";
    for (const std::string& before : {bindings, std::string("screenWidth = 1024\r\n"), std::string("// x\r\n")}) {
        m_folder.Write("Actions.cfg", before);
        GetPathResolver().ClearCache();
        LogCapture log;
        // An empty table is refused whenever the file has any content, bindings or not, and the
        // file's bytes stay unchanged.
        EXPECT_EQ(WriteActionFile("Actions.cfg", ActionTable{}), kActionFileRefused);
        EXPECT_TRUE(log.Contains("Actions.cfg is left as it was")) << log.Text();
        EXPECT_EQ(m_folder.Read("Actions.cfg"), before);
    }

    // Nothing to lose: an empty or missing file becomes an empty file, and an empty file reads as no binding.
    m_folder.Write("Actions.cfg", "");
    GetPathResolver().ClearCache();
    EXPECT_EQ(WriteActionFile("Actions.cfg", ActionTable{}), S_OK);
    EXPECT_EQ(m_folder.Read("Actions.cfg"), "");
    std::filesystem::remove(m_folder.Path() / "Actions.cfg");
    GetPathResolver().ClearCache();
    EXPECT_EQ(WriteActionFile("Actions.cfg", ActionTable{}), S_OK);
    EXPECT_EQ(m_folder.Read("Actions.cfg"), "");
    ActionTable table;
    // The empty file just written binds nothing, so reading it is refused like the files above,
    // and the names stay empty.
    EXPECT_EQ(ReadActionFile("Actions.cfg", table), kActionFileRefused);
    EXPECT_TRUE(table.names.empty());
}

TEST(ActionBindingRecord, ConstructionAndBinding)
{
    // A default binding has code 0 and is not bound, while any binding built from texts is bound.
    const ActionBinding none;
    EXPECT_EQ(none.code, 0);
    EXPECT_FALSE(none.bound);

    EXPECT_EQ(ActionBinding("LCtrl", "Fire", false).code, 29);
    // Key names are matched with case, so lctrl names no key and gives code 0.
    EXPECT_EQ(ActionBinding("lctrl", "Fire", false).code, 0);
    // Numeric keys keep the low 8 bits: 300 gives 44 and -1 gives 255. A number too large to parse
    // saturates and also ends as 255.
    EXPECT_EQ(ActionBinding("300", "Look", true).code, 44);
    EXPECT_EQ(ActionBinding("-1", "Look", true).code, 255);
    EXPECT_EQ(ActionBinding("99999999999999999999999", "Look", true).code, 255) << "saturates, never overflows";
    EXPECT_TRUE(ActionBinding("x", "y", false).bound);

    ActionBinding binding("Space", "Fire", false);
    // Bind keeps the old code when the key text names no key, but it still stores both texts. A
    // known name such as Tab replaces the code, here with 15.
    binding.Bind("NoSuchKey", "fire");
    EXPECT_EQ(binding.code, 57) << "a text that names no key leaves the code";
    EXPECT_EQ(binding.keyText, "NoSuchKey");
    EXPECT_EQ(binding.text, "fire");
    binding.Bind("Tab", "look");
    EXPECT_EQ(binding.code, 15);
}

TEST(ActionRebinding, SetActionMovesAKeyInTheMapOnly)
{
    ActionTable table;
    table.names = {"fire", "turbo", "brake"};
    table.bindings["fire"] = ActionBinding("Space", "Fire", false);
    table.bindings["turbo"] = ActionBinding("LCtrl", "Turbo", false);
    table.bindings["brake"] = ActionBinding("LCtrl", "Brake", false);
    table.keys[57].Bind("Space", "fire");

    // SetAction finds the binding by its display text, Fire, not by its action name. LCtrl is
    // taken from turbo, which is listed before brake: turbo becomes undefined key with code 0 and
    // keeps its text, while brake keeps LCtrl. Only the bindings map changes, so key slot 57 still
    // names fire.
    SetAction(table, "Fire", "LCtrl");
    EXPECT_EQ(table.bindings["turbo"].keyText, "undefined key");
    EXPECT_EQ(table.bindings["turbo"].code, 0);
    EXPECT_EQ(table.bindings["turbo"].text, "Turbo");
    EXPECT_EQ(table.bindings["brake"].keyText, "LCtrl") << "only the first record on the key is reset";
    EXPECT_EQ(table.bindings["fire"].keyText, "LCtrl");
    EXPECT_EQ(table.bindings["fire"].code, 29);
    EXPECT_EQ(table.keys[57].text, "fire") << "Space keeps triggering fire until the file is reread";

    // A key text that names no key leaves brake's binding untouched.
    SetAction(table, "Brake", "NoSuchKey");
    EXPECT_EQ(table.bindings["brake"].keyText, "LCtrl") << "a text that names no key changes nothing";
}
