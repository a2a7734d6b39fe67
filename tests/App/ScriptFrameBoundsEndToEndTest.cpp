// Bounds that hold for the scripts of a game folder as a whole, in the game program itself on the sample game
// folder: five screen scripts that loop in one frame end together within the frame's deadline and the next frame
// comes, with "main" and the HUD going on; and a list naming twelve thousand scripts starts only as many as a list
// may name, without standing the game still or taking its memory, and "main" goes on.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"

#include "Script/ScriptManager.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

/// The longest the game may stand still, on a sanitizer build of a loaded machine.
constexpr std::chrono::seconds kStandStill{8};
/// The passes of "main" and of the HUD the game must run after the loops' end to have gone on.
constexpr int kPassesAfter = 30;

/// A copy of the built game folder with the test's settings (a small window, no launcher) and `scripts` as its list.
fs::path MakeGame(const TempDir& folder, const std::string& scripts)
{
    const fs::path game = folder.Path() / "game";
    fs::copy(VX_GAME_FOLDER, game, fs::copy_options::recursive);
    folder.Write("game/config.cfg", "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n");
    folder.Write("game/Data/Scripts/list.dat", scripts);
    return game;
}

/// A screen "name" made of the sample's results layout, run by the script of the same name.
void WriteScreen(const TempDir& folder, const std::string& name)
{
    std::string layout = folder.Read("game/Data/Interface/results1024.int");
    layout.replace(0, layout.find('\n'), name);
    folder.Write("game/Data/Interface/" + name + "1024.int", layout);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(ScriptFrameBoundsEndToEnd, FiveScriptsLoopingInOneFrameEndTogetherAndTheGameGoesOn)
{
    TempDir folder;
    std::string list = "main t_system main\nhud t_interface interface\n";
    for (int i = 1; i <= 5; ++i)
        list += "loop" + std::to_string(i) + " t_interface interface\n";
    const fs::path game = MakeGame(folder, list);
    WriteScreen(folder, "hud");
    for (int i = 1; i <= 5; ++i)
        WriteScreen(folder, "loop" + std::to_string(i));
    // Each loop copies 8 MB a turn into a string that exists already: nothing is allocated and only a deadline can
    // end it (a loop of reads of a key binding file at its limit may meet the budget first on a fast machine). All
    // five start in the same frame, after the start-up's passes, and the HUD's script runs after them in that frame.
    for (int i = 1; i <= 5; ++i)
        folder.Write("game/Data/Scripts/loop" + std::to_string(i) + ".lua",
                     "local s = ('x'):rep(2^23) local kept = s .. 'a'\n"
                     "for i = 1, 20 do Update() end\nprint('loops start')\n"
                     "while true do local c = s .. 'a' end\n");
    folder.Write("game/Data/Scripts/hud.lua", "io.stdout:setvbuf('line')\nwhile true do print('hud') Update() end\n");
    folder.Write("game/Data/Scripts/main.lua", R"(
io.stdout:setvbuf("line")
for i = 1, 5 do ActivateInterface(CreateInterface("loop" .. i, 0)) end
ActivateInterface(CreateInterface("hud", 0))
while true do
    print("pass")
    Update()
end
)");

    const fs::path errorFile = folder.Path() / "stderr.txt";
    std::optional<Clock::time_point> started, lastPass;
    double longestGap = 0;
    int passesAfter = 0, hudAfter = 0;
    bool ended = false;
    std::optional<LoadFreeClock> gameClock; // the game's main thread: its waits for a busy processor are left out
    const GameOutcome outcome = RunGameProgram(VX_GAME_PROGRAM, game, errorFile,
                                               [&](const std::string& line, pid_t child) {
        if (!gameClock)
            gameClock.emplace(child);
        const Clock::time_point now = gameClock->Now();
        if (line == "loops start" && !started) {
            started = lastPass = now;
            return;
        }
        if (!started)
            return;
        if (line == "hud" && ended)
            ++hudAfter;
        if (line != "pass")
            return;
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - *lastPass).count());
        lastPass = now;
        if (!ended)
            ended = CountOf(ReadFile(errorFile), "Script loop") >= 5;
        else if (++passesAfter == kPassesAfter) // it may run a pass more between the signal and its end
            kill(child, SIGTERM);
    });
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_EQ(outcome.status, 0) << errors;
    EXPECT_TRUE(ended) << errors;
    EXPECT_EQ(CountOf(errors, "without yielding"), 5u) << errors;
    EXPECT_LT(longestGap, double(kStandStill.count())) << errors;
    EXPECT_GE(passesAfter, kPassesAfter) << errors;
    EXPECT_GE(hudAfter, kPassesAfter - 1) << errors;
    EXPECT_EQ(errors.find("Script main"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Script hud"), std::string::npos) << errors;
}

/// What a run of the game with a list of `listed` scripts ("main" and idle ones) showed until "main" had run
/// kPassesAfter passes.
struct ListedRun {
    GameOutcome outcome;
    std::string errors;
    std::optional<double> firstPass; ///< seconds from the program's start to "main"'s first pass
    int passes = 0;
};

ListedRun RunListed(int listed)
{
    TempDir folder;
    std::string list = "main t_system main\n";
    for (int i = 1; i < listed; ++i)
        list += "idle" + std::to_string(i) + " t_level level\n";
    const fs::path game = MakeGame(folder, list);
    for (int i = 1; i < listed; ++i)
        folder.Write("game/Data/Scripts/idle" + std::to_string(i) + ".lua", "while true do Update() end\n");
    folder.Write("game/Data/Scripts/main.lua", R"(
io.stdout:setvbuf("line")
local passes = 0
while true do
    passes = passes + 1
    print("pass " .. passes)
    Update()
end
)");
    ListedRun run;
    const Clock::time_point start = Clock::now();
    run.outcome = RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt",
                                 [&](const std::string& line, pid_t child) {
        if (line.rfind("pass ", 0) != 0)
            return;
        if (!run.firstPass)
            run.firstPass = std::chrono::duration<double>(Clock::now() - start).count();
        // The program may run a pass more between the signal and its end.
        if (++run.passes == kPassesAfter)
            kill(child, SIGTERM);
    });
    run.errors = folder.Read("stderr.txt");
    return run;
}

TEST(ScriptFrameBoundsEndToEnd, AListOfTwelveThousandScriptsStartsOnlyItsBound)
{
    constexpr int kListed = 12000;
    // The same game with "main" alone: what the window, the device and the sample's start-up take before the first
    // pass on this machine now, which the long list must not lengthen by the stand-still bound.
    const ListedRun alone = RunListed(1);
    ASSERT_TRUE(alone.firstPass) << alone.errors;

    const ListedRun run = RunListed(kListed);
    EXPECT_EQ(run.outcome.status, 0) << run.errors;
    EXPECT_GE(run.passes, kPassesAfter) << run.errors;
    ASSERT_TRUE(run.firstPass) << run.errors;
    EXPECT_LT(*run.firstPass - *alone.firstPass, double(kStandStill.count()))
        << "first pass at " << *run.firstPass << " s, alone at " << *alone.firstPass << " s\n" << run.errors;
    EXPECT_LT(run.outcome.peakMegabytes, 1500.0) << run.errors;
    const std::string line = "list.dat names " + std::to_string(kListed) + " scripts and may name at most " +
                             std::to_string(ScriptManager::kMaxListedScripts);
    EXPECT_EQ(CountOf(run.errors, line), 1u) << run.errors;
}

} // namespace
