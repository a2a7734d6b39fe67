// The sample game's results screen as a player sees it, drawn by the game's own start-up on SDL's offscreen driver:
// the outcome of the race, whatever its length, stands centred under the centred title.

#include "InProcessGame.h"
#include "SampleFrames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

/// The middle of the glyph pixels' horizontal extent in the rows [y, y + h); -1 when the rows hold none.
double GlyphCentre(const FrameProbe& probe, int y, int h)
{
    int left = probe.width, right = -1;
    for (int row = y; row < y + h; ++row)
        for (int column = 0; column < probe.width; ++column)
            if (Glyph(probe.At(column, row))) {
                left = std::min(left, column);
                right = std::max(right, column);
            }
    return right < 0 ? -1 : (left + right) / 2.0;
}

class GlSampleResults : public InProcessGame {
protected:
    void MakeGame() override { CopySampleGame(Game()); }

    /// One run that shows the results screen with the outcome's text key for a second of game time and 60 passes.
    void ShowResults(const std::string& outcome, FrameProbe& probe)
    {
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local shown, passes, screen = 0, 0, nil
function Autoplay()
    passes = passes + 1
    if screen == nil and passes == 5 then
        screen = CreateInterface("results", 0)
        ActivateInterface(screen)
        SendCommandByName("results", "show", "2nd,1:02.50,20,200,)" << outcome << R"(")
    elseif screen then
        shown = shown + GetDeltaTime()
        if shown > 1 and passes >= 60 then
            SendCommandByName("gamemenu", "button", "quit")
        end
    end
end
)";
        ASSERT_EQ(RunGame(probe), 0);
        ASSERT_EQ(probe.frame.size(), 1024u * 768u);
    }
};

TEST_F(GlSampleResults, TheOutcomeStandsCentredUnderTheTitle)
{
    // Outcomes short and long; the title ("results_title", large font at y 100) and the outcome (y 190) are centred
    // on the screen's middle, x 512, within a glyph's rounding.
    for (const char* outcome : {"finish!", "proigrish!", "lost_checkpoint", "lost_places"}) {
        SCOPED_TRACE(outcome);
        FrameProbe probe;
        ShowResults(outcome, probe);
        const double title = GlyphCentre(probe, 100, 34), text = GlyphCentre(probe, 190, 34);
        ASSERT_GE(title, 0) << "no title";
        ASSERT_GE(text, 0) << "no outcome";
        EXPECT_NEAR(title, 512, 4);
        EXPECT_NEAR(text, 512, 4);
    }
}

} // namespace
