/*
 * Tests the Actions.cfg reader and writer against files in a temporary folder that each test makes
 * the path root. It covers a table of read-then-write cases, a round trip of fields holding
 * separators and quotes, and a failed read that must leave the table untouched.
 */
#include "App/ActionTable.h"
#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

class ActionFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldRoot = GetPathResolver().Root();
        // With the temporary folder as root, "Actions.cfg" resolves inside it; TearDown restores
        // the earlier root.
        GetPathResolver().SetRoot(m_folder.Path());
    }
    void TearDown() override { GetPathResolver().SetRoot(m_oldRoot); }

    /// Reads `text` as Actions.cfg and gives back what the shutdown would write for it.
    std::string Rewrite(const std::string& text)
    {
        m_folder.Write("Actions.cfg", text);
        // Cleared so the resolver notices the file just written.
        GetPathResolver().ClearCache();
        ActionTable table;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions
        // returning void.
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
    // The key 300 is 256 + 44, so keeping its low 8 bits writes 44. A repeated action keeps both
    // names in the list, but both lines show the later binding.
    const Case cases[] = {
        {"the writer's own form comes back byte for byte",
         "fire;Fire;Space;false\r\nlook;Look;3;true\r\n", "fire;Fire;Space;false\r\nlook;Look;3;true\r\n"},
        {"comments and blank lines are dropped, LF ends become CR LF",
         "// bindings\n\nfire;Fire;Space;false\n   \n", "fire;Fire;Space;false\r\n"},
        {"a repeated action is written twice with the later binding",
         "fire;Fire;Space;false\r\nfire;Shoot;LCtrl;false\r\n", "fire;Shoot;LCtrl;false\r\nfire;Shoot;LCtrl;false\r\n"},
        {"a fourth field other than true is a key binding", "fire;Fire;Space;yes\r\n", "fire;Fire;Space;false\r\n"},
        {"a numeric key keeps its low 8 bits", "look;Look;300;true\r\n", "look;Look;44;true\r\n"},
        {"missing fields read as empty", "jump\r\n", "jump;;;false\r\n"},
        {"an empty file gives an empty file", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rewrite(c.read), c.written) << c.name;
}

TEST_F(ActionFile, FieldsHoldingSeparatorsOrQuotesSurviveWritingAndReading)
{
    ActionTable table;
    table.names = {"look", "say"};
    table.bindings["look"] = {0, "Tab", "Look; around", true, false};
    table.bindings["say"] = {0, "T", "Say \"hi\"", true, false};

    const std::string written = FormatActionFile(table);
    // A field containing ';' is put in double quotes, and a quote inside is doubled: Say "hi"
    // becomes "Say ""hi""".
    EXPECT_EQ(written, "look;\"Look; around\";Tab;false\r\nsay;\"Say \"\"hi\"\"\";T;false\r\n");
    EXPECT_EQ(WriteActionFile("Actions.cfg", table), S_OK);

    ActionTable read;
    ASSERT_EQ(ReadActionFile("Actions.cfg", read), S_OK);
    EXPECT_EQ(read.names, table.names);
    EXPECT_EQ(read.bindings["look"].text, "Look; around");
    EXPECT_EQ(read.bindings["say"].text, "Say \"hi\"");
    // Formatting the table read back reproduces the written bytes exactly.
    EXPECT_EQ(FormatActionFile(read), written);
}

TEST_F(ActionFile, AFileThatCannotBeReadLeavesTheTableAsItWas)
{
    ActionTable table;
    table.names = {"fire"};
    table.bindings["fire"] = {0, "Space", "Fire", true, false};
    LogCapture log;
    // No file was written in this test, so the read fails, and the log must name the file.
    EXPECT_EQ(ReadActionFile("Actions.cfg", table), E_FAIL);
    EXPECT_TRUE(log.Contains("Actions.cfg"));
    EXPECT_EQ(table.names, std::vector<std::string>{"fire"});
    EXPECT_EQ(table.bindings.size(), 1u);
}
