// A script that calls a failing function in a loop, in the game program itself on the sample game folder: each turn
// makes a report, and the log must stay readable and small while the game goes on. Each place in the program writes
// its first reports and then a bounded number a second, with a count of what it left out; names a script hands the
// engine reach the log with their control bytes escaped, so that no script can retitle, clear or colour the
// terminal the game's standard error goes to. A script's own writes to standard error are bounded and escaped too.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"

#include "Base/Log.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

/// The longest a flood may stand the game still, on a sanitizer build of a loaded machine.
constexpr std::chrono::seconds kStandStill{8};
/// The passes the game must run after a row's end to have gone on.
constexpr int kPassesAfter = 30;
/// The most the whole run may write to standard error: its start, the flood's first reports and counts, and the
/// row's end. A flood the log does not bound writes megabytes in one pass.
constexpr size_t kLogBytes = 256 * 1024;

struct FloodRow {
    const char* name;
    const char* loop;  ///< the body of the row's endless loop
    const char* first; ///< what its first report says, which the log must keep
};

struct FloodOutcome {
    bool ended = false;    ///< the row's script was reported failed
    double longestGap = 0; ///< the longest time between two passes of "main" from the loop's start on
    int passesAfter = 0;   ///< passes of "main" seen after the row's failure
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs the game with "main" printing each pass and the row's loop in a script of its own, run by a screen; the
/// game is stopped once it has run kPassesAfter passes past the row's end. Its standard error goes to `errors`.
FloodOutcome RunRow(const FloodRow& row, std::string& errors, int& status)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    fs::copy(VX_GAME_FOLDER, game, fs::copy_options::recursive);
    folder.Write("game/config.cfg", "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n");
    folder.Write("game/Data/Scripts/list.dat", "main t_system main\nrow t_interface interface\n");
    // The row's script runs as a screen's: the screen "row" is the results screen with the row's script.
    std::string layout = folder.Read("game/Data/Interface/results1024.int");
    layout.replace(0, layout.find('\n'), "row");
    folder.Write("game/Data/Interface/row1024.int", layout);
    folder.Write("game/Data/Scripts/main.lua", R"(
io.stdout:setvbuf("line")
ActivateInterface(CreateInterface("row", 0))
local passes = 0
while true do
    passes = passes + 1
    print("pass " .. passes)
    Update()
end
)");
    // The loop starts once the start-up's passes are over.
    folder.Write("game/Data/Scripts/row.lua", std::string("for i = 1, 20 do Update() end\nprint('row starts')\n"
                                                          "local i = 0\nwhile true do i = i + 1 ") +
                                                  row.loop + " end\n");

    FloodOutcome seen;
    std::optional<Clock::time_point> lastPass;
    std::optional<LoadFreeClock> gameClock; // the game's main thread: its waits for a busy processor are left out
    const fs::path errorFile = folder.Path() / "stderr.txt";
    const GameOutcome outcome = RunGameProgram(VX_GAME_PROGRAM, game, errorFile, [&](const std::string& line,
                                                                                     pid_t child) {
        if (!gameClock)
            gameClock.emplace(child);
        const Clock::time_point now = gameClock->Now();
        if (line == "row starts") {
            lastPass = now;
            return;
        }
        if (line.rfind("pass ", 0) != 0 || !lastPass)
            return;
        seen.longestGap = std::max(seen.longestGap, std::chrono::duration<double>(now - *lastPass).count());
        lastPass = now;
        if (seen.ended) {
            if (++seen.passesAfter == kPassesAfter)
                kill(child, SIGTERM);
            return;
        }
        seen.ended = ReadFile(errorFile).find("Script row ") != std::string::npos;
    });
    errors = folder.Read("stderr.txt");
    status = outcome.status;
    return seen;
}

/// The end of `text`, where a run's last reports are, escaped as the log should have been.
std::string Tail(const std::string& text)
{
    return EscapeControlBytes(text.substr(text.size() - std::min<size_t>(text.size(), 4000)));
}

TEST(LogFloodEndToEnd, AFloodOfFailingCallsLeavesTheLogSmallEscapedAndTheGameGoingOn)
{
    const FloodRow rows[] = {
        {"InitLevel of a missing level", "InitLevel('no_such_level', false, false)",
         "InitLevel: the level \"no_such_level\" did not load"},
        {"StartLevel with no level", "StartLevel()", "StartLevel: no level exists; nothing is started"},
        // A name of its own at every turn, made to retitle the terminal, clear it and turn it red.
        {"missing levels named with escape bytes", "InitLevel('\\27]0;owned\\7\\27[2J\\27[31m\\194\\155' .. i, false, false)",
         "InitLevel: the level \"\\x1b]0;owned\\x07\\x1b[2J\\x1b[31m\\xc2\\x9b1\" did not load"},
        // A script's own writes to standard error, the terminal's stream, with the same escape bytes.
        {"standard error written with escape bytes",
         "io.stderr:write('\\27]0;owned\\7\\27[2J\\27[31m\\194\\155' .. i .. '\\n')",
         "\\x1b]0;owned\\x07\\x1b[2J\\x1b[31m\\xc2\\x9b1\n"},
    };
    for (const FloodRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string errors;
        int status = -1;
        const FloodOutcome outcome = RunRow(row, errors, status);
        EXPECT_EQ(status, 0) << Tail(errors);
        EXPECT_TRUE(outcome.ended) << Tail(errors);
        EXPECT_LT(outcome.longestGap, double(kStandStill.count())) << Tail(errors);
        EXPECT_GE(outcome.passesAfter, kPassesAfter) << Tail(errors);
        EXPECT_LT(errors.size(), kLogBytes) << Tail(errors);
        EXPECT_NE(errors.find(row.first), std::string::npos) << Tail(errors);
        EXPECT_NE(errors.find("were left out"), std::string::npos) << Tail(errors);
        EXPECT_EQ(errors.find('\x1b'), std::string::npos) << Tail(errors);
        EXPECT_EQ(errors.find("\xC2\x9B"), std::string::npos) << Tail(errors);
        std::fprintf(stderr, "row %s: %zu bytes of log, the game stood still %.2f s at most\n", row.name,
                     errors.size(), outcome.longestGap);
    }
}

} // namespace
