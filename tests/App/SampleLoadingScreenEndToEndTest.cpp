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
    struct Frame {
        int percent;
        D3DCOLOR top, barStart, barMiddle, barEnd;
    };
    std::vector<Frame> frames;
    FrameProbe probe;
    const int status = RunGame(probe, [&frames](AppServices& services) {
        services.drawLoadingScreen = [&frames, draw = services.drawLoadingScreen](int percent) {
            draw(percent);
            CPRender* render = GetRender();
            auto* device = render ? dynamic_cast<GlDevice*>(render->GetDevice()) : nullptr;
            std::vector<D3DCOLOR> pixels;
            if (!device || !device->ReadBackBuffer(pixels) || pixels.size() != 1024u * 768u) {
                ADD_FAILURE() << "no frame to read back at " << percent << "%";
                return;
            }
            auto at = [&pixels](int x, int y) { return pixels[static_cast<size_t>(y) * 1024 + x]; };
            // The bar is the bottom ten rows of a 1024 x 768 screen, 10.24 pixels a percent.
            frames.push_back({percent, at(512, 10), at(5, 763), at(512, 763), at(1018, 763)});
        };
    });
    EXPECT_EQ(status, 0);

    std::vector<int> percents;
    for (const Frame& frame : frames)
        percents.push_back(frame.percent);
    ASSERT_EQ(percents, (std::vector<int>{10, 20, 45, 60, 85, 100}));
    for (const Frame& frame : frames) {
        SCOPED_TRACE(std::to_string(frame.percent) + "%");
        // The top of the sample's picture: green over a little red, half blue.
        EXPECT_GT(Channel(frame.top, 8), Channel(frame.top, 16) + 150) << std::hex << frame.top;
        EXPECT_NEAR(Channel(frame.top, 0), 128, 12) << std::hex << frame.top;
        EXPECT_TRUE(IsBar(frame.barStart)) << std::hex << frame.barStart;
        EXPECT_EQ(IsBar(frame.barMiddle), frame.percent >= 60) << std::hex << frame.barMiddle;
        EXPECT_EQ(IsBar(frame.barEnd), frame.percent == 100) << std::hex << frame.barEnd;
    }
}

} // namespace
