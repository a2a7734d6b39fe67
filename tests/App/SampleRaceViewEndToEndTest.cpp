// The sample game's race as a player sees it, drawn by the game's own start-up on SDL's offscreen driver from a
// copy of the built game folder: behind the player's car, the car itself stands in the lower middle of the screen
// and the ground fills the lower half.

#include "InProcessGame.h"
#include "Render/LevelView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sample's cars wear the stand-in texture, a magenta and black checker.
bool Magenta(D3DCOLOR pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 0x90 && b > 0x90 && g < 0x60;
}

class GlSampleRace : public InProcessGame {
protected:
    void MakeGame() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
            << "screenWidth = 1024\r\nscreenHeight = 768\r\nfullScreen = 0\r\nstartmenu = 0\r\n";
        // The menus' buttons as a player presses them: Start Game, the name "d", OK, Race; a second and a half into
        // the race the game quits.
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local passes, racing = 0, 0
local steps = {
    [30] = function() SendCommandByName("gamemenu", "button", "start") end,
    [40] = function() SendCommandByCategory("interface", "key", "100") end,
    [50] = function() SendCommandByName("gamemenu", "button", "ok") end,
    [60] = function() SendCommandByName("gamemenu", "button", "race") end,
}
function Autoplay()
    passes = passes + 1
    if steps[passes] then
        steps[passes]()
    elseif passes > 60 and IsLevelStarted() then
        racing = racing + GetDeltaTime()
        if racing > 1.5 then
            KillAllTasks()
        end
    end
end
)";
    }
};

TEST_F(GlSampleRace, ThePlayersCarAndTheGroundAreDrawnBehindTheCar)
{
    FrameProbe probe;
    // The last frame drawn while the race ran (the one the probe read the pass before the level stopped).
    std::vector<D3DCOLOR> race;
    probe.beforeRead = [&](int) {
        if (GetLevelView())
            race = probe.frame;
    };
    ASSERT_EQ(RunGame(probe), 0);
    ASSERT_EQ(race.size(), 1024u * 768u);

    int car = 0;
    for (int y = 560; y < 690; ++y)
        for (int x = 412; x < 612; ++x)
            car += Magenta(race[static_cast<size_t>(y) * 1024 + x]);
    EXPECT_GT(car, 2000) << "the car's checker below the middle of the screen";
    int offCar = 0;
    for (int y = 560; y < 690; ++y)
        for (int x = 40; x < 240; ++x)
            offCar += Magenta(race[static_cast<size_t>(y) * 1024 + x]);
    EXPECT_EQ(offCar, 0) << "beside the car only the ground";
}

} // namespace
