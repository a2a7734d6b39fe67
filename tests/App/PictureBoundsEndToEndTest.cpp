// The game program on the sample game folder with hostile and large pictures where the game reads textures: a JPEG
// of many empty scans as a screen's, the menus' and a font's texture, a loop of loads of a plain texture at the
// texture file limit, a DDS naming 67 M pixels, and a 4096 x 4096 picture in each format. Each row's work runs in a
// screen's script once "main" is passing; the game must never stand still 8 s, must hold under 1.5 GB, and "main"
// must go on after the row. The fixtures are made here, byte by byte.

#include "GameProgram.h"
#include "Render/PictureFixtures.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadClock.h"

#include "Core/DataFileLimits.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using picture_fixtures::Bytes;

namespace {

/// The longest the game may stand still, on a sanitizer build of a loaded machine.
constexpr double kStandStillSeconds = 8;
/// What the game may hold at most, whatever its folder holds (a sanitizer build holds more than a plain one).
constexpr double kPeakMegabytesBound = 1536;
/// The passes "main" must run after a row's end to have gone on.
constexpr int kPassesAfter = 30;

/// The hostile JPEG: 4096 x 4096 pixels and 64 KB of scans that hold no data.
Bytes HostileJpeg()
{
    return picture_fixtures::EmptyScansJpeg(4096, 4096, picture_fixtures::EmptyScansFitting(4096, 4096, 64 << 10));
}

struct Row {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files; ///< written into the game folder
    const char* work;    ///< the row script's work, run once "main" is passing
    const char* logged;  ///< what the log must say, "" for nothing
    bool scriptEnds = false; ///< the row's work ends as a script error (a loop), not by finishing
    int64_t sparseTo = 0;    ///< the first file is made this long with zeros, without writing them
    bool loads = false;      ///< the picture loads: the log names no texture
};

struct RowOutcome {
    bool ended = false;     ///< the row's work was done, or its script reported failed
    double longestGap = 0;  ///< the longest time between two passes of "main", or to the first, while the row ran
    int passesAfter = 0;
    GameOutcome game;
    std::string errors;
};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class PictureBoundsEndToEnd : public ::testing::Test {
protected:
    RowOutcome RunRow(const Row& row)
    {
        TempDir folder;
        const fs::path game = folder.Path() / "game";
        fs::copy(VX_GAME_FOLDER, game, fs::copy_options::recursive);
        folder.Write("game/config.cfg",
                     "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n");
        folder.Write("game/Data/Scripts/list.dat", "main t_system main\nrow t_interface interface\n");
        // The row's script runs as a screen's: the screen "row" is the results screen with the row's script.
        std::string layout = folder.Read("game/Data/Interface/results1024.int");
        layout.replace(0, layout.find('\n'), "row");
        folder.Write("game/Data/Interface/row1024.int", layout);
        folder.Write("game/Data/Scripts/main.lua", R"(
io.stdout:setvbuf("line")
local passes = 0
print("pass 0")
ActivateInterface(CreateInterface("row", 0))
while true do
    passes = passes + 1
    print("pass " .. passes)
    Update()
end
)");
        folder.Write("game/Data/Scripts/row.lua", std::string("for i = 1, 20 do Update() end\nprint('row starts')\n") +
                                                      row.work + "\nprint('row done')\nwhile true do Update() end\n");
        for (size_t i = 0; i < row.files.size(); ++i) {
            const fs::path path = game / row.files[i].first;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(row.files[i].second.data()),
                       std::streamsize(row.files[i].second.size()));
            if (i == 0 && row.sparseTo > 0)
                fs::resize_file(path, uintmax_t(row.sparseTo));
        }

        RowOutcome seen;
        std::optional<Clock::time_point> lastPass, ended;
        bool started = false;
        std::optional<LoadFreeClock> gameClock; // the game's main thread: its waits for a busy processor are left out
        const fs::path errorFile = folder.Path() / "stderr.txt";
        seen.game = RunGameProgram(VX_GAME_PROGRAM, game, errorFile,
                                   {[&](const std::string& line, pid_t child) {
                                       if (!gameClock)
                                           gameClock.emplace(child);
                                       const Clock::time_point now = gameClock->Now();
                                       if (line == "row starts")
                                           started = true;
                                       if (line == "row done" || (started && !ended && row.scriptEnds &&
                                                                  ReadFile(errorFile).find("Script row ") !=
                                                                      std::string::npos)) {
                                           ended = now;
                                           seen.ended = true;
                                       }
                                       if (line.rfind("pass ", 0) != 0)
                                           return;
                                       // The start-up's passes count: a font's texture is read there.
                                       if (lastPass)
                                           seen.longestGap = std::max(
                                               seen.longestGap, std::chrono::duration<double>(now - *lastPass).count());
                                       lastPass = now;
                                       if (ended && ++seen.passesAfter == kPassesAfter)
                                           kill(child, SIGTERM);
                                   }},
                                   {"LSAN_OPTIONS=suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0"});
        seen.errors = ReadFile(errorFile);
        return seen;
    }

    /// What every row must keep: no crash or sanitizer report, the game never still kStandStillSeconds long, under its
    /// memory bound, and main going on. The row's figures go to standard error.
    static void ExpectBoundsHeld(const Row& row, const RowOutcome& outcome)
    {
        EXPECT_EQ(outcome.game.signal, 0) << outcome.errors;
        for (const char* sign : {"Sanitizer", "runtime error"})
            EXPECT_EQ(outcome.errors.find(sign), std::string::npos) << sign << " in:\n" << outcome.errors;
        EXPECT_TRUE(outcome.ended) << outcome.game.output << outcome.errors;
        EXPECT_LT(outcome.longestGap, kStandStillSeconds) << outcome.errors;
        EXPECT_LT(outcome.game.peakMegabytes, kPeakMegabytesBound) << outcome.errors;
        EXPECT_GE(outcome.passesAfter, kPassesAfter) << "main goes on\n" << outcome.game.output << outcome.errors;
        std::fprintf(stderr, "row %s: the game stood still %.2f s at most, held %.0f MB at most\n", row.name,
                     outcome.longestGap, outcome.game.peakMegabytes);
    }

    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(PictureBoundsEndToEnd, NoPictureStandsTheGameStillOrOutgrowsItsMemoryAndMainGoesOn)
{
    // A screen naming "hostile.jpg" as its texture: the results screen with that texture.
    std::ifstream results(fs::path(VX_GAME_FOLDER) / "Data/Interface/results1024.int", std::ios::binary);
    std::string screen((std::istreambuf_iterator<char>(results)), std::istreambuf_iterator<char>());
    const size_t textureLine = screen.find('\n') + 1;
    screen.replace(textureLine, screen.find(',', textureLine) - textureLine, "hostile.jpg");
    screen.replace(0, screen.find('\n'), "hostile");
    const std::string refusedJpeg = "progressive JPEG of more than 32 scans";
    Bytes big = picture_fixtures::DdsHead(8192, 8184, 1, "DXT1");
    const int64_t bigBytes = int64_t(big.size() + picture_fixtures::DdsDataBytes(8192, 8184, 1, true));
    // A plain 32-bit TGA header of 4096 x 4096; the file at the limit holds its pixels (zeros) and more.
    Bytes plainAtLimit = picture_fixtures::PlainTga(1, 1);
    plainAtLimit.resize(18);
    plainAtLimit[12] = plainAtLimit[14] = 0, plainAtLimit[13] = plainAtLimit[15] = 0x10;
    const std::string model = "mesh = crate.p3d\n[crate]\neffectfile = simple.fx\ntexturefile1 = pic.tga\n";
    auto modelRow = [&](const char* name, Bytes picture) {
        return Row{name,
                   {{"Data/Textures/pic.tga", std::move(picture)}, {"Data/Meshes/row.rdf", Text(model)}},
                   "LoadRenderObject('row.rdf', 195)",
                   "", false, 0, true};
    };

    const picture_fixtures::PngForm deep{16, 6, true};

    std::vector<Row> rows = {
        {"a 16-bit interlaced 4096 x 4096 PNG",
         {{"Data/Textures/pic.tga",
           picture_fixtures::ZerosPng(4096, 4096, picture_fixtures::PngPictureBytes(4096, 4096, deep), deep)},
          {"Data/Meshes/row.rdf", Text(model)}},
         "LoadRenderObject('row.rdf', 195)", "PNG of 16-bit samples, interlaced"},
        {"a four-component progressive 4096 x 4096 JPEG of 32 scans of all its components",
         {{"Data/Textures/pic.tga",
           picture_fixtures::EmptyScansJpeg(4096, 4096, 32, picture_fixtures::LaterScans::AllDc, 4)},
          {"Data/Meshes/row.rdf", Text(model)}},
         "LoadRenderObject('row.rdf', 195)", "JPEG whose scans walk its components"},
        {"the hostile JPEG as a screen's texture",
         {{"Data/Textures/hostile.jpg", HostileJpeg()}, {"Data/Interface/hostile1024.int", Text(screen)}},
         "CreateInterface('hostile', 0)", refusedJpeg.c_str()},
        {"the hostile JPEG as the menus' texture", {{"Data/Textures/menu.tga", HostileJpeg()}},
         "ActivateInterface(CreateInterface('menu', 0))", refusedJpeg.c_str()},
        {"the hostile JPEG as a font's texture", {{"Data/Textures/large.tga", HostileJpeg()}}, "", refusedJpeg.c_str()},
        {"a loop of loads of a plain texture at the texture limit",
         {{"Data/Textures/pic.tga", plainAtLimit}, {"Data/Meshes/row.rdf", Text(model)}},
         "while true do LoadRenderObject('row.rdf', 195) end", "", true, kTextureFileLimit.bytes},
        {"a DDS naming 67 M pixels",
         {{"Data/Textures/pic.tga", big}, {"Data/Meshes/row.rdf", Text(model)}},
         "LoadRenderObject('row.rdf', 195)", "DDS size 8192x8184 out of range", false, bigBytes},
        modelRow("a 4096 x 4096 plain TGA", picture_fixtures::PlainTga(4096, 4096)),
        modelRow("a 4096 x 4096 PNG", picture_fixtures::ZerosPng(4096, 4096, 4096ull * 4097)),
        modelRow("a 4096 x 4096 JPEG", picture_fixtures::EmptyScansJpeg(4096, 4096, 10,
                                                                        picture_fixtures::LaterScans::Ac, 3)),
        modelRow("a 4096 x 4096 DDS with its mip chain", picture_fixtures::Dds(4096, 4096, 13, false)),
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RowOutcome outcome = RunRow(row);
        ExpectBoundsHeld(row, outcome);
        if (*row.logged) {
            EXPECT_NE(outcome.errors.find(row.logged), std::string::npos) << outcome.errors;
        }
        if (row.loads) {
            EXPECT_EQ(outcome.errors.find("pic.tga"), std::string::npos) << outcome.errors;
        }
        if (!row.scriptEnds) {
            EXPECT_EQ(outcome.errors.find("Script row "), std::string::npos) << outcome.errors;
        }
    }
}

/// A sky for the first level whose `bodies` bodies each show a picture of their own, "Data\Textures\bodyN.png".
std::string SkyOfBodies(int bodies)
{
    std::string sky = "timescale 4\nstart 0\nradius 500\nheight 0.6\nsegments 32\ncentre 0 0 -20\n"
                      "texture Data\\Textures\\sky.tga\neffect Data\\Effects\\sky.fx\nkeys 3\nstates 1\n"
                      "bodies " + std::to_string(bodies) + "\nbodyeffect1 Data\\Effects\\body1.fx\n"
                      "bodyeffect2 Data\\Effects\\body2.fx\nclouds 0\nweather weather1.txt\n"
                      "duration 120\nalpha 255\nrotation 0\nchannel 3\nkey 230 170 120\nkey 150 120 170\n"
                      "key 60 60 140\nsun 255 240 210\nambient 90 90 100\nspare2 0 0 0\nspare1 0 0 0\n"
                      "fog 200 160 140\nfogstart 100\nfogend 900\nfogdensity 0\nbrighten 0\n";
    for (int b = 0; b < bodies; ++b)
        sky += "phase " + std::to_string(20 * b) + "\neffect 0\nscale 1\nstep 0\n";
    for (int b = 0; b < bodies; ++b)
        sky += "axis 0 1 0.3\nhalf 40\norbit 400\nbase " + std::to_string(10 * b) +
               "\ntextures 1\ntexture Data\\Textures\\body" + std::to_string(b) + ".png\n";
    return sky;
}

TEST_F(PictureBoundsEndToEnd, ManyLargePicturesShareOneBudgetWhereverTheGameShowsThem)
{
    // Every picture is a distinct 4096 x 4096 file: the budget, not the cache, must stop them.
    std::ifstream results(fs::path(VX_GAME_FOLDER) / "Data/Interface/results1024.int", std::ios::binary);
    const std::string layout((std::istreambuf_iterator<char>(results)), std::istreambuf_iterator<char>());
    const Bytes large = picture_fixtures::ZerosPng(4096, 4096, 4096ull * 4097);
    const char* const refused = "past their budget";

    Row screens{"twelve 4096 x 4096 pictures, a screen each", {}, "for i = 1, 12 do CreateInterface('p' .. i, 0) Update() end",
                refused};
    for (int i = 1; i <= 12; ++i) {
        std::string screen = layout;
        const size_t textureLine = screen.find('\n') + 1;
        screen.replace(textureLine, screen.find(',', textureLine) - textureLine, "p" + std::to_string(i) + ".png");
        screen.replace(0, screen.find('\n'), "p" + std::to_string(i));
        screens.files.push_back({"Data/Textures/p" + std::to_string(i) + ".png", large});
        screens.files.push_back({"Data/Interface/p" + std::to_string(i) + "1024.int", Text(screen)});
    }
    Row sky{"eight sky bodies of 4096 x 4096", {{"Data/Clouds/skyscape1.txt", Text(SkyOfBodies(8))}},
            "InitLevel('level1', false, false)", refused};
    for (int b = 0; b < 8; ++b)
        sky.files.push_back({"Data/Textures/body" + std::to_string(b) + ".png", large});

    for (const Row& row : {screens, sky}) {
        SCOPED_TRACE(row.name);
        const RowOutcome outcome = RunRow(row);
        ExpectBoundsHeld(row, outcome);
        EXPECT_NE(outcome.errors.find(row.logged), std::string::npos) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("Script row "), std::string::npos) << outcome.errors;
    }
}

} // namespace
