// The main window's size against the display: a screen size from config.cfg that the display cannot show is cut to
// one it can, and the screen settings follow, so that the renderer's frame is made for the window that exists and
// the next run starts with that size.

#include "App/SdlAppPlatform.h"
#include "Base/Log.h"
#include "Core/ConfigRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <utility>

TEST(MainWindowSize, AScreenTheDisplayCannotShowIsCutAndTheSettingsFollow)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1); // one display of 1024 x 768
    const std::pair<int32_t, int32_t> saved{Config::screenWidth, Config::screenHeight};
    const struct {
        int32_t width, height;
        int32_t madeWidth, madeHeight;
        const char* logged; ///< "" for none
    } cases[] = {
        {16384, 600, 1024, 600, "16384 x 600 is larger than the display (1024 x 768)"},
        {16385, 16385, 1024, 768, "16385 x 16385 is larger than the display (1024 x 768)"},
        {0, 480, 1024, 480, "a window of 0 x 480 cannot be made; it is made 1024 x 480"},
        {640, -1, 640, 768, "a window of 640 x -1 cannot be made; it is made 640 x 768"},
        {800, 600, 800, 600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SdlAppPlatform platform;
        Config::screenWidth = c.width;
        Config::screenHeight = c.height;
        LogCapture log;
        ASSERT_NE(platform.CreateMainWindow("Vortaxa", Config::screenWidth, Config::screenHeight, true), nullptr);
        EXPECT_EQ(Config::screenWidth, c.madeWidth);
        EXPECT_EQ(Config::screenHeight, c.madeHeight);
        EXPECT_EQ(log.Contains("GameWindow"), *c.logged != '\0') << log.Text();
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
    std::tie(Config::screenWidth, Config::screenHeight) = saved;
}
