// The main window's size against the display: a screen size from config.cfg that the display cannot show is cut to
// the display's, and the screen settings follow, so that the renderer's frame is made for the window that exists.

#include "App/SdlAppPlatform.h"
#include "Base/Log.h"
#include "Core/ConfigRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <utility>

TEST(MainWindowSize, AScreenLargerThanTheDisplayIsCutAndTheSettingsFollow)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1); // one display of 1024 x 768
    const std::pair<int32_t, int32_t> saved{Config::screenWidth, Config::screenHeight};
    {
        SdlAppPlatform platform;
        Config::screenWidth = 16384;
        Config::screenHeight = 600;
        LogCapture log;
        ASSERT_NE(platform.CreateMainWindow("Vortaxa", Config::screenWidth, Config::screenHeight, true), nullptr);
        EXPECT_EQ(Config::screenWidth, 1024);
        EXPECT_EQ(Config::screenHeight, 600);
        EXPECT_TRUE(log.Contains("16384 x 600 is larger than the display (1024 x 768)")) << log.Text();
    }
    {
        SdlAppPlatform platform;
        Config::screenWidth = 800;
        Config::screenHeight = 600;
        ASSERT_NE(platform.CreateMainWindow("Vortaxa", 800, 600, true), nullptr);
        EXPECT_EQ(Config::screenWidth, 800);
        EXPECT_EQ(Config::screenHeight, 600);
    }
    std::tie(Config::screenWidth, Config::screenHeight) = saved;
}
