// What the engine holds for scripts, in the game program itself on the sample game folder: scripts that try to make
// it hold past their share (long texts and sound names through pcall, texts hoarded and freed, screens from layouts
// at the layout limit, by `main` and by five scripts at once), and 31 scripts that grow their own heaps to their
// caps. For each, the game holds under 1.5 GB, stands still
// under 8 s, and `main` goes on: it makes its next screens after them and ends the game itself.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"

#include "Core/DataFileLimits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

/// What the game may hold at most, whatever its scripts do (a sanitizer build holds more than a plain one).
constexpr double kPeakMegabytesBound = 1536;
/// The longest the game may stand still between two passes of `main`, on a sanitizer build of a loaded machine.
constexpr double kStandStillSeconds = 8;

/// The sample's menu layout followed by text items up to the layout limit: what a hostile folder's layout may hold.
std::string LayoutAtTheLimit(const fs::path& game)
{
    std::ifstream in(game / "Data" / "Interface" / "menu1024.int", std::ios::binary);
    std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!layout.ends_with('\n'))
        layout += '\n';
    for (int i = 0;; ++i) {
        const std::string item = "text\npad" + std::to_string(i) + " large,10,10,results_title\n";
        if (layout.size() + item.size() > size_t(kLayoutFileLimit.bytes))
            break;
        layout += item;
    }
    return layout;
}

/// A layout of 200 text items, t1 to t200, for the texts scripts set.
std::string TextsLayout()
{
    std::string layout = "results\nmenu.tga,256,16\nlight,off,0,0,0,0,0,0\n";
    for (int i = 1; i <= 200; ++i)
        layout += "text\nt" + std::to_string(i) + " small,10,10,results_title\n";
    return layout;
}

struct Row {
    const char* name;
    /// Scripts listed beside main (name, code), each run by a screen of its own.
    std::vector<std::pair<std::string, std::string>> scripts;
    /// What main does first, before the passes it waits for the others.
    const char* mainFirst = "";
    /// Lines the output must hold.
    std::vector<std::string> printed;
    /// What the hoarder's last refusal must say ("" for none).
    const char* logged = "";
    /// What a hoarder prints of the calls that went through ("" for none), and the most that fit in a share.
    const char* kept = "";
    int mostKept = 0;
    /// Files the row adds to the game folder before the game starts.
    std::function<void(const fs::path& game)> files = {};
    /// Lines the log must hold.
    std::vector<std::string> loggedErrors = {};
};

/// A wave file of 8-bit silence, whose samples take twice its bytes once decoded to 16 bits.
std::string SilentWave(size_t frames)
{
    std::string bytes;
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    bytes += "RIFF";
    put(static_cast<uint32_t>(36 + frames), 4);
    bytes += "WAVEfmt ";
    for (const auto& [value, size] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {22050u, 4}, {22050u, 4}, {1u, 2}, {8u, 2}})
        put(value, size);
    bytes += "data";
    put(static_cast<uint32_t>(frames), 4);
    return bytes + std::string(frames, '\x80');
}

/// Appends `lines` to the sample's sound list.
void AddSounds(const fs::path& game, const std::string& lines)
{
    const fs::path list = game / "Data" / "Sounds" / "Sounds.dat";
    std::ifstream in(list, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && !text.ends_with('\n'))
        text += '\n';
    std::ofstream(list, std::ios::binary | std::ios::trunc) << text << lines;
}

/// Names far past a name's length, through every script function that keeps one, and large sound files: the game
/// keeps none of those names, decodes a file named in many spellings once, and decodes no more sound files than
/// its budget for them holds.
void AddNameAndSoundRows(std::vector<Row>& rows)
{
    rows.push_back({.name = "refused long names through pcall",
                    .scripts = {{"hoard", R"(
local big = ('n'):rep(8 * 2^20)
for round = 1, 4 do
    local name = round .. big
    pcall(SetPlayerName, name)
    pcall(SetProfileName, name)
    pcall(NewPlayer, name)
    pcall(SetCarInfo, name, name, name, name, name, name, name, name, name, 1, name)
    pcall(CommitCarSettings)
    Update()
end
local longest = math.max(#GetPlayerName(), #GetProfileName())
for _, part in ipairs({GetCarInfo()}) do longest = math.max(longest, #tostring(part)) end
for _, part in ipairs({GetRealCarInfo()}) do longest = math.max(longest, #tostring(part)) end
print('longest name kept ' .. longest)
)"}},
                    .printed = {},
                    .kept = "longest name kept ",
                    .mostKept = 256,
                    .loggedErrors = {"SetCarInfo: argument 1 "}});
    // Sixteen files of 48 MB of samples once decoded: past the budget for sounds after the first.
    rows.push_back({.name = "many large sound files",
                    .scripts = {},
                    .mainFirst = "for i = 1, 16 do PlaySpecialSound('large' .. i) end\n",
                    .printed = {},
                    .files =
                        [](const fs::path& game) {
                            const std::string wave = SilentWave(size_t(24) << 20);
                            std::string lines;
                            for (int i = 1; i <= 16; ++i) {
                                const std::string file = "large" + std::to_string(i) + ".wav";
                                std::ofstream(game / "Data" / "Sounds" / file, std::ios::binary) << wave;
                                lines += "large" + std::to_string(i) + ";" + file + ";2d\n";
                            }
                            AddSounds(game, lines);
                        },
                    .loggedErrors = {"bytes left for sounds"}});
    // One file of 48 MB of samples named in 40 spellings is decoded once.
    rows.push_back({.name = "one sound file in many spellings",
                    .scripts = {},
                    .mainFirst = "for i = 1, 40 do PlaySpecialSound('spelled' .. i) end\n",
                    .printed = {},
                    .files = [](const fs::path& game) {
                        std::ofstream(game / "Data" / "Sounds" / "spelled.wav", std::ios::binary)
                            << SilentWave(size_t(24) << 20);
                        std::string lines;
                        for (int i = 1; i <= 40; ++i) {
                            std::string spelling = "spelled.wav";
                            for (size_t c = 0; c < spelling.size(); ++c)
                                if ((i >> (c % 6)) & 1)
                                    spelling[c] = static_cast<char>(std::toupper(spelling[c]));
                            const char* folders[] = {"", ".\\", "..\\SOUNDS\\", "none\\..\\"};
                            lines += "spelled" + std::to_string(i) + ";" + folders[i % 4] + spelling + ";2d\n";
                        }
                        AddSounds(game, lines);
                    }});
}

/// The scripts' common start: the screen of texts, and a pass.
constexpr const char* kTexts = "local s = CreateInterface('texts', 0)\nUpdate()\n";

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    rows.push_back({"refused long texts through pcall",
                    {{"hoard", std::string(kTexts) + R"(
local big = ('x'):rep(2 * 2^20)
local ok, last = 0, ''
for i = 1, 100 do
    local done, err = pcall(SetText, s, 't' .. i, big)
    if done then ok = ok + 1 else last = err end
    Update()
end
print('texts kept ' .. ok .. ', ' .. last)
)"}},
                    "",
                    {},
                    "SetText: the engine holds",
                    "texts kept ",
                    32});
    rows.push_back({"refused sound names through pcall",
                    {{"hoard", R"(
local big = ('s'):rep(4 * 2^20)
local ok, last = 0, ''
for i = 1, 300 do
    local done, err = pcall(PlaySpecialSound, i .. big)
    if done then ok = ok + 1 else last = err end
    Update()
end
print('names kept ' .. ok .. ', ' .. last)
)"}},
                    "",
                    {},
                    "PlaySpecialSound: the engine holds",
                    "names kept ",
                    16});
    // Twelve rounds of three texts of 4 MB on items not used before, each set back to "" after: what is freed is
    // given back, so no round is refused.
    rows.push_back({"texts hoarded then freed",
                    {{"hoard", std::string(kTexts) + R"(
local big = ('x'):rep(4 * 2^20)
for round = 0, 11 do
    for i = 1, 3 do SetText(s, 't' .. (round * 3 + i), big) end
    Update()
    for i = 1, 3 do SetText(s, 't' .. (round * 3 + i), '') end
    Update()
end
print('hoarded and freed')
)"}},
                    "",
                    {"hoarded and freed"}});
    AddNameAndSoundRows(rows);
    rows.push_back({"main makes a screen from a layout at the limit",
                    {},
                    "ActivateInterface(CreateInterface('big', 0))\n",
                    {}});
    std::vector<std::pair<std::string, std::string>> five;
    for (int i = 1; i <= 5; ++i)
        five.emplace_back("big" + std::to_string(i), "ActivateInterface(CreateInterface('big', 0))\nprint('made "
                                                         "big" + std::to_string(i) + "')\n");
    rows.push_back({"five scripts make a screen each from a layout at the limit", five, "", {"made big5"}, ""});
    // Thirty-one scripts each grow their heaps a megabyte a pass up to their own cap: together they meet what the
    // scripts' heaps may hold, and each keeps what it has.
    std::vector<std::pair<std::string, std::string>> hoarders;
    for (int i = 1; i <= 31; ++i)
        hoarders.emplace_back("heap" + std::to_string(i), R"(
local big, kept, last = ('x'):rep(2^20), {}, 'none'
for i = 1, 70 do
    local done, err = pcall(function() kept[i] = big .. i end)
    if not done then last = err end
    Update()
end
print('heap hoarded: ' .. last)
)");
    rows.push_back({.name = "31 scripts hoard in their heaps",
                    .scripts = hoarders,
                    .mainFirst = "",
                    .printed = {},
                    .loggedErrors = {"the scripts' heaps hold"}});
    return rows;
}

struct RowOutcome {
    GameOutcome game;
    std::string errors;
    double longestGap = 0; ///< the longest time between two passes of main
};

RowOutcome RunRow(const Row& row)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    fs::copy(VX_GAME_FOLDER, game, fs::copy_options::recursive);
    folder.Write("game/config.cfg", "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n");
    folder.Write("game/Data/Interface/big1024.int", LayoutAtTheLimit(game));
    folder.Write("game/Data/Interface/texts1024.int", TextsLayout());
    if (row.files)
        row.files(game);
    // Each of the others runs as the script of a screen of its own that main makes and activates first: the results
    // screen under the script's name.
    const std::string results = folder.Read("game/Data/Interface/results1024.int");
    std::string list = "main t_system main\n";
    std::string startOthers;
    for (const auto& [name, code] : row.scripts) {
        list += name + " t_interface interface\n";
        folder.Write("game/Data/Scripts/" + name + ".lua", "io.stdout:setvbuf('line')\n" + code +
                                                               "while true do Update() end\n");
        folder.Write("game/Data/Interface/" + name + "1024.int", name + results.substr(results.find('\n')));
        // A screen a pass: many screens in one pass would stand the game still for their loads.
        startOthers += "ActivateInterface(CreateInterface('" + name + "', 0))\nprint('pass 0')\nUpdate()\n";
    }
    folder.Write("game/Data/Scripts/list.dat", list);
    // Main waits the others' passes out (they end theirs in fewer), then makes its next screens and ends the game.
    folder.Write("game/Data/Scripts/main.lua", std::string("io.stdout:setvbuf('line')\nprint('pass 0')\n") +
                                                   startOthers + row.mainFirst + R"(
for pass = 1, 400 do
    print('pass ' .. pass)
    Update()
end
for i = 1, 3 do
    ActivateInterface(CreateInterface('results', 0))
    print('next screen ' .. i)
    Update()
end
print('main went on')
KillAllTasks()
while true do Update() end
)");

    RowOutcome seen;
    std::optional<Clock::time_point> lastPass;
    std::optional<LoadFreeClock> gameClock; // the game's main thread: its waits for a busy processor are left out
    seen.game = RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt",
                               [&](const std::string& line, pid_t child) {
        if (line.rfind("pass ", 0) != 0 && line.rfind("next screen ", 0) != 0)
            return;
        if (!gameClock)
            gameClock.emplace(child);
        const Clock::time_point now = gameClock->Now();
        if (lastPass)
            seen.longestGap = std::max(seen.longestGap, std::chrono::duration<double>(now - *lastPass).count());
        lastPass = now;
    }, {"LSAN_OPTIONS=suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0"});
    seen.errors = folder.Read("stderr.txt");
    return seen;
}

TEST(HeldMemoryEndToEnd, ScriptsPastTheirShareAreRefusedWhileTheGameHoldsLittleAndMainGoesOn)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const RowOutcome outcome = RunRow(row);
        const std::string& output = outcome.game.output;
        std::fprintf(stderr, "row %s: exit %d, peak %.0f MB, the game stood still %.2f s at most\n", row.name,
                     outcome.game.status, outcome.game.peakMegabytes, outcome.longestGap);
        EXPECT_EQ(outcome.game.status, 0) << output << outcome.errors;
        EXPECT_NE(output.find("main went on\n"), std::string::npos) << output << outcome.errors;
        EXPECT_EQ(outcome.errors.find("Script main "), std::string::npos) << outcome.errors;
        EXPECT_LT(outcome.game.peakMegabytes, kPeakMegabytesBound) << outcome.errors;
        EXPECT_LT(outcome.longestGap, kStandStillSeconds) << outcome.errors;
        for (const char* sign : {"Sanitizer", "runtime error"})
            EXPECT_EQ(outcome.errors.find(sign), std::string::npos) << sign << " in:\n" << outcome.errors;
        for (const std::string& line : row.loggedErrors)
            EXPECT_NE(outcome.errors.find(line), std::string::npos) << line << " in:\n" << outcome.errors;
        for (const std::string& line : row.printed)
            EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << " in:\n" << output << outcome.errors;
        if (*row.logged) {
            EXPECT_NE(output.find(row.logged), std::string::npos) << output;
        }
        // A refused call keeps nothing: the hoarder kept no more than its share holds.
        if (*row.kept) {
            const size_t at = output.find(row.kept);
            ASSERT_NE(at, std::string::npos) << output << outcome.errors;
            EXPECT_LE(std::stoi(output.substr(at + std::strlen(row.kept))), row.mostKept) << output;
        }
    }
}

} // namespace
