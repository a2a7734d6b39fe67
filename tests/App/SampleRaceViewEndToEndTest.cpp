// The sample game's race as a player sees it, drawn by the game's own start-up on SDL's offscreen driver from a
// copy of the built game folder: behind the player's car, the car itself stands in its red paint in the lower middle
// of the screen on the road, which runs on towards the horizon, and the ground fills the rest of the lower half.
// With anisotropic filtering asked for, the autoplay's whole lap race runs without a pass that holds the game.

#include "InProcessGame.h"
#include "SampleFrames.h"
#include "Core/Timer.h"
#include "Level/Level.h"
#include "Render/TgaWriter.h"
#include "TestSupport/ThreadClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The error stand-in texture, a magenta and black checker, shows wherever a texture is missing.
bool Magenta(D3DCOLOR pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 0x90 && b > 0x90 && g < 0x60;
}

// The player's car is painted red; the opponents and the ground have no red of that strength.
bool PlayersPaint(D3DCOLOR pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 0x90 && g < 0x60 && b < 0x60;
}

// The copied folder paints the road plain green, a colour nothing else in the race wears, so that the road is found
// by its colour; green, so that where the road's edge blends with the sky or a car no pixel turns magenta.
bool RoadProbe(D3DCOLOR pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return g > 0xC0 && r < 0x40 && b < 0x40;
}

void PaintRoadGreen(const fs::path& game)
{
    const uint8_t green[4] = {0, 0xFF, 0, 0xFF}; // B, G, R, A
    const std::vector<uint8_t> tga = EncodeTga(1, 1, green);
    std::ofstream(game / "Data" / "Textures" / "road_probe.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
    for (const char* name : {"track_straight.rdf", "track_bend.rdf"}) {
        const fs::path path = game / "Data" / "Meshes" / name;
        std::ifstream in(path);
        std::string painted;
        int textures = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("texturefile1")) {
                line = "texturefile1 = road_probe.tga";
                ++textures;
            }
            painted += line + "\n";
        }
        ASSERT_EQ(textures, 1) << name;
        in.close();
        std::ofstream(path, std::ios::trunc) << painted;
    }
}

class GlSampleRace : public InProcessGame {
protected:
    void MakeGame() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        // Without the intro film the main menu shows at once.
        fs::remove(Game() / "Data" / "Video" / "intro.avi");
        PaintRoadGreen(Game());
        std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
            << "screenWidth = 1024\r\nscreenHeight = 768\r\nfullScreen = 0\r\nstartmenu = 0\r\n";
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << Autoplay();
    }

    // The menus' buttons as a player presses them: Start Game, the name "d", OK, Race; the game quits once the cars
    // are let go, two passes later (the countdown's last frame is read back by then), whatever number of passes the
    // countdown took.
    virtual std::string Autoplay() const
    {
        return std::string(kMenus) + R"(
local sinceGo = 0
function Autoplay()
    if Menus() and IsLevelStarted() and IsRaceStarted() then
        sinceGo = sinceGo + 1
        if sinceGo > 2 then
            KillAllTasks()
        end
    end
end
)";
    }

    static constexpr const char* kMenus = R"(
local passes = 0
local steps = {
    [30] = function() SendCommandByName("gamemenu", "button", "start") end,
    [40] = function() SendCommandByCategory("interface", "key", "100") end,
    [50] = function() SendCommandByName("gamemenu", "button", "ok") end,
    [60] = function() SendCommandByName("gamemenu", "button", "race") end,
}
-- True once the menus are through.
local function Menus()
    passes = passes + 1
    if steps[passes] then
        steps[passes]()
    end
    return passes > 60
end
)";
};

TEST_F(GlSampleRace, ThePlayersCarTheRoadAndTheGroundAreDrawnBehindTheCar)
{
    FrameProbe probe;
    // The countdown's last frame: the cars still stand on the grid.
    std::vector<D3DCOLOR> race;
    KeepLastCountdownFrame(probe, race);
    ASSERT_EQ(RunGame(probe), 0);
    ASSERT_EQ(race.size(), 1024u * 768u);

    const auto count = [&](int x0, int x1, int y0, int y1, bool (*kind)(D3DCOLOR)) {
        return CountPixels(race, x0, x1, y0, y1, kind);
    };
    EXPECT_GT(count(412, 612, 560, 690, PlayersPaint), 2000) << "the player's car below the middle of the screen";
    EXPECT_EQ(count(40, 240, 560, 690, PlayersPaint), 0) << "beside the car no car";
    // The road is 24 wide and the camera rides low behind the car: it fills the bottom of the screen on both
    // sides of the car and narrows towards the horizon ahead, where the ground lies on either side of it.
    EXPECT_GT(count(40, 240, 560, 690, RoadProbe), 20000) << "the road beside the car";
    EXPECT_GT(count(784, 984, 560, 690, RoadProbe), 20000) << "the road beside the car";
    EXPECT_GT(count(480, 544, 400, 420, RoadProbe), 500) << "the road ahead, near the horizon";
    EXPECT_EQ(count(0, 200, 400, 420, RoadProbe) + count(824, 1024, 400, 420, RoadProbe), 0)
        << "the ground beside the road far ahead";
    // From the horizon to the instruments: the cars, the track and the ground all wear textures of their own.
    EXPECT_EQ(count(0, 1024, 384, 690, Magenta), 0) << "the error texture's checker in the race";
}

// The view key pressed twice, five and ten passes after the level starts, for the view from the car's nose; the game
// quits half a second after the cars were let go, and no sooner than five passes after the second press (the view
// changes through the scripts, a pass at a time), however few passes the countdown took.
class GlSampleNoseView : public GlSampleRace {
protected:
    std::string Autoplay() const override
    {
        return std::string(kMenus) + R"(
local levelPasses, views, sinceView, racing = 0, 0, 0, 0
function Autoplay()
    if not (Menus() and IsLevelStarted()) then
        return
    end
    levelPasses = levelPasses + 1
    if views < 2 and levelPasses % 5 == 0 then
        SendCommandByCategory("action_listener", "key_action", "camera,1")
        SendCommandByCategory("action_listener", "key_action", "camera,0")
        views = views + 1
    elseif views == 2 then
        sinceView = sinceView + 1
    end
    if IsRaceStarted() then
        racing = racing + GetDeltaTime()
        if racing > 0.5 and sinceView >= 5 then
            KillAllTasks()
        end
    end
end
)";
    }
};

// Bright, nearly white pixels: no sky, road or ground of the race is as light.
bool White(D3DCOLOR pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 0xD0 && g > 0xD0 && b > 0xD0;
}

TEST_F(GlSampleNoseView, TheClockStartsAtGoAndNothingOfTheCarCoversTheView)
{
    FrameProbe probe;
    std::vector<D3DCOLOR> race;
    // The level's time left while the cars wait, and in the pass in which they are let go; each after that pass's
    // level update took the pass's frame time off.
    float waiting = -1, atGo = -1;
    probe.beforeRead = [&](int) {
        const CPLevel* level = GetLevel();
        if (!level)
            return;
        race = probe.frame;
        if (!level->raceStarted)
            waiting = level->timeLeft + g_frameTime;
        else if (atGo < 0)
            atGo = level->timeLeft + g_frameTime;
    };
    ASSERT_EQ(RunGame(probe), 0);
    EXPECT_NEAR(waiting, 180.0f, 0.01f) << "the countdown holds the race's clock";
    EXPECT_NEAR(atGo, 180.0f, 0.01f) << "the race's clock starts when the cars are let go";
    ASSERT_EQ(race.size(), 1024u * 768u);

    const auto count = [&](int x0, int x1, int y0, int y1, bool (*kind)(D3DCOLOR)) {
        return CountPixels(race, x0, x1, y0, y1, kind);
    };
    // Below the horizon, where the car's windscreen, its glow and its body stood: the road ahead from the nose, as
    // far down as the HUD's weapons; the opponents stand further ahead, nearer the horizon.
    EXPECT_EQ(count(0, 1024, 420, 660, PlayersPaint), 0) << "the player's own car in its nose view";
    EXPECT_EQ(count(0, 1024, 500, 660, White), 0) << "a white disc over the nose view";
    EXPECT_GT(count(0, 1024, 500, 660, RoadProbe), 1024 * 160 * 95 / 100) << "the road below the nose";
}

// The sample game with anisotropic filtering asked for, played by the project's autoplay from a fresh folder: it
// drives the whole lap race past the boxes beside the road, whose sides come edge-on to the camera again and
// again. The run ends once the lap race is over.
class GlSampleAnisoRace : public InProcessGame {
protected:
    void MakeGame() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        fs::remove_all(Game() / "Data" / "Saves");
        fs::remove(Game() / "Data" / "scores.dat");
        fs::copy_file(fs::path(VX_SOURCE_DIR) / "tests/Game/autoplay/autoplay.lua",
                      Game() / "Data" / "Scripts" / "autoplay.lua", fs::copy_options::overwrite_existing);
        std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
            << "screenWidth = 1024\r\nscreenHeight = 768\r\nfullScreen = 0\r\nstartmenu = 0\r\naniso = 2\r\n";
    }
};

TEST_F(GlSampleAnisoRace, NoPassOfTheLapRaceHoldsTheGame)
{
    // A pass is timed by the CPU time of every thread of the game (the software rasterizer draws on threads of its
    // own): what the pass's work costs, which other programs on a loaded machine do not stretch as they stretch the
    // wall clock.
    using Seconds = std::chrono::duration<double>;
    FrameProbe probe;
    probe.keepFrames = false;
    double last = ProcessCpuSeconds();
    Seconds longest{};
    float raced = 0; // game time with the race's clock running
    bool over = false;
    probe.beforeRead = [&](int) {
        const double now = ProcessCpuSeconds();
        const CPLevel* level = GetLevel();
        // The race's own end (won, lost or out of time) ends the run: on a busy machine one pass can carry the game
        // from the last race pass past the level's release (a long step of game time lets the menus' waits run out
        // at once), so no pass need ever see the game without a level.
        const bool ended = level && level->raceStarted && (level->finished || level->gameOver);
        if (level && level->raceStarted && !ended) {
            if (raced > 0)
                longest = std::max(longest, Seconds(now - last));
            raced += g_frameTime;
        } else if (raced > 0 && (ended || !level) && !over) {
            over = true;
            GetTaskKernel()->KillAllTasks();
        }
        last = now;
    };
    ASSERT_EQ(RunGame(probe), 0);
    EXPECT_TRUE(over) << "the lap race ended";
    EXPECT_GT(raced, 30.0f) << "seconds of the race driven";
    // A generous bound for a loaded machine: the fault held single frames for seconds to minutes.
    EXPECT_LT(longest, std::chrono::seconds(5))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
}

} // namespace
