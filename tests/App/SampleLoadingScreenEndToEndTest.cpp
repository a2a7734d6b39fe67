// The loading screen as a player sees it while the game starts: the game's own start-up on SDL's offscreen driver
// with the sample game folder, each loading-screen frame read back right after it is presented.

#include "InProcessGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class GlSampleLoadingScreen : public InProcessGame {
protected:
    void MakeGame() override
    {
        fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
        std::ofstream(Game() / "config.cfg", std::ios::binary | std::ios::trunc)
            << "screenWidth = 1024\r\nscreenHeight = 768\r\nfullScreen = 0\r\nstartmenu = 0\r\n";
        // The run ends in its first pass: only the start-up matters here.
        std::ofstream(Game() / "Data" / "Scripts" / "main.lua", std::ios::trunc) << "KillAllTasks()\nUpdate()\n";
    }
};

int Channel(D3DCOLOR pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

/// The bar's texture: a solid orange (E8 B0 30).
bool IsBar(D3DCOLOR pixel)
{
    return std::abs(Channel(pixel, 16) - 0xE8) < 12 && std::abs(Channel(pixel, 8) - 0xB0) < 12 &&
           std::abs(Channel(pixel, 0) - 0x30) < 12;
}

TEST_F(GlSampleLoadingScreen, EachStepOfTheStartUpShowsThePictureAndALongerBar)
{
    std::vector<LoadingFrame> frames;
    FrameProbe probe;
    EXPECT_EQ(RunGame(probe, [&frames](AppServices& services) { KeepLoadingFrames(services, frames); }), 0);

    std::vector<int> percents;
    for (const LoadingFrame& frame : frames)
        percents.push_back(frame.percent);
    ASSERT_EQ(percents, (std::vector<int>{10, 20, 45, 60, 85, 100}));
    for (const LoadingFrame& frame : frames) {
        SCOPED_TRACE(std::to_string(frame.percent) + "%");
        ASSERT_EQ(frame.pixels.size(), 1024u * 768u);
        auto at = [&frame](int x, int y) { return frame.pixels[static_cast<size_t>(y) * 1024 + x]; };
        // The top of the sample's picture: green over a little red, half blue.
        const D3DCOLOR top = at(512, 10);
        EXPECT_GT(Channel(top, 8), Channel(top, 16) + 150) << std::hex << top;
        EXPECT_NEAR(Channel(top, 0), 128, 12) << std::hex << top;
        // The bar: the bottom ten rows of a 1024 x 768 screen, 10.24 pixels a percent.
        EXPECT_TRUE(IsBar(at(5, 763))) << std::hex << at(5, 763);
        EXPECT_EQ(IsBar(at(512, 763)), frame.percent >= 60) << std::hex << at(512, 763);
        EXPECT_EQ(IsBar(at(1018, 763)), frame.percent == 100) << std::hex << at(1018, 763);
    }
}

} // namespace
