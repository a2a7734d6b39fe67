// The script functions on interface elements: windows, texts, edit boxes, fonts, sizes and the menu keys.

#include "GameInterfaceSupport.h"

#include "Core/StringUtil.h"
#include "Interface/Navigation.h"

#include <cmath>

namespace {

// One screen named menu. It has a panel window, two buttons each followed by two extra quad lines,
// a title text in the small font showing the text under key greeting, and two edit boxes: name
// with 8 and none with -3.
const char* kLayout = "menu\nmenu.tga,256,256\nx,off,0,0,0,0,0,0\n"
                      "window\npanel 0,0,400,300,0,0,16,16\n"
                      "button\nok 10,10,100,20,0,16,16,16\nx 0,0,100,20,16,16,16,16\nx 0,0,100,20,32,16,16,16\n"
                      "button\nback 10,100,100,20,0,32,16,16\nx 0,0,100,20,16,32,16,16\nx 0,0,100,20,32,32,16,16\n"
                      "text\ntitle small,100,50,greeting\n"
                      "textedit\nname 200,60,small,8\n"
                      "textedit\nnone 200,90,small,-3\n";

// Adds a second font and two texts, then builds the layout's screen and makes it the chunks'
// global screen.
class InterfaceScripts : public GameInterfaceTest {
protected:
    void SetUp() override
    {
        GameInterfaceTest::SetUp();
        // Rewrites fonts.dat with both fonts and reloads, so "big" can be found next to "small".
        Write("Data/Fonts/fonts.dat", "small\t2\nbig\t2\n");
        Write("Data/Fonts/big.fnt", "width\t256\nheight\t256\nx\t16\ny\t16\nA\t14\nB\t14\n");
        m_fonts->LoadFonts();
        m_gameData->texts["greeting"] = "AB";
        m_gameData->texts["label"] = "B";
        m_screen = Screen("menu", kLayout);
        UseScreen(m_screen);
    }

    // Requires the name edit box to exist, since the lookup's result is dereferenced unchecked.
    CPEditBox& Box() { return *m_screen->FindEditBox("name"); }
    std::string Current() const
    {
        auto* window = dynamic_cast<CPWindow*>(m_screen->GetCurrentElement());
        // Gives "none" when nothing is current or the current element is not a window.
        return window ? window->GetName() : "none";
    }

    InterfaceScreen* m_screen = nullptr;
};

} // namespace

TEST_F(InterfaceScripts, TypedKeysEditTheBoxAndRedrawItWithTheCaret)
{
    struct Case {
        const char* before;
        const char* code;
        const char* after;
        size_t quads; ///< 0: the quads are not rebuilt
    };
    // Each code is a Lua expression. The quad count is the glyphs plus one caret, so one letter
    // makes 2. A box holding 8 takes no more and is not redrawn, while a backspace leaves 7 glyphs
    // plus the caret, 8 quads. 65.9 gives "A", so fractions are cut off. 321 − 256 = 65 also gives
    // "A". Not-a-number, the infinities, 13 and 27 change nothing.
    const Case cases[] = {
        {"", "97", "A", 2},              {"", "122", "Z", 2},
        {"", "48", "0", 2},              {"", "32", " ", 2},
        {"", "233", "\xE9", 2},          {"", "255", "\xFF", 2}, // Latin-1 letters keep their case
        {"", "170", "\xAA", 2},          {"", "215", "", 0},     // the multiplication sign is no letter
        {"", "247", "", 0},              {"", "178", "", 0},
        {"", "8", "", 1},                {"AB", "8", "A", 2},
        {"ABCDEFGH", "97", "ABCDEFGH", 0}, {"ABCDEFGH", "32", "ABCDEFGH", 0},
        {"ABCDEFGH", "8", "ABCDEFG", 8}, {"", "300", "", 0}, // the low byte of 300 is ','
        {"", "65.9", "A", 2},            {"", "-191", "A", 2}, // -191 ends in the byte 65
        {"", "321", "A", 2},             {"", "0/0", "", 0},
        {"", "1/0", "", 0},              {"", "-1/0", "", 0},
        {"", "13", "", 0},               {"", "27", "", 0},
    };
    for (const Case& c : cases) {
        Box().text = c.before;
        auto* mesh = static_cast<CPRenderObject*>(Box().object->GetRenderPart().Get());
        // Clearing the mesh before each key lets a count of 0 prove the key caused no redraw.
        mesh->LocalVertices().clear();
        ASSERT_EQ(Run(std::string("EditBoxProcessKey(screen, 'name', ") + c.code + ")"), "");
        EXPECT_EQ(Box().text, c.after) << c.before << " + " << c.code;
        EXPECT_EQ(Quads(Box().object), c.quads) << c.before << " + " << c.code;
    }

    Box().text.clear();
    // A backspace on an empty box still redraws it with only the caret, whose texture corner is
    // the small font's '_' glyph.
    ASSERT_EQ(Run("EditBoxProcessKey(screen, 'name', 8)"), "");
    const auto& caret = static_cast<CPRenderObject*>(Box().object->GetRenderPart().Get())->LocalVertices();
    ASSERT_EQ(caret.size(), 4u);
    EXPECT_FLOAT_EQ(caret[0].uv0.x, m_fonts->FindFont("small")->rects['_'].left) << "the caret alone";
    EXPECT_FLOAT_EQ(caret[0].uv0.y, m_fonts->FindFont("small")->rects['_'].top);
}

TEST_F(InterfaceScripts, EditBoxTextIsCutToTheLimitAndReadBack)
{
    ASSERT_EQ(Run("SetEditBoxText(screen, 'name', 'ABCDEFGHIJ'); t = GetEditBoxText(screen, 'name');"
                  "n = EditBoxTextLength(screen, 'name')"),
              "");
    // Ten letters are cut to the limit of 8. The result is nine quads: eight glyphs and the caret.
    EXPECT_EQ(Global("t"), "ABCDEFGH");
    EXPECT_EQ(Global("n"), "8");
    EXPECT_EQ(Quads(Box().object), 9u) << "the text and its caret";

    // The box named none has a negative limit, so neither setting its text nor typing into it adds
    // anything.
    ASSERT_EQ(Run("SetEditBoxText(screen, 'none', 'AB'); EditBoxProcessKey(screen, 'none', 65);"
                  "m = EditBoxTextLength(screen, 'none')"),
              "");
    EXPECT_EQ(Global("m"), "0") << "a negative limit takes nothing";

    // A missing element gives 0 and "", but a nil screen gives no values at all, which select('#')
    // counts as 0.
    ASSERT_EQ(Run("a = EditBoxTextLength(screen, 'absent'); b = GetEditBoxText(screen, 'absent');"
                  "c = select('#', EditBoxTextLength(nil, 'name')); d = select('#', GetEditBoxText(nil, 'name'))"),
              "");
    EXPECT_EQ(Global("a"), "0");
    EXPECT_EQ(Global("b"), "");
    EXPECT_EQ(Global("c"), "0") << "no screen, no result";
    EXPECT_EQ(Global("d"), "0");

    LogCapture log;
    // A table leaves the text as it was and is logged under the function's name.
    ASSERT_EQ(Run("SetEditBoxText(screen, 'name', {})"), "");
    EXPECT_EQ(Box().text, "ABCDEFGH") << "a table is no text";
    EXPECT_TRUE(log.Contains("SetEditBoxText"));
}

TEST_F(InterfaceScripts, WindowsAreShownAndMovedByName)
{
    ASSERT_EQ(Run("SetWindowVisible(screen, 'panel', false); SetWindowPosition(screen, 'ok', 30, 40);"
                  "SetWindowPositionShop(screen, 'back', 100, 200);"
                  "x1, y1 = GetWindowPosition(screen, 'ok'); x2, y2 = GetWindowPosition(screen, 'back');"
                  "x3, y3 = GetWindowPosition(screen, 'absent'); x4, y4 = GetWindowPosition(nil, 'ok')"),
              "");
    EXPECT_FALSE(m_screen->FindWindow("panel")->IsVisible());
    EXPECT_EQ(Global("x1") + "," + Global("y1"), "30,40");
    // Placed at 100,200 through SetWindowPositionShop, the button reads back half a unit less on
    // each axis.
    EXPECT_EQ(Global("x2") + "," + Global("y2"), "99.5,199.5");
    EXPECT_EQ(Global("x3") + "," + Global("y3"), "0,0");
    EXPECT_EQ(Global("x4") + "," + Global("y4"), "0,0");
    // Twelve vertices is three quads, the layout's first build, so the moves alone did not rebuild
    // the mesh.
    EXPECT_EQ(m_screen->GetMesh()->LocalVertices().size(), 12u) << "no rebuild until the scripts ask for one";

    LogCapture log;
    // Not-a-number, infinity and 1e300, which is too large for a float, are all refused, so ok
    // stays at 30.
    ASSERT_EQ(Run("SetWindowPosition(screen, 'ok', 0/0, 5); SetWindowPositionShop(screen, 'ok', 1/0, 5);"
                  "SetWindowPosition(screen, 'ok', 1e300, 5); SetWindowVisible(screen, 'absent', true)"),
              "");
    EXPECT_FLOAT_EQ(m_screen->FindWindow("ok")->GetX(), 30);
    EXPECT_TRUE(log.Contains("SetWindowPositionShop"));
}

TEST_F(InterfaceScripts, TextItemsTakeTextsKeysAndPositions)
{
    const InterfaceText* title = m_screen->FindText("title");
    // The greeting's two letters, "AB", make two quads.
    EXPECT_EQ(Quads(title->object), 2u);
    ASSERT_EQ(Run("SetTextPosition(screen, 'title', 300, 20); x, y = GetTextPosition(screen, 'title');"
                  "ux, uy = GetTextPosition(screen, 'absent'); nx, ny = GetTextPosition(nil, 'title')"),
              "");
    EXPECT_EQ(Global("x") + "," + Global("y"), "300,20");
    // Here an absent element or a nil screen gives -1,-1, while a window lookup gives 0,0.
    EXPECT_EQ(Global("ux") + "," + Global("uy"), "-1,-1");
    EXPECT_EQ(Global("nx") + "," + Global("ny"), "-1,-1");
    EXPECT_EQ(Quads(title->object), 2u) << "a moved label shows what it showed";
    EXPECT_FLOAT_EQ(FirstX(title->object), 300);

    // SetText shows the text as given. SetTextString looks up the key in the texts, and a missing
    // key empties the item without adding an entry.
    ASSERT_EQ(Run("SetText(screen, 'title', 'ABA')"), "");
    EXPECT_EQ(title->text, "ABA");
    EXPECT_EQ(Quads(title->object), 3u);
    ASSERT_EQ(Run("SetTextString(screen, 'title', 'label')"), "");
    EXPECT_EQ(title->text, "B");
    ASSERT_EQ(Run("SetTextString(screen, 'title', 'nokey')"), "");
    EXPECT_EQ(title->text, "");
    EXPECT_EQ(Quads(title->object), 0u);
    EXPECT_EQ(m_gameData->texts.count("nokey"), 0u);

    LogCapture log;
    ASSERT_EQ(Run("SetText(screen, 'title', 'A'); SetText(screen, 'title', nil); SetTextPosition(screen, 'title', 0/0, 1);"
                  "SetText(screen, 'absent', 'A'); SetText(nil, 'title', 'B')"),
              "");
    // The nil text and the not-a-number position were ignored, so the title keeps "A" and x 300.
    EXPECT_EQ(title->text, "A");
    EXPECT_FLOAT_EQ(title->x, 300);
    EXPECT_TRUE(log.Contains("SetTextPosition"));
}

TEST_F(InterfaceScripts, SetFontDrawsInAnotherFontButKeepsTheItem)
{
    const InterfaceText* title = m_screen->FindText("title");
    // Draws with the big font this once. The item's own font and text stay the same.
    ASSERT_EQ(Run("SetFont(screen, 'title', 'big', 'AB')"), "");
    const auto& vertices = static_cast<CPRenderObject*>(title->object->GetRenderPart().Get())->LocalVertices();
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_FLOAT_EQ(vertices[1].position.x - vertices[0].position.x, 16) << "the big font's advance";
    EXPECT_EQ(title->font, "small");
    EXPECT_EQ(title->text, "AB");

    ASSERT_EQ(Run("SetFontString(screen, 'title', 'big', 'label')"), "");
    EXPECT_EQ(Quads(title->object), 1u);
    ASSERT_EQ(Run("SetFontString(screen, 'title', 'big', 'missing')"), "");
    EXPECT_EQ(Quads(title->object), 0u);
    // Unlike SetTextString, SetFontString adds an empty entry for a key it cannot find.
    EXPECT_EQ(m_gameData->texts.count("missing"), 1u) << "a missing key gets an empty entry";
    ASSERT_EQ(Run("SetFont(screen, 'absent', 'big', 'A'); SetFont(nil, 'title', 'big', 'A')"), "");
}

TEST_F(InterfaceScripts, SetWindowSizeMakesTheQuadFromThePosition)
{
    // The size sets the local quad from 0,0 to 100,20, and the later position is added only when
    // the screen's buffers are built: 50 + 100 = 150.
    ASSERT_EQ(Run("SetWindowSize(screen, 'panel', 100, 20); SetWindowPosition(screen, 'panel', 50, 60);"
                  "SetWindowSize(screen, 'ok', 7, 7); SetWindowSize(screen, 'absent', 7, 7)"),
              "");
    const auto& quad = m_screen->FindWindow("panel")->GetVertices();
    const float expected[4][2] = {{0, 0}, {100, 0}, {100, 20}, {0, 20}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].position.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(quad[i].position.y, expected[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(quad[2].uv0.x, 16.0f / 256.0f) << "the texture coordinates stay";
    m_screen->UpdateBuffers();
    EXPECT_FLOAT_EQ(m_screen->GetMesh()->LocalVertices()[2].position.x, 150);
    // Resizing a button leaves its own quad at the layout's 100 width.
    EXPECT_FLOAT_EQ(m_screen->FindWindow("ok")->GetVertices()[2].position.x, 100)
        << "a button draws its state quads, not its own";

    LogCapture log;
    // A not-a-number width is refused and logged, and the quad keeps its width of 100.
    ASSERT_EQ(Run("SetWindowSize(screen, 'panel', 0/0, 20)"), "");
    EXPECT_FLOAT_EQ(quad[1].position.x, 100);
    EXPECT_TRUE(log.Contains("SetWindowSize"));
}

TEST_F(InterfaceScripts, DeselectCurrentButtonSendsMouseOutAndForgetsIt)
{
    m_screen->SilentActivate(450);
    // 20,15 lies inside ok's rectangle, which starts at 10,10 and is 100 by 20.
    InterfacesMouseMove(20, 15);
    ASSERT_EQ(Current(), "ok");
    // Empties the pending commands, so the next read shows only what the deselect sends.
    Commands();
    ASSERT_EQ(Run("DeselectCurrentButton(screen)"), "");
    EXPECT_EQ(Commands(), "ui:mouse_button_out(ok) ");
    EXPECT_EQ(Current(), "none");
    EXPECT_EQ(static_cast<CPButton*>(m_screen->FindWindow("ok"))->GetState(), CPButton::kNormal);
    // The panel's quad comes first; a screen shown again later must not draw OK lit with nothing current.
    EXPECT_EQ(m_screen->GetMesh()->LocalVertices()[4].uv0.x, 0.0f) << "OK is still drawn in its lit look";
    // With nothing current, a second deselect and a nil screen send nothing.
    ASSERT_EQ(Run("DeselectCurrentButton(screen); DeselectCurrentButton(nil)"), "");
    EXPECT_EQ(Commands(), "");
}

TEST_F(InterfaceScripts, MenuKeysWalkTheButtonsOfActiveScreens)
{
    m_screen->SilentActivate(450);
    // From no selection, right goes to the first button and then the next, and left steps back.
    ASSERT_EQ(Run("IMenuRight()"), "");
    EXPECT_EQ(Current(), "ok");
    ASSERT_EQ(Run("IMenuRight()"), "");
    EXPECT_EQ(Current(), "back");
    ASSERT_EQ(Run("IMenuLeft()"), "");
    EXPECT_EQ(Current(), "ok");
}
