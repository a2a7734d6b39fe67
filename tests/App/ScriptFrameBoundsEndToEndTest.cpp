// Bounds that hold for the scripts of a game folder as a whole, in the game program itself on the sample game
// folder: screen scripts that loop in one frame (five that copy, thirty that make huge strings in one library call
// each) end together within the frame's deadline and the next frame comes, with "main" and the HUD going on; and a
// list naming twelve thousand scripts, or 32 scripts at the script file limit, starts only as many scripts and as
// much source as a list may bring, without standing the game still or taking its memory, and "main" goes on.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"

#include "Script/ScriptManager.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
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

/// Scripts that loop in one frame, each run by a screen of its own.
struct LoopRow {
    const char* name;
    int loops;
    /// What each loop makes before it waits for the others, and what it does once it starts (it never yields).
    const char* setUp;
    const char* loop;
    /// What ends every loop, in the log ("" when the loops may end in more than one way).
    const char* endedBy;
};

TEST(ScriptFrameBoundsEndToEnd, ScriptsLoopingInOneFrameEndTogetherAndTheGameGoesOn)
{
    const LoopRow rows[] = {
        // Each loop copies 4 MB a turn into a string that exists already: nothing is allocated and only a deadline
        // can end it (a loop of reads of a key binding file at its limit may meet the budget first on a fast
        // machine). The five hold 60 MB at most together, well within what the scripts' heaps may share.
        {"five loops of copies", 5, "local s = ('x'):rep(2^22) local kept = s .. 'a'\n",
         "print('loops start')\nwhile true do local c = s .. 'a' end\n", "without yielding"},
        // As many as the list may name beside main and the HUD. Each turn makes a 32 MB string in one library call,
        // which nothing can cut once it runs (in a heap of 64 MB, it fails for memory only once it has built the
        // string): each call ends its loop, or a deadline or the frame's slice does.
        {"30 loops of 32 MB strings", int(ScriptManager::kMaxListedScripts) - 2, "",
         "print('loops start')\nwhile true do local s = string.rep('x', 2^25) end\n", ""},
    };
    for (const LoopRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        std::string list = "main t_system main\nhud t_interface interface\n";
        for (int i = 1; i <= row.loops; ++i)
            list += "loop" + std::to_string(i) + " t_interface interface\n";
        const fs::path game = MakeGame(folder, list);
        WriteScreen(folder, "hud");
        // Main makes a screen a pass; each loop waits for the later ones, so that all start in the same frame,
        // after the start-up's passes, and the HUD's script runs after them in that frame.
        for (int i = 1; i <= row.loops; ++i) {
            WriteScreen(folder, "loop" + std::to_string(i));
            folder.Write("game/Data/Scripts/loop" + std::to_string(i) + ".lua",
                         row.setUp + ("for i = 1, " + std::to_string(20 + row.loops - i) + " do Update() end\n") +
                             row.loop);
        }
        folder.Write("game/Data/Scripts/hud.lua", "io.stdout:setvbuf('line')\nwhile true do print('hud') Update() end\n");
        folder.Write("game/Data/Scripts/main.lua", "io.stdout:setvbuf('line')\nfor i = 1, " + std::to_string(row.loops) +
                                                       R"( do ActivateInterface(CreateInterface("loop" .. i, 0)) Update() end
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
                ended = CountOf(ReadFile(errorFile), "Script loop") >= size_t(row.loops);
            else if (++passesAfter == kPassesAfter) // it may run a pass more between the signal and its end
                kill(child, SIGTERM);
        });
        const std::string errors = folder.Read("stderr.txt");
        std::fprintf(stderr, "row %s: exit %d, peak %.0f MB, the game stood still %.2f s at most\n", row.name,
                     outcome.status, outcome.peakMegabytes, longestGap);
        EXPECT_EQ(outcome.status, 0) << errors;
        EXPECT_TRUE(ended) << errors;
        if (*row.endedBy) {
            EXPECT_EQ(CountOf(errors, row.endedBy), size_t(row.loops)) << errors;
        }
        EXPECT_LT(longestGap, double(kStandStill.count())) << errors;
        EXPECT_GE(passesAfter, kPassesAfter) << errors;
        EXPECT_GE(hudAfter, kPassesAfter - 1) << errors;
        EXPECT_EQ(errors.find("Script main"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Script hud"), std::string::npos) << errors;
    }
}

/// What a run of the game with a list of `listed` scripts ("main" and idle ones) showed until "main" had run
/// kPassesAfter passes.
struct ListedRun {
    GameOutcome outcome;
    std::string errors;
    std::optional<double> firstPass; ///< seconds from the program's start to "main"'s first pass
    int passes = 0;
};

/// `listed` scripts: "main" and others of `code` each.
ListedRun RunListed(int listed, const std::string& code = "while true do Update() end\n")
{
    TempDir folder;
    std::string list = "main t_system main\n";
    for (int i = 1; i < listed; ++i)
        list += "idle" + std::to_string(i) + " t_level level\n";
    const fs::path game = MakeGame(folder, list);
    // Only the scripts a list may start have files: the rest are names the game never reads, and a folder of
    // thousands of them would pass the bound on a folder's entries.
    for (int i = 1; i < std::min(listed, int(ScriptManager::kMaxListedScripts)); ++i)
        folder.Write("game/Data/Scripts/idle" + std::to_string(i) + ".lua", code);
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
        // Timed on the game's main thread without its waits for a processor (none yet at the start), so that a
        // busy machine does not lengthen the start-up the bound is about.
        if (!run.firstPass)
            run.firstPass = std::chrono::duration<double>(LoadFreeClock(child).Now() - start).count();
        // The program may run a pass more between the signal and its end.
        if (++run.passes == kPassesAfter)
            kill(child, SIGTERM);
    });
    run.errors = folder.Read("stderr.txt");
    return run;
}

/// A script of about `bytes` of statements, all of which the start-up compiles.
std::string ScriptOfSize(size_t bytes)
{
    const std::string line = "x = (x or 0) + 1\n";
    const std::string last = "while true do Update() end\n";
    std::string code;
    code.reserve(bytes);
    while (code.size() + line.size() + last.size() <= bytes)
        code += line;
    return code + last;
}

TEST(ScriptFrameBoundsEndToEnd, AListStartsOnlyItsBoundOfScriptsAndOfSource)
{
    struct ListRow {
        const char* name;
        int listed;
        std::string code;
        std::string logged; ///< the line that says what was not started
    };
    const ListRow rows[] = {
        {"twelve thousand idle scripts", 12000, "while true do Update() end\n",
         "list.dat names 12000 scripts and may name at most " + std::to_string(ScriptManager::kMaxListedScripts)},
        {"32 scripts of 4 MB", 32, ScriptOfSize(size_t(4) << 20) ,
         "may come to " + std::to_string(ScriptManager::kMaxListedSource) + " bytes together: "},
    };
    // The same game with "main" alone: what the window, the device and the sample's start-up take before the first
    // pass on this machine now, which the long list must not lengthen by the stand-still bound.
    const ListedRun alone = RunListed(1);
    ASSERT_TRUE(alone.firstPass) << alone.errors;
    for (const ListRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ListedRun run = RunListed(row.listed, row.code);
        std::fprintf(stderr, "row %s: exit %d, peak %.0f MB, first pass at %.2f s (alone at %.2f s)\n", row.name,
                     run.outcome.status, run.outcome.peakMegabytes, run.firstPass.value_or(-1), *alone.firstPass);
        EXPECT_EQ(run.outcome.status, 0) << run.errors;
        EXPECT_GE(run.passes, kPassesAfter) << run.errors;
        ASSERT_TRUE(run.firstPass) << run.errors;
        EXPECT_LT(*run.firstPass - *alone.firstPass, double(kStandStill.count()))
            << "first pass at " << *run.firstPass << " s, alone at " << *alone.firstPass << " s\n" << run.errors;
        EXPECT_LT(run.outcome.peakMegabytes, 1500.0) << run.errors;
        EXPECT_EQ(CountOf(run.errors, row.logged), 1u) << run.errors;
    }
}

} // namespace
