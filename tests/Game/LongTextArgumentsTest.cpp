// Script functions handed texts far longer than any name or line they expect: what they log shows a readable start
// of each text and its length, never the whole of it. Every registered function is called, so that one added later
// is covered too; once with nothing but the game data, once with the interface's screens and fonts. The calls
// change settings and game data at will, so they run in a child process that leaves this one as it was.

#include "GameInterfaceSupport.h"
#include "GameTestSupport.h"

#include "Script/ScriptFunctions.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kHugeText = size_t(1) << 20;
/// A log line may show a few texts, each cut to its start.
constexpr size_t kReadableLine = 1000;

/// Calls every registered script function with four huge texts; the functions whose logs hold a line that is not
/// readable, or that shows a huge text without its length, each with the start of its log.
std::string FunctionsLoggingWholeTexts(lua_State* L)
{
    lua_pushstring(L, std::string(kHugeText, 'x').c_str());
    lua_setglobal(L, "huge");
    std::string found;
    for (const ScriptFunction& entry : ScriptFunctionsInOrder()) {
        if (!entry.function)
            continue;
        LogCapture log;
        luatest::Run(L, std::string("pcall(") + entry.name + ", huge, huge, huge, huge)");
        bool readable = !log.Contains("xxx") || log.Contains("... (1048576 bytes)");
        std::istringstream lines(log.Text());
        for (std::string line; std::getline(lines, line);)
            readable = readable && line.size() < kReadableLine;
        if (!readable)
            found += std::string(entry.name) + ": " + log.Text().substr(0, 200) + "\n";
    }
    return found;
}

/// In the child: says which functions log whole texts, and ends without the teardown, as a death test's child does;
/// the game folder its own fixture made goes with it.
[[noreturn]] void ReportAndEnd(lua_State* L, const std::filesystem::path& folder)
{
    const std::string found = FunctionsLoggingWholeTexts(L);
    std::fputs(found.c_str(), stderr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    _exit(found.empty() ? 0 : 1);
}

} // namespace

using LongTextArgumentsDeathTest = GameTest;

TEST_F(LongTextArgumentsDeathTest, EveryScriptFunctionLogsOnlyTheStartOfItsTexts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportAndEnd(L, m_folder.Path()), ::testing::ExitedWithCode(0), "");
}

using LongTextArgumentsOnScreensDeathTest = GameInterfaceTest;

TEST_F(LongTextArgumentsOnScreensDeathTest, EveryScriptFunctionLogsOnlyTheStartOfItsTexts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportAndEnd(L, m_folder.Path()), ::testing::ExitedWithCode(0), "");
}
