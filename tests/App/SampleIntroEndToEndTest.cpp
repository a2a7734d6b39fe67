// The sample game's intro film as a player sees it: drawn over the whole screen at start-up by the game's own
// start-up on SDL's offscreen driver, skipped by a key, and followed by the main menu.

#include "InProcessGame.h"
#include "Script/ScriptManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Brightness(D3DCOLOR pixel)
{
    return static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
}

class GlSampleIntro : public InProcessGame {
protected:
    void MakeGame() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
            << "screenWidth = 1024\r\nscreenHeight = 768\r\nfullScreen = 0\r\nstartmenu = 0\r\n";
    }
};

TEST_F(GlSampleIntro, TheFilmPlaysUntilAKeyThenTheMenuShows)
{
    FrameProbe probe;
    std::vector<LoadingFrame> loading;
    std::vector<D3DCOLOR> early; // the first frame drawn, neither black nor the loading screen start-up left
    // Once the film is seen on the screen a key is pressed and released; 40 passes later Quit is pressed on the menu.
    int seenAt = 0;
    probe.beforeRead = [&](int pass) {
        const size_t at = 40 * 1024 + 100;
        if (early.empty() && probe.frame.size() == 1024u * 768u && (probe.frame[at] & 0xFFFFFF) != 0 &&
            !loading.empty() && loading.back().pixels.size() == probe.frame.size() &&
            probe.frame[at] != loading.back().pixels[at]) {
            early = probe.frame;
            seenAt = pass;
        }
        if (seenAt && (pass == seenAt || pass == seenAt + 2))
            PushKey(SDL_SCANCODE_SPACE, pass == seenAt);
        if (seenAt && pass == seenAt + 42)
            SendToNamedScript("gamemenu", "button", "quit");
    };
    ASSERT_EQ(RunGame(probe, [&loading](AppServices& services) { KeepLoadingFrames(services, loading); }), 0)
        << "the menu came and its Quit ended the game";
    ASSERT_EQ(early.size(), 1024u * 768u);
    ASSERT_EQ(probe.frame.size(), 1024u * 768u);
    auto at = [](const std::vector<D3DCOLOR>& frame, int x, int y) { return frame[static_cast<size_t>(y) * 1024 + x]; };
    // The film's sky (violet above, orange at the horizon) and its road, stretched over the screen.
    const D3DCOLOR sky = at(early, 100, 40), road = at(early, 512, 700);
    EXPECT_GT(Brightness(sky), 150) << std::hex << sky;
    EXPECT_GT(sky & 0xFF, (sky >> 8) & 0xFF) << "violet: more blue than green " << std::hex << sky;
    EXPECT_GT(Brightness(road), 150) << std::hex << road;
    // Skipped: the menu's panel stands where the sky was.
    EXPECT_NE(at(probe.frame, 100, 40), sky);
}

} // namespace
