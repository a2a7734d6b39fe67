// Windows and buttons: layout lines, anchors and stretching, the hit test and the mouse reports.

#include "InterfaceTestSupport.h"

#include "Core/TextReader.h"
#include "Interface/Window.h"

namespace {

class Windows : public InterfaceTest {
protected:
    // Every window here belongs to the screen "holder", whose header has the light off. The
    // commands queued by its loading are drained.
    void SetUp() override
    {
        InterfaceTest::SetUp();
        m_screen = Screen("holder", "menu\nmenu.tga,256,256\nx,off\n");
        Commands();
    }

    /// A window read from one layout line with a 256x256 texture.
    std::unique_ptr<CPWindow> Read(const std::string& line)
    {
        auto window = std::make_unique<CPWindow>(m_screen);
        TextReader reader(line.data(), static_cast<int32_t>(line.size()));
        // The 256x256 texture size given here divides the line's texture pixels into coordinates.
        window->Load(reader, 256, 256);
        return window;
    }

    InterfaceScreen* m_screen = nullptr;
};

} // namespace

TEST_F(Windows, AnchorsKeepTheDistanceToTheirEdge)
{
    // Layouts are placed for 1024x768. At 800x600 the screen is 224 narrower and 168 shorter.
    Config::screenWidth = 800;
    Config::screenHeight = 600;
    struct Case {
        const char* anchor;
        float x, y;
    };
    // rd moves 1000 to 1000 - 224 = 776 and 740 to 740 - 168 = 572, then half a pixel back. center
    // moves half as far, to 888 and 656. lu, the upper-case RD and an unknown word all keep the
    // position.
    const Case cases[] = {
        {"rd", 775.5f, 571.5f}, {"lu", 999.5f, 739.5f},  {"ld", 999.5f, 571.5f}, {"ru", 775.5f, 739.5f},
        {"center", 887.5f, 655.5f}, {"cd", 887.5f, 571.5f}, {"cu", 887.5f, 739.5f}, {"RD", 999.5f, 739.5f},
        {"nowhere", 999.5f, 739.5f},
    };
    for (const Case& c : cases) {
        const auto window = Read(std::string("w 1000,740,10,10,0,0,1,1,true,") + c.anchor);
        EXPECT_FLOAT_EQ(window->GetX(), c.x) << c.anchor;
        EXPECT_FLOAT_EQ(window->GetY(), c.y) << c.anchor;
    }
}

TEST_F(Windows, StretchScalesTheSizeAndLeavesThePosition)
{
    Config::screenWidth = 1280;
    Config::screenHeight = 960;
    // At 1280x960 the 1024x768 panel scales by 1.25 to 1280x960, while its corner stays at 0 less
    // half a pixel.
    const auto window = Read("panel 0,0,1024,768,0,0,256,256,true,stretch");
    EXPECT_FLOAT_EQ(window->GetVertices()[2].position.x, 1280);
    EXPECT_NEAR(window->GetVertices()[2].position.y, 960, 0.001);
    EXPECT_FLOAT_EQ(window->GetX(), -0.5f);
    EXPECT_FLOAT_EQ(window->GetY(), -0.5f);
}

TEST_F(Windows, ALayoutLineGivesQuadTextureAndFlags)
{
    // A quoted name may hold spaces. The region at (128,64), 32x16 in size, over 256 gives corners
    // of 0.5, 0.25 and 0.625, 0.3125.
    const auto window = Read("\"a name\" 10,20,64,32,128,64,32,16,false");
    EXPECT_EQ(window->GetName(), "a name");
    EXPECT_FALSE(window->IsVisible());
    const auto& v = window->GetVertices();
    EXPECT_FLOAT_EQ(v[0].uv0.x, 0.5f);
    EXPECT_FLOAT_EQ(v[0].uv0.y, 0.25f);
    EXPECT_FLOAT_EQ(v[2].uv0.x, 0.625f);
    EXPECT_FLOAT_EQ(v[2].uv0.y, 0.3125f);
    // Vertices are local to the window and run from 0 to the 64x32 size.
    EXPECT_FLOAT_EQ(v[1].position.x, 64);
    EXPECT_FLOAT_EQ(v[3].position.y, 32);
    const std::array<uint16_t, 6> indices = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(window->GetIndices(), indices);

    // A line holding only a name reads every number as 0 and leaves the window visible.
    const auto shortLine = Read("lonely");
    EXPECT_EQ(shortLine->GetName(), "lonely");
    EXPECT_FLOAT_EQ(shortLine->GetVertices()[2].position.x, 0) << "missing numbers read 0";
    EXPECT_TRUE(shortLine->IsVisible());
}

TEST_F(Windows, HitsOnTheRightAndBottomEdgesCount)
{
    // The window covers x 9.5 to 73.5 and y 19.5 to 51.5, with both ends counted.
    const auto window = Read("w 10,20,64,32,0,0,1,1");
    EXPECT_TRUE(window->HitTest(9.5f, 19.5f));
    EXPECT_TRUE(window->HitTest(73.5f, 51.5f));
    EXPECT_FALSE(window->HitTest(73.6f, 30));
    EXPECT_FALSE(window->HitTest(30, 51.6f));
    window->SetVisible(false);
    EXPECT_TRUE(window->HitTest(30, 30)) << "the flags are the caller's to test";
}

TEST_F(Windows, AWindowReportsItsReleaseOnAnyButtonAndNeverChangesItsLook)
{
    // A window returns false from every mouse call, yet it still reports over, out and each
    // release inside it.
    const auto window = Read("panel 10,20,64,32,0,0,1,1");
    EXPECT_FALSE(window->MouseOver(20, 30));
    // A press sends nothing. The right-button release at (20,30) sends menu:window with the
    // position.
    EXPECT_FALSE(window->MouseDown(1, 20, 30));
    EXPECT_FALSE(window->MouseUp(1, 20, 30));
    // 20.126 prints as 20.13.
    EXPECT_FALSE(window->MouseUp(0, 20.126f, 30));
    // A release outside the window sends nothing.
    EXPECT_FALSE(window->MouseUp(0, 500, 500));
    EXPECT_FALSE(window->MouseOut(500.0f, 500.0f));
    EXPECT_EQ(Commands(), "ui:mouse_window_over(panel) ui:mouse_window_out(panel) menu:window(panel,20.00,30.00) "
                          "menu:window(panel,20.13,30.00) ");
}

TEST_F(Windows, AButtonChangesItsLookAndClicksOnlyWithTheLeftButton)
{
    auto button = std::make_unique<CPButton>(m_screen);
    // The three lines are the normal, over and pressed looks. The name, position and hit area come
    // from the first line, and the others lend their size and texture region.
    const std::string lines = "ok 10,20,64,32,0,0,16,16\nother 500,500,40,10,16,0,16,16,false\n"
                              "third 0,0,30,8,32,0,16,16\n";
    TextReader reader(lines.data(), static_cast<int32_t>(lines.size()));
    button->Load(reader, 256, 256);
    EXPECT_EQ(button->GetName(), "ok");
    EXPECT_FLOAT_EQ(button->GetX(), 9.5f);
    EXPECT_TRUE(button->IsVisible());

    EXPECT_TRUE(button->MouseOver(20, 30));
    // Each move over the button sends over again.
    EXPECT_TRUE(button->MouseOver(21, 30));
    EXPECT_EQ(button->GetState(), CPButton::kOver);
    EXPECT_FLOAT_EQ(button->GetVertices()[1].position.x, 40) << "the over look lends its size";
    EXPECT_FLOAT_EQ(button->GetVertices()[0].uv0.x, 16.0f / 256);
    EXPECT_TRUE(button->HitTest(73.5f, 51.5f)) << "hits go by the first line's size and position";

    EXPECT_FALSE(button->MouseDown(1, 20, 30));
    EXPECT_TRUE(button->MouseDown(0, 20, 30));
    EXPECT_EQ(button->GetState(), CPButton::kPressed);
    EXPECT_FLOAT_EQ(button->GetVertices()[2].position.y, 8);
    EXPECT_FALSE(button->MouseUp(1, 20, 30));
    EXPECT_TRUE(button->MouseUp(0, 20, 30));
    EXPECT_EQ(button->GetState(), CPButton::kOver);
    button->MouseDown(0, 20, 30);
    // Released off the button, it goes back to normal and no second click is sent.
    EXPECT_TRUE(button->MouseUp(0, 500, 500));
    EXPECT_EQ(button->GetState(), CPButton::kNormal);
    EXPECT_TRUE(button->MouseOut(500.0f, 500.0f));
    EXPECT_EQ(Commands(), "ui:mouse_button_over(ok) ui:mouse_button_over(ok) ui:mouse_button_out(ok) menu:button(ok) ");

    // Disabling a hovered button drops it to normal and makes it unusable.
    button->MouseOver(20, 30);
    button->SetEnabled(false);
    EXPECT_EQ(button->GetState(), CPButton::kNormal);
    EXPECT_FALSE(button->IsUsable());
}
