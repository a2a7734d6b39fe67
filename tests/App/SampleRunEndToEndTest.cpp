// The sample game's checkpoint run as a player sees it before the start, drawn by the game's own start-up on SDL's
// offscreen driver from a copy of the built game folder: through the countdown the run's instructions stay on the
// HUD, and the first flag stands out on the road ahead of the car.

#include "InProcessGame.h"
#include "SampleFrames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The flag's violet, lit or in shade: strong blue, some red, little green. The sky, the road, the grass and the
// opponents' paints (the blue one has next to no red) have none of it.
bool FlagViolet(D3DCOLOR pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return b > 0x80 && r > 0x40 && g < 0x40 && r < b;
}

class GlSampleRun : public InProcessGame {
protected:
    void MakeGame() override
    {
        CopySampleGame(Game());
        // The menus as a player presses them: Checkpoint Run, New, the name "d", OK, Race; the game quits once the
        // cars are let go, two passes later (the countdown's last frame is read back by then), whatever number of
        // passes the countdown took.
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local passes, sinceGo = 0, 0
local steps = {
    [30] = function() SendCommandByName("gamemenu", "button", "run") end,
    [40] = function() SendCommandByName("gamemenu", "button", "new") end,
    [50] = function() SendCommandByCategory("interface", "key", "100") end,
    [60] = function() SendCommandByName("gamemenu", "button", "ok") end,
    [70] = function() SendCommandByName("gamemenu", "button", "race") end,
}
function Autoplay()
    passes = passes + 1
    if steps[passes] then
        steps[passes]()
    end
    if passes > 70 and IsLevelStarted() and IsRaceStarted() then
        sinceGo = sinceGo + 1
        if sinceGo > 2 then
            KillAllTasks()
        end
    end
end
)";
    }
};

TEST_F(GlSampleRun, TheInstructionsStayThroughTheCountdownAndTheFirstFlagStandsOut)
{
    FrameProbe probe;
    // The countdown's last frame, with the car still on the grid.
    std::vector<D3DCOLOR> countdown;
    KeepLastCountdownFrame(probe, countdown);
    ASSERT_EQ(RunGame(probe), 0);
    ASSERT_EQ(countdown.size(), 1024u * 768u);
    // The hint line (hud1024.int, small font at y 270) over the countdown's number.
    EXPECT_GT(CountPixels(countdown, 362, 700, 270, 288, Glyph), 100) << "the run's instructions";
    // The flag stands some 120 units down the start straight: above the horizon, in the middle of the view.
    EXPECT_GT(CountPixels(countdown, 312, 712, 200, 420, FlagViolet), 60) << "the first flag";
}

} // namespace
