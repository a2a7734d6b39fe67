#include "Render/Render.h"

#include "Core/ConfigRegistry.h"
#include "Platform/Gfx/NullDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

GfxDevice* MakeNullDevice() { return NullDevice::Create(); }

void ExpectDirection(Vector2 actual, Vector2 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
}

} // namespace

TEST(BlurCenter, DirectionsPointAwayFromTheCentre)
{
    const int32_t saved[] = {Config::screenWidth, Config::screenHeight, Config::blur};
    Config::screenWidth = 640;
    Config::screenHeight = 480;
    for (int32_t blur : {1, 0}) {
        SCOPED_TRACE(blur ? "blur on" : "blur off");
        Config::blur = blur;
        CPRender render(MakeNullDevice);
        ASSERT_TRUE(render.Start());
        const auto& directions = render.m_blurDirections;

        // v = 0: the middle of the screen. The top middle vertex (320, -0.5) points straight up.
        render.SetBlurCenter(0);
        if (blur) {
            ExpectDirection(directions[12], {0, 0});
            ExpectDirection(directions[2], {0, -1});
            ExpectDirection(directions[14], {1, 0});
        }
        // v = 1: the middle of the bottom edge; the screen's middle and the bottom middle vertex now point up.
        render.SetBlurCenter(1);
        if (blur) {
            ExpectDirection(directions[12], {0, -1});
            ExpectDirection(directions[22], {0, -1});
            float x = -320.5f, y = -480.5f, length = std::hypot(x, y);
            ExpectDirection(directions[0], {x / length, y / length});
        }
        // A centre that is not a number leaves the directions as they were.
        Vector2 before = directions[0];
        render.SetBlurCenter(std::numeric_limits<float>::quiet_NaN());
        ExpectDirection(directions[0], before);

        if (!blur) { // the grid was never built, and stays untouched
            for (const Vector2& d : directions)
                ExpectDirection(d, {0, 0});
        }
        render.Stop();
    }
    Config::screenWidth = saved[0];
    Config::screenHeight = saved[1];
    Config::blur = saved[2];
}
