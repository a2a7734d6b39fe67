// The race HUD's messages and hint as a player sees them, drawn by the game's own start-up on SDL's offscreen driver
// from a copy of the built game folder: each stands centred on the screen, over the car, whatever its length.

#include "InProcessGame.h"
#include "MenuInput.h"
#include "SampleFrames.h"
#include "Script/ScriptManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

/// The first and last columns of glyph pixels in the rows [y, y + h); {-1, -1} when the rows hold none.
std::pair<int, int> GlyphColumns(const FrameProbe& probe, int y, int h)
{
    int left = -1, right = -1;
    for (int row = y; row < y + h; ++row)
        for (int column = 0; column < probe.width; ++column)
            if (Glyph(probe.At(column, row))) {
                left = left < 0 ? column : std::min(left, column);
                right = std::max(right, column);
            }
    return {left, right};
}

// The text keys of every message the race shows: the countdown, the lap, the checkpoints, the places, the outcomes,
// the time-outs, a wreck and the pickups.
const char* const kMessages[] = {"count3", "count2", "count1", "go!", "krug_proiden!", "posledniy_krug!",
                                 "checkpoint!", "1st", "2nd", "3rd", "finish!", "lost!", "lost_checkpoint",
                                 "timeout!", "proigrish!", "remont!", "uskorenie!", "zamedlenie!", "sposobnost+1!",
                                 "sposobnost-1!", "uron_x2!"};

class GlSampleHudMessages : public InProcessGame {
protected:
    void MakeGame() override
    {
        CopySampleGame(Game());
        // The HUD over an empty Records screen, whose rows the messages and the hint leave free; should the probe
        // never finish, the run ends after a minute of game time.
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local hud = nil
function Autoplay()
    if hud == nil then
        SendCommandByName("gamemenu", "button", "records")
        hud = CreateInterface("hud", 0)
        ActivateInterface(hud)
        SendCommandByName("game_interface", "show_hint", "run_start")
    elseif Game.elapsed > 60 then
        io.open("stalled.txt", "w"):close()
        KillAllTasks()
    end
end
)";
    }
};

TEST_F(GlSampleHudMessages, EveryMessageAndTheHintStandCentredOnTheScreen)
{
    // The hint's rows (hud1024.int, small font at y 270) and the messages' (large font at y 300).
    constexpr int kHintY = 268, kHintH = 24, kMessageY = 298, kMessageH = 38;
    const std::vector<std::string> keys(std::begin(kMessages), std::end(kMessages));
    std::map<std::string, std::pair<int, int>> shown;
    std::pair<int, int> hint{-1, -1};
    size_t next = 0;
    bool blanked = false; // the previous message was cleared, so glyphs now seen are the next one's
    FrameProbe probe;
    probe.beforeRead = [&](int) {
        if (probe.frame.empty() || !ScreenShown("hud") || !ScreenShown("records"))
            return;
        const auto message = GlyphColumns(probe, kMessageY, kMessageH);
        if (hint.first < 0)
            hint = GlyphColumns(probe, kHintY, kHintH);
        if (!blanked) {
            if (message.first < 0) {
                blanked = true;
                if (next < keys.size())
                    SendToNamedScript("game_interface", "show_message", keys[next]);
            } else {
                SendToNamedScript("game_interface", "show_message", "");
            }
        } else if (message.first >= 0) {
            shown[keys[next++]] = message;
            blanked = false;
            SendToNamedScript("game_interface", "show_message", "");
        }
        if (next == keys.size() && hint.first >= 0)
            GetTaskKernel()->KillAllTasks();
    };
    ASSERT_EQ(RunGame(probe), 0);
    EXPECT_FALSE(std::filesystem::exists(Game() / "stalled.txt"));
    ASSERT_GE(hint.first, 0) << "no hint";
    EXPECT_NEAR((hint.first + hint.second) / 2.0, 512, 4) << "the hint spans " << hint.first << " to " << hint.second;
    EXPECT_EQ(shown.size(), keys.size());
    for (const auto& [key, columns] : shown)
        EXPECT_NEAR((columns.first + columns.second) / 2.0, 512, 4)
            << key << " spans " << columns.first << " to " << columns.second;
}

} // namespace
