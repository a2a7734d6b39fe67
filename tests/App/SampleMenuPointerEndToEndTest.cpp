// The sample game's main menu under an absolute pointer, as SDL's offscreen driver gives it (no relative mouse
// mode): the cursor is drawn where the pointer is, the button under it turns to its over look, and a click there
// presses that button. A menu left alone is not drawn again every pass; a move of the pointer is.

#include "InProcessGame.h"
#include "MenuInput.h"
#include "SampleFrames.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// The sample menu texture's looks (tools/samplebuilder/SampleInterface.h).
constexpr uint32_t kNormal = 0x3060C0, kOver = 0xC0A030, kCursor = 0x30C030;

class GlSampleMenuPointer : public InProcessGame {
protected:
    void MakeGame() override
    {
        CopySampleGame(Game());
        // Should the click miss, the menu still ends, saying so.
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local passes = 0
function Autoplay()
    passes = passes + 1
    if passes == 400 then
        io.open("not_clicked.txt", "w"):close()
        SendCommandByName("gamemenu", "button", "quit")
    end
end
)";
    }
};

TEST_F(GlSampleMenuPointer, TheCursorHoverAndClickFollowThePointer)
{
    // Layout positions of menu1024.int: Records at (392, 390), Quit at (392, 480), each 240 x 56.
    FrameProbe probe;
    bool hoverSeen = false;
    probe.beforeRead = [&](int pass) {
        if (pass == 20)
            PushMotion(420, 395);
        if (pass == 30 && !probe.frame.empty()) {
            hoverSeen = true;
            EXPECT_TRUE(NearColour(kCursor, probe.At(428, 403))) << "the cursor under the pointer: " << std::hex
                                                           << probe.At(428, 403);
            EXPECT_FALSE(NearColour(kCursor, probe.At(8, 8))) << "nor left in the corner";
            EXPECT_TRUE(NearColour(kOver, probe.At(612, 390 + 48))) << "Records under the pointer";
            EXPECT_TRUE(NearColour(kNormal, probe.At(612, 300 + 48))) << "Start Game away from it";
        }
        if (pass == 35)
            PushButton(500, 500, true); // pressed on Quit, where the pointer has jumped
        if (pass == 37)
            PushButton(500, 500, false);
    };
    ASSERT_EQ(RunGame(probe), 0);
    EXPECT_TRUE(hoverSeen);
    EXPECT_FALSE(fs::exists(Game() / "not_clicked.txt")) << "the click on Quit ended the menu";
    EXPECT_LT(probe.passes, 400);
}

TEST_F(GlSampleMenuPointer, AnUnchangedMenuIsNotDrawnEveryPassAndAMoveIsDrawn)
{
    FrameProbe probe;
    uint64_t drawnBefore = 0, drawnStill = 0, drawnAfterMove = 0;
    bool moveSeen = false;
    probe.beforeRead = [&](int pass) {
        CPRender* render = GetRender();
        if (!render)
            return;
        // By pass 100 the menu has long been shown and stands still.
        if (pass == 100)
            drawnBefore = render->FramesDrawn();
        if (pass == 160) {
            drawnStill = render->FramesDrawn();
            PushMotion(420, 395);
        }
        if (pass == 170 && !probe.frame.empty()) {
            moveSeen = true;
            drawnAfterMove = render->FramesDrawn();
            EXPECT_TRUE(NearColour(kCursor, probe.At(428, 403))) << "the moved cursor is drawn: " << std::hex
                                                           << probe.At(428, 403);
            EXPECT_TRUE(NearColour(kOver, probe.At(612, 390 + 48))) << "and the button under it in its over look";
        }
        if (pass == 172)
            PushButton(500, 500, true);
        if (pass == 174)
            PushButton(500, 500, false);
    };
    ASSERT_EQ(RunGame(probe), 0);
    ASSERT_TRUE(moveSeen);
    EXPECT_LT(drawnStill - drawnBefore, 60u / 4) << "60 passes of a menu that did not change";
    EXPECT_GT(drawnAfterMove, drawnStill);
}

TEST_F(GlSampleMenuPointer, APointerMovedEveryPassIsShownWhereItIsEveryPass)
{
    // A pointer moved in every pass of a menu: each of those passes draws the cursor at that pass's position.
    // A cursor drawn only every few passes (a move taken for an unchanged frame, motion read late, a cursor that
    // follows its object late) shows at a fraction of the positions. Counted in passes, not seconds: the passes'
    // rate is the machine's.
    FrameProbe probe;
    constexpr int kFirst = 100, kMoves = 60;
    // The frame read back in pass n was drawn in pass n - 2, from the motion pushed in pass n - 3.
    constexpr int kShownLater = 3;
    auto at = [](int pass) { return std::pair<int, int>(300 + (pass % 40) * 7, 200 + (pass % 30) * 9); };
    int shown = 0, looked = 0;
    probe.beforeRead = [&](int pass) {
        if (pass >= kFirst && pass < kFirst + kMoves)
            PushMotion(at(pass).first, at(pass).second);
        const int moved = pass - kShownLater;
        if (moved >= kFirst && moved < kFirst + kMoves && !probe.frame.empty()) {
            ++looked;
            const auto [x, y] = at(moved);
            shown += NearColour(kCursor, probe.At(x + 8, y + 8));
        }
    };
    ASSERT_EQ(RunGame(probe), 0);
    EXPECT_EQ(looked, kMoves);
    EXPECT_GE(shown, kMoves * 5 / 6) << "the cursor shown at " << shown << " of " << kMoves << " positions";
}

} // namespace
