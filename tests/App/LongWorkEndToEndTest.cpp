// Long engine work that scripts ask for (level, screen, texture and model loads) in the game program itself, on the
// sample game folder: a script falls back from a level that fails to load to the sample's in the same pass, and a
// loop of each long-work function over a file at its kind's size limit ends as a script error within a few seconds,
// while the game goes on. The text rows (a screen's layout, a model's description) hold only where the text readers
// are linear in the size of their text: one quadratic read of a megabyte stands the game still longer than the bound.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"

#include "Core/DataFileLimits.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

/// The longest a loop of long work may stand the game still, on a sanitizer build. The game's main thread is timed on
/// a LoadFreeClock, which leaves out its waits for a processor that other programs hold: a machine loaded by parallel
/// builds and tests stretches the loop on the wall by as much as it likes, while the pass's deadline, counted on the
/// wall, only ends it sooner.
constexpr std::chrono::seconds kStandStill{8};
/// The passes the game must run after a row's end to have gone on.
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

/// A file of `size` bytes whose first bytes are `head` and the rest zeros, made without writing them.
void WriteSparse(const fs::path& path, const std::string& head, int64_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << head;
    fs::resize_file(path, static_cast<uintmax_t>(size));
}

/// An uncompressed 32-bit TGA header of 4096 x 4096 pixels (64 MB of them).
std::string TgaHeader()
{
    std::string header(18, '\0');
    header[2] = 2;
    header[12] = header[14] = 0;
    header[13] = header[15] = 0x10;
    header[16] = 32;
    return header;
}

TEST(LongWorkEndToEnd, AScriptFallsBackFromAMissingLevelToTheSampleLevelInOnePass)
{
    TempDir folder;
    const fs::path game = MakeGame(folder, "main t_system main\n");
    folder.Write("game/Data/Scripts/main.lua", R"(
local missing = InitLevel("no_such_level", false, false)
local sample = InitLevel("level1", false, false)
local hud = CreateInterface("hud", 0)
print("loads " .. tostring(missing) .. " " .. tostring(sample) .. " " .. tostring(PointerToString(hud) ~= "0"))
Update()
print("done")
KillAllTasks()
while true do Update() end
)");
    const GameOutcome outcome = RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt");
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_EQ(outcome.status, 0) << errors;
    EXPECT_NE(outcome.output.find("loads false true true\n"), std::string::npos) << outcome.output << errors;
    EXPECT_NE(outcome.output.find("done\n"), std::string::npos) << outcome.output << errors;
    EXPECT_EQ(errors.find("Script main"), std::string::npos) << errors;
}

/// A loop of one long-work function over a file as large as its loader accepts.
struct LoopRow {
    const char* name;
    const char* file;  ///< the game file the loop reads
    std::string head;  ///< its first bytes; zeros follow up to the limit
    int64_t limit;     ///< its kind's size limit
    const char* call;  ///< one turn of the loop
    const char* description = ""; ///< Data/Meshes/row.rdf, when the call loads it
};

/// What a row's run showed: how long the row's loop stood the game still and whether the game went on after it.
struct LoopOutcome {
    bool ended = false;          ///< the row's script was reported failed
    std::string message;         ///< its failure line
    double seconds = 0;          ///< from the loop's start to its failure being seen
    double longestGap = 0;       ///< the longest time between two passes of "main" while the row ran
    int passesAfter = 0;         ///< passes of "main" seen after the failure
};

/// The first line of `text` that holds `what`, or "".
std::string LineWith(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return "";
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

class LongWorkLoops : public ::testing::Test {
protected:
    /// Runs the game with "main" printing each pass and the row's loop in a script of its own, run by a screen; the
    /// game is stopped once it has run kPassesAfter passes past the row's end.
    LoopOutcome RunRow(const LoopRow& row, std::string& errors)
    {
        TempDir folder;
        const fs::path game = MakeGame(folder, "main t_system main\nrow t_interface interface\n");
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
                                                              "while true do ") +
                                                      row.call + " end\n");
        WriteSparse(game / row.file, row.head, row.limit);
        if (*row.description)
            folder.Write("game/Data/Meshes/row.rdf", row.description);

        LoopOutcome seen;
        std::optional<Clock::time_point> started, ended, lastPass;
        std::optional<LoadFreeClock> gameClock; // the game's main thread
        const fs::path errorFile = folder.Path() / "stderr.txt";
        const GameOutcome outcome = RunGameProgram(VX_GAME_PROGRAM, game, errorFile,
                                                   [&](const std::string& line, pid_t child) {
            if (!gameClock)
                gameClock.emplace(child);
            const Clock::time_point now = gameClock->Now();
            if (line == "row starts") {
                started = lastPass = now;
                return;
            }
            if (line.rfind("pass ", 0) != 0 || !started)
                return;
            seen.longestGap = std::max(seen.longestGap, std::chrono::duration<double>(now - *lastPass).count());
            lastPass = now;
            if (ended) {
                if (++seen.passesAfter == kPassesAfter)
                    kill(child, SIGTERM);
                return;
            }
            seen.message = LineWith(ReadFile(errorFile), "Script row ");
            if (!seen.message.empty()) {
                ended = now;
                seen.ended = true;
                seen.seconds = std::chrono::duration<double>(now - *started).count();
            }
        });
        errors = folder.Read("stderr.txt");
        EXPECT_EQ(outcome.status, 0) << row.name;
        return seen;
    }

    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(LongWorkLoops, EachEndsAsAScriptErrorWithinTheBoundAndTheGameGoesOn)
{
    const LoopRow rows[] = {
        {"a texture's size", "Data/Textures/big.tga", TgaHeader(), kTextureFileLimit.bytes,
         "GetTextureSize('Data\\\\Textures\\\\big.tga')"},
        {"a screen", "Data/Interface/big1024.int", "", kLayoutFileLimit.bytes, "pcall(CreateInterface, 'big', 0)"},
        {"a model's description", "Data/Meshes/big.rdf", "", kDescriptionFileLimit.bytes,
         "LoadRenderObject('big.rdf', 195)"},
        {"a model's mesh", "Data/Meshes/big.p3d", "", kMeshFileLimit.bytes, "LoadRenderObject('row.rdf', 195)",
         "mesh = big.p3d\n[row]\neffectfile = simple.fx\ntexturefile1 = wood.tga\n"},
        {"a model's texture", "Data/Textures/big.tga", TgaHeader(), kTextureFileLimit.bytes,
         "LoadRenderObject('row.rdf', 195)", "mesh = crate.p3d\n[crate]\neffectfile = simple.fx\ntexturefile1 = big.tga\n"},
        {"a level", "Data/Levels/big.lvl", "", kLevelFileLimit.bytes, "InitLevel('big', false, false)"},
    };
    for (const LoopRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string errors;
        const LoopOutcome outcome = RunRow(row, errors);
        EXPECT_TRUE(outcome.ended) << errors;
        EXPECT_NE(outcome.message.find("without yielding"), std::string::npos) << outcome.message;
        EXPECT_LT(outcome.seconds, double(kStandStill.count())) << errors;
        EXPECT_LT(outcome.longestGap, double(kStandStill.count())) << errors;
        EXPECT_GE(outcome.passesAfter, kPassesAfter) << errors;
        std::fprintf(stderr, "row %s: ended after %.2f s, the game stood still %.2f s at most: %s\n", row.name,
                     outcome.seconds, outcome.longestGap, outcome.message.c_str());
    }
}

} // namespace
