// The sample game's main menu as a player sees it, drawn by the game's own start-up on SDL's offscreen driver from a
// copy of the built game folder: the screen's texts and the mouse cursor are drawn over its panel and buttons, and
// the layout written for 1024 x 768 sits in the middle of screens of other sizes (within the driver's display of
// 1024 x 768, which bounds the window).

#include "InProcessGame.h"
#include "Script/ScriptManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sample menu texture's looks (tools/samplebuilder/SampleInterface.h); glyphs are white.
constexpr uint32_t kPanel = 0x203060, kNormal = 0x3060C0, kOver = 0xC0A030, kCursor = 0x30C030;

bool Near(uint32_t expected, D3DCOLOR pixel, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((expected >> shift) & 0xFF), b = static_cast<int>((pixel >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

bool Glyph(D3DCOLOR pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && (pixel & 0xFF) > 0xC0;
}

/// Glyph pixels in the box [x, x + w) x [y, y + h).
int GlyphPixels(const FrameProbe& probe, int x, int y, int w, int h)
{
    int lit = 0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            lit += Glyph(probe.At(column, row));
    return lit;
}

class GlSampleMenus : public InProcessGame {
protected:
    void MakeGame() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        // Without the intro film the main menu shows at once.
        fs::remove(Game() / "Data" / "Video" / "intro.avi");
        // The menu is shown for a second of game time and 60 passes at least, then Quit is pressed.
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local shown, passes = 0, 0
function Autoplay()
    shown, passes = shown + GetDeltaTime(), passes + 1
    if shown > 1 and passes >= 60 then
        SendCommandByName("gamemenu", "button", "quit")
    end
end
)";
    }

    /// One run at a screen size; the probe keeps the last menu frame.
    int RunGame(int width, int height, FrameProbe& probe)
    {
        std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
            << "screenWidth = " << width << "\r\nscreenHeight = " << height << "\r\nfullScreen = 0\r\nstartmenu = 0\r\n";
        return InProcessGame::RunGame(probe);
    }
};

TEST_F(GlSampleMenus, TheMainMenuShowsItsTextsAndCursorCentredOnTheScreen)
{
    for (auto [width, height] : {std::pair{1024, 768}, std::pair{800, 600}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        FrameProbe probe;
        ASSERT_EQ(RunGame(width, height, probe), 0);
        ASSERT_EQ(probe.frame.size(), static_cast<size_t>(width) * height);
        // Layout positions (menu1024.int) moved by the "center" anchor.
        const int dx = width / 2 - 512, dy = height / 2 - 384;
        EXPECT_TRUE(Near(kPanel, probe.At(width - 3, height - 3), 2)) << "the panel stretched to the corner";
        EXPECT_TRUE(Near(kNormal, probe.At(392 + dx + 220, 300 + dy + 48), 2)) << "Start Game's button";
        EXPECT_TRUE(Near(kPanel, probe.At(392 + dx - 4, 300 + dy + 28), 2)) << "left of the button";
        EXPECT_GT(GlyphPixels(probe, 362 + dx, 140 + dy, 300, 33), 100) << "the title over the panel";
        EXPECT_GT(GlyphPixels(probe, 408 + dx, 320 + dy, 120, 17), 30) << "the label over its button";
        EXPECT_EQ(GlyphPixels(probe, 392 + dx + 160, 300 + dy, 80, 56), 0) << "nothing but the label is white";
        // The mouse has not moved: the cursor sits in the top-left corner, over the panel.
        EXPECT_TRUE(Near(kCursor, probe.At(8, 8), 2)) << std::hex << probe.At(8, 8);
    }
}

TEST_F(GlSampleMenus, TheDownArrowSelectsTheButtonsFromTheTop)
{
    // Each case: the arrow presses from no selection, and the button (by its layout y) that is then selected.
    const struct {
        std::vector<SDL_Scancode> keys;
        int selectedY;
    } cases[] = {
        {{SDL_SCANCODE_DOWN}, 300},
        {{SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN}, 390},
        // Up from no selection takes the last button of the layout, Checkpoint Run beside Start; a second Up Options.
        {{SDL_SCANCODE_UP, SDL_SCANCODE_UP}, 560},
        {{SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " presses, then the button at " << c.selectedY);
        FrameProbe probe;
        // One key down or up every fifth pass, after the menu has settled.
        probe.beforeRead = [&c](int pass) {
            const int step = pass / 5 - 2;
            if (pass % 5 == 0 && step >= 0 && static_cast<size_t>(step) < 2 * c.keys.size())
                PushKey(c.keys[static_cast<size_t>(step / 2)], step % 2 == 0);
        };
        ASSERT_EQ(RunGame(1024, 768, probe), 0);
        ASSERT_EQ(probe.frame.size(), 1024u * 768u);
        for (int y : {300, 390, 480, 560})
            EXPECT_TRUE(Near(y == c.selectedY ? kOver : kNormal, probe.At(612, y + 48), 2))
                << "the button at " << y << ": " << std::hex << probe.At(612, y + 48);
    }
}

// The Records of a game with no best times say so, and Esc leaves them for the main menu, whose Quit then ends the
// run (the fixture's autoplay presses it).
TEST_F(GlSampleMenus, EmptyRecordsSaySoAndEscLeavesThem)
{
    FrameProbe probe;
    std::vector<D3DCOLOR> records, afterEsc;
    probe.beforeRead = [&](int pass) {
        if (pass == 5)
            SendToNamedScript("gamemenu", "button", "records");
        else if (pass == 30)
            records = probe.frame;
        else if (pass == 35 || pass == 37)
            PushKey(SDL_SCANCODE_ESCAPE, pass == 35);
        else if (pass == 55)
            afterEsc = probe.frame;
        else if (pass == 600)
            SendToNamedScript("gamemenu", "button", "back"); // so that a run whose Esc went unheard still ends
    };
    ASSERT_EQ(RunGame(1024, 768, probe), 0);
    ASSERT_EQ(records.size(), 1024u * 768u);
    ASSERT_EQ(afterEsc.size(), 1024u * 768u);
    const auto at = [](const std::vector<D3DCOLOR>& frame, int x, int y) { return frame[y * 1024 + x]; };
    const auto glyphs = [&](const std::vector<D3DCOLOR>& frame, int x, int y, int w, int h) {
        int lit = 0;
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                lit += Glyph(at(frame, column, row));
        return lit;
    };
    // The first row of the table (records1024.int) holds the notice; the main menu's Records button lies where
    // the records' rows are.
    EXPECT_GT(glyphs(records, 312, 170, 600, 20), 50) << "the empty table says nothing";
    EXPECT_TRUE(Near(kPanel, at(records, 612, 438), 2)) << "the records, not the main menu";
    EXPECT_TRUE(Near(kNormal, at(afterEsc, 612, 438), 2)) << "Esc left the records: " << std::hex
                                                          << at(afterEsc, 612, 438);
    EXPECT_LT(probe.passes, 600) << "the run ended only when Back was pressed for it";
}

} // namespace
