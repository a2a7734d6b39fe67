// The game program on copies of the sample game folder whose screens and particle table name large pictures: one
// file named in many spellings (the file system matches names without regard to case) is decoded once, and
// pictures past what the game may hold of them are not loaded, with a log line, their names getting the fallback
// texture. Whatever the rows name, the game never stands still long, holds less than the bound below, and "main"
// goes on. The pictures are run-length TGA files of one colour: small on the disk, large once decoded.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

/// The longest the game may stand still between two passes, on a sanitizer build of a loaded machine.
constexpr double kStandStillSeconds = 8;
/// What the game may hold at most, whatever its folder holds (a sanitizer build holds more than a plain one).
constexpr double kPeakMegabytesBound = 1536;
/// The passes "main" runs after its last screen, to show that it goes on.
constexpr int kPassesAfter = 30;

/// A run-length TGA of `side` x `side` pixels of one 32-bit colour.
std::string OneColourTga(uint32_t side, uint32_t bgra)
{
    std::string tga(18, '\0');
    tga[2] = 10; // run-length true colour
    tga[12] = char(side & 0xFF);
    tga[13] = char(side >> 8);
    tga[14] = char(side & 0xFF);
    tga[15] = char(side >> 8);
    tga[16] = 32;
    tga[17] = 0x28; // top row first, 8 alpha bits
    const std::string pixel{char(bgra), char(bgra >> 8), char(bgra >> 16), char(bgra >> 24)};
    std::string packet = std::string(1, char(0xFF)) + pixel; // 128 pixels of the colour
    const uint64_t packets = uint64_t(side) * side / 128;
    tga.reserve(tga.size() + packets * packet.size());
    for (uint64_t i = 0; i < packets; ++i)
        tga += packet;
    return tga;
}

/// `count` spellings of `name` that differ in the case of its letters (the first is `name` itself).
std::vector<std::string> Spellings(const std::string& name, int count)
{
    std::vector<std::string> spellings;
    for (int variant = 0; variant < count; ++variant) {
        std::string spelling = name;
        int bit = 0;
        for (char& c : spelling)
            if (c >= 'a' && c <= 'z' && (variant >> bit++) & 1)
                c = char(c - 'a' + 'A');
        spellings.push_back(spelling);
    }
    return spellings;
}

/// A screen layout named `name` whose texture is `texture`.
std::string Layout(const std::string& name, const std::string& texture)
{
    return name + "\n" + texture + ",256,16\nlight,off,0,0,0,0,0,0\nwindow\npanel 0,0,64,64,1,1,14,14,true,stretch\n";
}

struct RunSeen {
    GameOutcome outcome;
    std::string errors;
    double longestGap = 0;       ///< the longest time between two passes of "main"
    double startToFirstPass = 0; ///< reported only: a sanitizer build's start-up alone may take minutes under load
};

class SharedFilesEndToEnd : public ::testing::Test {
public: // the rows' makers are handed the fixture

    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(VX_GAME_PROGRAM));
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        m_folder.Write("game/config.cfg",
                       "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n");
        m_folder.Write("game/Data/Scripts/list.dat", "main t_system main\n");
    }

    fs::path Game() const { return m_folder.Path() / "game"; }

    void WriteGameFile(const std::string& name, const std::string& bytes)
    {
        fs::create_directories((Game() / name).parent_path());
        std::ofstream(Game() / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    /// Screens s0, s1, ... of the textures given, which "main" makes one a pass before it goes on.
    void MakeScreens(const std::vector<std::string>& textures)
    {
        std::string list;
        for (size_t i = 0; i < textures.size(); ++i) {
            const std::string name = "s" + std::to_string(i);
            WriteGameFile("Data/Interface/" + name + "1024.int", Layout(name, textures[i]));
            list += "\"" + name + "\", ";
        }
        m_screens = list;
    }

    RunSeen Run()
    {
        m_folder.Write("game/Data/Scripts/main.lua", R"(
io.stdout:setvbuf("line")
local passes = 0
local function pass()
    passes = passes + 1
    print("pass " .. passes)
    Update()
end
pass()
local screens = {}
for _, name in ipairs({)" + m_screens + R"(}) do
    local ok, screen = pcall(CreateInterface, name, 0)
    if not ok then print("screen " .. name .. " failed: " .. tostring(screen)) end
    screens[#screens + 1] = screen
    pass()
end
print("went on")
for i = 1, )" + std::to_string(kPassesAfter) + R"( do pass() end
print("done")
KillAllTasks()
while true do Update() end
)");
        RunSeen seen;
        const auto started = Clock::now();
        std::optional<Clock::time_point> lastPass;
        // The game's main thread, timed without its waits for a processor that other programs hold; the start-up
        // figure, only printed, is the wall clock's.
        std::optional<LoadFreeClock> gameClock;
        seen.outcome = RunGameProgram(VX_GAME_PROGRAM, Game(), m_folder.Path() / "stderr.txt",
                                      [&](const std::string& line, pid_t child) {
            if (line.rfind("pass ", 0) != 0)
                return;
            if (!gameClock)
                gameClock.emplace(child);
            const auto now = gameClock->Now();
            if (lastPass)
                seen.longestGap = std::max(seen.longestGap, std::chrono::duration<double>(now - *lastPass).count());
            else
                seen.startToFirstPass = std::chrono::duration<double>(Clock::now() - started).count();
            lastPass = now;
        });
        seen.errors = m_folder.Read("stderr.txt");
        return seen;
    }

    TempDir m_folder;
    std::string m_screens;
};

TEST_F(SharedFilesEndToEnd, PicturesAreDecodedOncePerFileAndHeldWithinOneBudgetWhileMainGoesOn)
{
    struct Row {
        const char* name;
        std::function<void(SharedFilesEndToEnd&)> make;
        bool refusals; ///< whether pictures past the budget are met
    };
    const Row rows[] = {
        {"one 2048 x 2048 picture named 48 ways by screens",
         [](SharedFilesEndToEnd& t) {
             t.WriteGameFile("Data/Textures/sharedpicture.tga", OneColourTga(2048, 0xFF336699));
             t.MakeScreens(Spellings("sharedpicture.tga", 48));
         },
         false},
        {"one 2048 x 2048 picture named 60 ways by particles.dat",
         [](SharedFilesEndToEnd& t) {
             t.WriteGameFile("Data/Textures/sharedpicture.tga", OneColourTga(2048, 0xFF996633));
             std::string table = t.m_folder.Read("game/Data/particles.dat");
             int i = 0;
             for (const std::string& spelling : Spellings("sharedpicture.tga", 60))
                 table += "shared" + std::to_string(i++) + " " + spelling + " particle.fx 1 1 1 0 2\n";
             t.WriteGameFile("Data/particles.dat", table);
             t.MakeScreens({});
         },
         false},
        {"twelve 4096 x 4096 pictures, a screen each",
         [](SharedFilesEndToEnd& t) {
             std::vector<std::string> textures;
             for (uint32_t i = 0; i < 12; ++i) {
                 textures.push_back("big" + std::to_string(i) + ".tga");
                 t.WriteGameFile("Data/Textures/" + textures.back(), OneColourTga(4096, 0xFF000000u | (i * 20)));
             }
             t.MakeScreens(textures);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Game());
        SetUp();
        row.make(*this);
        const RunSeen seen = Run();
        const std::string& out = seen.outcome.output;
        EXPECT_EQ(seen.outcome.status, 0) << seen.errors;
        EXPECT_EQ(seen.outcome.signal, 0) << seen.errors;
        for (const char* sign : {"Sanitizer", "runtime error"})
            EXPECT_EQ(seen.errors.find(sign), std::string::npos) << sign << " in:\n" << seen.errors;
        EXPECT_NE(out.find("went on\n"), std::string::npos) << out << seen.errors;
        EXPECT_NE(out.find("done\n"), std::string::npos) << out << seen.errors;
        EXPECT_EQ(out.find(" failed: "), std::string::npos) << out << seen.errors;
        EXPECT_LT(seen.longestGap, kStandStillSeconds) << seen.errors;
        EXPECT_LT(seen.outcome.peakMegabytes, kPeakMegabytesBound) << seen.errors;
        // A file named many ways is loaded once, so it never meets the budget; distinct large pictures do.
        EXPECT_EQ(seen.errors.find("would take the pictures past their budget") != std::string::npos, row.refusals)
            << seen.errors;
        std::fprintf(stderr, "row %s: peak %.0f MB, the game stood still %.2f s at most, first pass after %.1f s\n",
                     row.name, seen.outcome.peakMegabytes, seen.longestGap, seen.startToFirstPass);
    }
}

} // namespace
