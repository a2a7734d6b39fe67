// The game program itself on a copy of the sample game folder: SDL's offscreen driver, and no display for the
// launcher, which then falls back to starting the game.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = VX_GAME_PROGRAM;
        ASSERT_TRUE(fs::exists(m_program)) << m_program;
        CopyBeaconGame(Game());
    }

    fs::path Game() const { return m_folder.Path() / "game"; }
    std::string ReadGame(const std::string& name) const { return m_folder.Read("game/" + name); }

    /// Runs the program in the game folder. `onLine` sees each line of its output as it comes.
    GameOutcome RunGame(const std::function<void(const std::string& line, pid_t child)>& onLine = {})
    {
        GameOutcome outcome = RunGameProgram(m_program, Game(), m_folder.Path() / "stderr.txt", onLine);
        if (outcome.status != 0)
            ADD_FAILURE() << "standard error:\n" << m_folder.Read("stderr.txt");
        return outcome;
    }

    /// The number of "name = value" lines ended by CR LF that make up the whole text; a line of any other form
    /// fails the test.
    static size_t CountSettingLines(const std::string& text)
    {
        size_t count = 0;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2, ++count) {
            const std::string line = text.substr(start, end - start);
            const size_t equals = line.find(" = ");
            EXPECT_TRUE(equals != std::string::npos && equals > 0 && equals + 3 < line.size() &&
                        line.find_first_of(" =", equals + 3) == std::string::npos)
                << line;
        }
        EXPECT_EQ(start, text.size()) << "text after the last line end";
        return count;
    }

    /// The lines of an output; the number in a line "passes N (...)" is replaced by "N" when it is a count.
    static std::vector<std::string> OutputLines(const std::string& output)
    {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("passes ", 0) == 0) {
                const size_t end = line.find(' ', 7);
                const std::string count = line.substr(7, end - 7);
                if (!count.empty() && count[0] != '0' && count.find_first_not_of("0123456789") == std::string::npos)
                    line = "passes N" + line.substr(7 + count.size());
            }
            lines.push_back(line);
        }
        return lines;
    }

    TempDir m_folder;
    fs::path m_program;
};

} // namespace

TEST_F(EndToEnd, SampleGameRunsAndEndsCleanly)
{
    const std::string bindings = ReadGame("Actions.cfg");
    ASSERT_FALSE(bindings.empty());
    // The build keeps a config.cfg that already exists, so the width is whatever the folder held before the run.
    const std::string before = ReadGame("config.cfg");
    const size_t widthAt = before.find("screenWidth = ");
    ASSERT_NE(widthAt, std::string::npos);
    const std::string widthLine = before.substr(widthAt, before.find("\r\n", widthAt) + 2 - widthAt);
    {
        std::ofstream config(Game() / "config.cfg", std::ios::binary | std::ios::app);
        config << "unknownKey = 7\r\n";
    }

    const GameOutcome first = RunGame();
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(OutputLines(first.output), (std::vector<std::string>{"handle round trip ok", "echo a|b||c,d",
                                                                   "hello group", "passes N (time)", "release_all"}));
    EXPECT_EQ(first.output.back(), '\n');

    EXPECT_EQ(ReadGame("Actions.cfg"), bindings);
    const std::string config = ReadGame("config.cfg");
    EXPECT_EQ(CountSettingLines(config), 33u);
    EXPECT_NE(config.find(widthLine), std::string::npos);
    EXPECT_NE(config.find("\r\nunknownKey = 7\r\n"), std::string::npos);

    // The files written by a run are read back and written again unchanged.
    const GameOutcome second = RunGame();
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(ReadGame("Actions.cfg"), bindings);
    EXPECT_EQ(ReadGame("config.cfg"), config);
}

TEST_F(EndToEnd, TerminationAndHangUpEndTheRunCleanly)
{
    std::ofstream(Game() / "Data" / "Scripts" / "main.lua", std::ios::trunc) << R"(
local passes = 0
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "release_all" then
            print("release_all")
        end
    end
    passes = passes + 1
    if passes <= 10 then
        print("pass " .. passes)
        io.stdout:flush()
    end
    Update()
end
)";
    const std::string bindings = ReadGame("Actions.cfg");

    for (const int stop : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        fs::remove(Game() / "config.cfg");
        bool signalled = false;
        const GameOutcome outcome = RunGame([&](const std::string& line, pid_t child) {
            if (line == "pass 10" && !signalled) {
                signalled = true;
                kill(child, stop);
            }
        });
        EXPECT_TRUE(signalled);
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output.substr(outcome.output.size() - std::min<size_t>(outcome.output.size(), 12)),
                  "release_all\n");
        EXPECT_EQ(ReadGame("Actions.cfg"), bindings);
        EXPECT_EQ(CountSettingLines(ReadGame("config.cfg")), 32u);
    }
}

TEST_F(EndToEnd, SamplePlaysItsThemeWithoutDeviceErrors)
{
    ASSERT_TRUE(fs::exists(Game() / "Data" / "Music" / "theme.ogg"));
    const GameOutcome run = RunGame();
    EXPECT_EQ(run.status, 0);
    const std::string errors = m_folder.Read("stderr.txt");
    EXPECT_EQ(errors.find("DXError"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Sounds.dat"), std::string::npos) << errors;
}
