/*
 * Checks that the renderer sets up one screen-space camera on layer 195 for each device-state
 * setup, the first made by Start and two more here. Later setups replace and delete the earlier
 * cameras and add a user each time. The camera's view maps pixel coordinates onto the screen's
 * -1..1 range. Live cameras are found by scanning every live object for its type name, so the
 * final count also checks that destroying the render object releases the last one.
 */
#include "Render/Render.h"

#include "Core/ConfigRegistry.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/PerspectiveCamera.h"

#include <gtest/gtest.h>

namespace {

// Given to CPRender in place of a real device factory, so the test needs no graphics hardware.
GfxDevice* MakeNullDevice() { return NullDevice::Create(); }

int LiveScreenCameras()
{
    int count = 0;
    // Counts by type name over all live objects, so a camera is seen however it is held.
    for (IPObject* object : LiveObjects())
        count += object->TypeName() == "CPBaseCamera";
    return count;
}

} // namespace

TEST(ScreenCamera, EachDeviceStateAddsAUseAndAFreshCamera)
{
    const int32_t saved[] = {Config::screenWidth, Config::screenHeight};
    Config::screenWidth = 640;
    Config::screenHeight = 480;
    {
        CPRender render(MakeNullDevice);
        ASSERT_TRUE(render.Start()); // the first call
        render.InitDeviceState();
        render.InitDeviceState();

        // Three users follow from the three setups: the one Start makes and the two calls above.
        const RenderLayer* layer = render.Layers().Find(195);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->users, 3);
        EXPECT_EQ(layer->number, 195);
        ASSERT_NE(render.GetScreenCamera(), nullptr);
        EXPECT_EQ(layer->camera.Get(), render.GetScreenCamera());
        EXPECT_EQ(LiveScreenCameras(), 1); // the replaced ones were deleted

        // Pixels from the top left onto the screen's -1..1, y up; the projection is left as identity.
        const CPBaseCamera& camera = *render.GetScreenCamera();
        // With the 640 x 480 screen set above, x is scaled by 2/640 and y by -2/480: (0, 0) lands
        // on (-1, 1) and (640, 480) on (1, -1).
        Vector3 topLeft = Vec3TransformCoord({0, 0, 0}, camera.m_view);
        Vector3 bottomRight = Vec3TransformCoord({640, 480, 1}, camera.m_view);
        EXPECT_FLOAT_EQ(topLeft.x, -1);
        EXPECT_FLOAT_EQ(topLeft.y, 1);
        EXPECT_FLOAT_EQ(bottomRight.x, 1);
        EXPECT_FLOAT_EQ(bottomRight.y, -1);
        EXPECT_FLOAT_EQ(bottomRight.z, 1);
        EXPECT_EQ(camera.m_projection.m[0][0], 1);
        EXPECT_EQ(camera.m_projection.m[3][2], 0);
        render.Stop();
    }
    // Checked after the block closes, so it covers the release that happens when the render object
    // is destroyed.
    EXPECT_EQ(LiveScreenCameras(), 0);
    Config::screenWidth = saved[0];
    Config::screenHeight = saved[1];
}
