// Screens: layout files, the one mesh of their elements, texts, the cursor, and the navigation by mouse and keys.

#include "InterfaceTestSupport.h"

#include "Core/TextReader.h"
#include "Interface/InterfaceCursor.h"
#include "Interface/Navigation.h"
#include "Render/Render.h"
#include "Scene/RenderObject.h"

#include <limits>

namespace {

// A layout opens with a header: the script name, the texture with its size, then the light line
// whose second field is on or off. This header's script is "menu", so clicks arrive as menu:
// commands.
const char* kHeader = "menu\nmenu.tga,256,256\nx,off,0,0,0,0,0,0\n";

/// A panel, then buttons "one" and "two" that overlap, and "three" below them.
const char* kNavigation = "window\npanel 0,0,400,300,0,0,16,16\n"
                          "button\none 10,10,100,20,0,16,16,16\nx 0,0,100,20,16,16,16,16\nx 0,0,100,20,32,16,16,16\n"
                          "button\ntwo 50,15,100,20,0,32,16,16\nx 0,0,100,20,16,32,16,16\nx 0,0,100,20,32,32,16,16\n"
                          "button\nthree 10,100,100,20,0,48,16,16\nx 0,0,100,20,0,0,0,0\nx 0,0,100,20,0,0,0,0\n";

class Screens : public InterfaceTest {
protected:
    // The screen is activated and the commands queued by loading and activation are drained, so a
    // test's first Commands() holds only what the test caused.
    InterfaceScreen* Navigable()
    {
        InterfaceScreen* screen = Screen("nav", std::string(kHeader) + kNavigation);
        screen->SilentActivate(450);
        Commands();
        return screen;
    }

    // Names the screen's current element, or "none" when there is no current element or it is not
    // a CPWindow.
    static std::string Current(InterfaceScreen* screen)
    {
        auto* window = dynamic_cast<CPWindow*>(screen->GetCurrentElement());
        return window ? window->GetName() : "none";
    }
    // The name must belong to a button, because the cast is not checked.
    static int State(InterfaceScreen* screen, const char* name)
    {
        return static_cast<CPButton*>(screen->FindWindow(name))->GetState();
    }
    /// The texture corner of each quad of the screen's mesh, in element order (every element is visible).
    static std::vector<Vector2> Looks(InterfaceScreen* screen)
    {
        std::vector<Vector2> looks;
        const std::vector<MeshVertex>& vertices = screen->GetMesh()->LocalVertices();
        // There are four vertices per quad, and the first vertex carries the texture corner of the
        // look being drawn.
        for (size_t i = 0; i < vertices.size(); i += 4)
            looks.push_back(vertices[i].uv0);
        return looks;
    }
    /// The buttons the mesh draws lit: in a look other than the one they loaded with, `loaded`.
    static std::string Lit(InterfaceScreen* screen, const std::vector<Vector2>& loaded)
    {
        const std::vector<Vector2> looks = Looks(screen);
        std::string lit;
        // The shorter of the two lists bounds the walk, so a mesh that lost quads is compared only
        // as far as both lists reach.
        for (size_t i = 0; i < looks.size() && i < loaded.size(); ++i)
            if (looks[i].x != loaded[i].x || looks[i].y != loaded[i].y)
                lit += screen->Elements()[i]->GetName() + " ";
        return lit;
    }
};

} // namespace

TEST_F(Screens, AScreenOfWindowsAndAButtonIsOneMesh)
{
    // There are five elements and one is loaded hidden, so the mesh holds four quads.
    InterfaceScreen* screen = Screen("mesh", std::string(kHeader) +
                                                 "window\na 0,0,10,10,0,0,1,1\nwindow\nb 20,0,10,10,0,0,1,1\n"
                                                 "window\nc 40,0,10,10,0,0,1,1\nwindow\nhidden 60,0,10,10,0,0,1,1,false\n"
                                                 "button\nd 80,0,10,10,0,0,1,1\nx 0,0,12,12,0,0,1,1\nx 0,0,14,14,0,0,1,1\n");
    CPRenderObject* mesh = screen->GetMesh();
    // 4 quads * 4 vertices = 16 vertices, and 4 * 6 = 24 indices.
    EXPECT_EQ(mesh->LocalVertices().size(), 16u);
    ASSERT_EQ(mesh->Indices().size(), 24u);
    // The button is the fourth quad: its indices start at position 18 and point at vertex 12
    // onward.
    EXPECT_EQ(mesh->Indices()[18], 12) << "the button's indices are raised by 12";
    // The button's x of 80, less half a pixel.
    EXPECT_FLOAT_EQ(mesh->LocalVertices()[12].position.x, 79.5f) << "the element's position is added";
    EXPECT_EQ(mesh->WorldVertices().size(), 16u);

    // Hiding b leaves a, c and d. The mesh is rebuilt, so c moves to vertices 4 to 7 and sits at
    // 40 - 0.5.
    screen->ShowElement("b", false);
    screen->UpdateBuffers();
    EXPECT_EQ(mesh->LocalVertices().size(), 12u);
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(mesh->Indices(), indices) << "no gap where the hidden element was";
    EXPECT_FLOAT_EQ(mesh->LocalVertices()[4].position.x, 39.5f);
    EXPECT_EQ(screen->TypeName(), "CPInterface - mesh");
}

TEST_F(Screens, TheHeaderChoosesScriptMaterialAndLight)
{
    InterfaceScreen* plain = Screen("plain", "menu\nmenu.tga,256,256\nx,off,1,2,3,4,5,6,smooth\n", 7);
    CountedPtr<CPMaterial> material;
    plain->GetMesh()->GetMaterial(material);
    ASSERT_TRUE(material);
    // A screen whose light is off gets the interface2.fx material, while one with the light on
    // gets interface.fx.
    EXPECT_EQ(material->TypeName(), "CPMaterial - interface2.fx");
    EXPECT_EQ(material->Layer(), 207);
    EXPECT_FALSE(plain->IsLightOn());
    // The script is looked up by the header's first line, "menu".
    EXPECT_EQ(plain->GetScript(), m_scripts->GetScript("menu").Get());

    // The light line reads on, direction (0,0,-1), then 0.5, 0.25 and 1. The checks read the green
    // into Diffuse and the blue into Specular. The range, which the line does not give, comes out
    // as 10000.
    InterfaceScreen* lit = Screen("lit", "nobody\nmenu.tga,256,256\nx,on,0,0,-1,0.5,0.25,1\n");
    lit->GetMesh()->GetMaterial(material);
    EXPECT_EQ(material->TypeName(), "CPMaterial - interface.fx");
    EXPECT_TRUE(lit->IsLightOn());
    EXPECT_EQ(lit->GetLight().Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(lit->GetLight().Direction.z, -1);
    EXPECT_FLOAT_EQ(lit->GetLight().Diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(lit->GetLight().Specular.b, 1);
    EXPECT_FLOAT_EQ(lit->GetLight().Range, 10000);
    EXPECT_EQ(lit->GetScript(), nullptr) << "an unknown script leaves the screen without one";
}

TEST_F(Screens, TextsAndEditBoxesSitHalfAPixelOnAndShowTheirTexts)
{
    // A font with the glyphs A, B and _ is written and loaded, so texts can be built from it.
    Write("Data/Fonts/fonts.dat", "small\t2\n");
    Write("Data/Fonts/small.fnt", "width\t256\nheight\t256\nx\t16\ny\t16\nA\t10\nB\t10\n_\t8\n");
    m_fonts->LoadFonts();
    // A text names a key into the game's text table, and "title" reads "AB".
    m_gameData->texts["title"] = "AB";
    InterfaceScreen* screen = Screen("texts", std::string(kHeader) +
                                                  "text\nheading small,100,50,title\ntext\nlater small,10,10,nokey\n"
                                                  "textedit\nname 200,60,small,12,lu,A\n"
                                                  "window\nw 100,80,64,32,0,0,1,1,true,lu\n");
    const InterfaceText* heading = screen->FindText("heading");
    ASSERT_NE(heading, nullptr);
    // Texts sit half a pixel forward, while windows sit half a pixel back (99.5 below).
    EXPECT_FLOAT_EQ(heading->x, 100.5f);
    EXPECT_FLOAT_EQ(heading->y, 50.5f);
    auto* glyphs = static_cast<CPRenderObject*>(heading->object->GetRenderPart().Get());
    // Two glyphs make four vertices each.
    EXPECT_EQ(glyphs->LocalVertices().size(), 8u);

    const InterfaceText* later = screen->FindText("later");
    auto* empty = static_cast<CPRenderObject*>(later->object->GetRenderPart().Get());
    EXPECT_TRUE(empty->LocalVertices().empty()) << "a key the table lacks shows nothing";
    // Setting the text directly needs no key and rebuilds the quads for one glyph.
    screen->SetTextByName("later", "B");
    EXPECT_EQ(empty->LocalVertices().size(), 4u);
    EXPECT_EQ(later->text, "B");

    CPEditBox* box = screen->FindEditBox("name");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "A");
    // The edit box line gives the position, the font, a maximum length of 12, the anchor lu and
    // the starting text A.
    EXPECT_EQ(box->maxLength, 12);
    EXPECT_FLOAT_EQ(box->x, 200.5f);
    auto* typed = static_cast<CPRenderObject*>(box->object->GetRenderPart().Get());
    EXPECT_EQ(typed->LocalVertices().size(), 8u) << "the text and its caret";

    float x = 0, y = 0;
    // The window's drawn corner is its 100 and 80 less half a pixel.
    ASSERT_TRUE(screen->GetElementPosition("w", x, y));
    EXPECT_FLOAT_EQ(x, 99.5f);
    EXPECT_FLOAT_EQ(y, 79.5f);
    EXPECT_EQ(screen->GetChildren().size(), 3u);
}

TEST_F(Screens, ACursorOnlyScreenDrawsTheCursorAtTheMouse)
{
    // A window named "cursor" becomes the cursor object, not a quad of the screen's mesh.
    InterfaceScreen* screen = Screen("pointer", std::string(kHeader) + "window\ncursor 500,500,16,24,0,0,16,24\n");
    EXPECT_TRUE(screen->GetMesh()->LocalVertices().empty()) << "the cursor is no element";
    CPGameObject* cursor = screen->GetCursorObject();
    ASSERT_NE(cursor, nullptr);
    auto* mesh = static_cast<CPRenderObject*>(cursor->GetRenderPart().Get());
    ASSERT_EQ(mesh->LocalVertices().size(), 4u);
    // The cursor's quad runs from (0,0) to its 16x24 size, so the object's position is the pointer
    // itself.
    EXPECT_FLOAT_EQ(mesh->LocalVertices()[0].position.x, 0) << "the top-left corner is the hot spot";
    EXPECT_FLOAT_EQ(mesh->LocalVertices()[2].position.y, 24);
    CountedPtr<CPMaterial> material;
    mesh->GetMaterial(material);
    EXPECT_EQ(material->Layer(), 205);

    screen->SilentActivate(450);
    InterfacesMouseMove(300, 200);
    // The cursor object follows the mouse move to (300,200).
    EXPECT_FLOAT_EQ(cursor->GetPosition().x, 300);
    EXPECT_FLOAT_EQ(cursor->GetPosition().y, 200);
    // "none" hides the cursor and leaves the screen with no cursor object. Selecting "cursor"
    // shows the same object again.
    screen->SelectCursor("none");
    EXPECT_FALSE(cursor->IsVisible());
    EXPECT_EQ(screen->GetCursorObject(), nullptr);
    screen->SelectCursor("cursor");
    EXPECT_TRUE(cursor->IsVisible());
    EXPECT_EQ(screen->GetCursorName(), "cursor");
}

TEST_F(Screens, AnOpeningScreenPutsItsCursorWhereTheInstalledReaderSaysThePointerIs)
{
    InterfaceScreen* screen = Screen("pointer", std::string(kHeader) + "window\ncursor 500,500,16,24,0,0,16,24\n");
    CPGameObject* cursor = screen->GetCursorObject();
    ASSERT_NE(cursor, nullptr);
    // The reader is asked where the pointer is. It is cleared right after Activate, so no later
    // code sees it.
    SetInterfaceCursorReader([](int32_t& x, int32_t& y) {
        x = 120;
        y = 45;
    });
    // Activate places the cursor where the reader reports.
    screen->Activate(450);
    SetInterfaceCursorReader(nullptr);
    EXPECT_FLOAT_EQ(cursor->GetPosition().x, 120);
    EXPECT_FLOAT_EQ(cursor->GetPosition().y, 45);

    // When the screen reopens with no reader, the pointer reads as (0,0).
    screen->Deactivate();
    screen->Activate(450);
    EXPECT_FLOAT_EQ(cursor->GetPosition().x, 0) << "with no reader the pointer reads as the corner";
    EXPECT_FLOAT_EQ(cursor->GetPosition().y, 0);
}

TEST_F(Screens, NamedCursorWindowsAreCursorObjectsThatSelectCursorShows)
{
    // A window named cursor_ plus a suffix becomes a cursor selected by that suffix. "cursor_"
    // with nothing after it stays an ordinary element and is the only quad in the mesh.
    InterfaceScreen* screen = Screen("ammo", std::string(kHeader) +
                                                 "window\ncursor_bullet 0,0,16,16,0,0,16,16\n"
                                                 "window\ncursor_rocket 0,0,24,24,16,0,24,24\n"
                                                 "window\ncursor_ 0,0,8,8,0,0,8,8\n");
    EXPECT_EQ(screen->GetCursorObject(), nullptr) << "none is the cursor until one is selected";
    EXPECT_EQ(screen->GetMesh()->LocalVertices().size(), 4u) << "only \"cursor_\" is an element";
    screen->SilentActivate(450);
    InterfacesMouseMove(300, 200);
    // Selecting a cursor shows it at the current mouse position, (300,200).
    screen->SelectCursor("rocket");
    CPGameObject* rocket = screen->GetCursorObject();
    ASSERT_NE(rocket, nullptr);
    EXPECT_TRUE(rocket->IsVisible());
    EXPECT_FLOAT_EQ(rocket->GetPosition().x, 300);
    auto* mesh = static_cast<CPRenderObject*>(rocket->GetRenderPart().Get());
    EXPECT_FLOAT_EQ(mesh->LocalVertices()[2].position.y, 24);
    // Selecting another cursor hides the one shown before.
    screen->SelectCursor("bullet");
    EXPECT_FALSE(rocket->IsVisible());
    ASSERT_NE(screen->GetCursorObject(), nullptr);
    EXPECT_NE(screen->GetCursorObject(), rocket);
}

TEST_F(Screens, AMissingLayoutGivesAnEmptyScreenThatIsStillListed)
{
    LogCapture log;
    // The screen is built directly rather than through the fixture, so its destruction can be
    // watched.
    auto screen = std::make_unique<InterfaceScreen>();
    screen->Load("absent", 0);
    EXPECT_TRUE(log.Contains("absent1024.int"));
    EXPECT_TRUE(screen->GetMesh()->LocalVertices().empty());
    EXPECT_EQ(screen->GetScript(), nullptr);
    const auto& list = InterfaceList();
    // Construction adds the screen to InterfaceList, and destruction leaves no null entry behind.
    EXPECT_NE(std::find(list.begin(), list.end(), screen.get()), list.end());
    screen.reset();
    EXPECT_EQ(std::find(InterfaceList().begin(), InterfaceList().end(), nullptr), InterfaceList().end());
}

TEST_F(Screens, ABlockCutOffByTheEndOfTheFileEndsTheLoading)
{
    // Window a is followed by a line "something" and a button lacking its two look lines. Loading
    // stops there and keeps only a.
    InterfaceScreen* screen = Screen("cut", std::string(kHeader) + "window\na 0,0,10,10,0,0,1,1\nsomething\n"
                                                                   "button\nb 0,0,10,10,0,0,1,1\n");
    EXPECT_EQ(screen->Elements().size(), 1u);
    EXPECT_NE(screen->FindWindow("a"), nullptr);
}

TEST_F(Screens, TheLaterOfOverlappingButtonsIsHoveredAndHiddenOnesAreTransparent)
{
    // At (60,20) both one (10..110, 10..30) and two (50..150, 15..35) lie under the mouse, and
    // two, read later, wins.
    InterfaceScreen* screen = Navigable();
    InterfacesMouseMove(60, 20);
    EXPECT_EQ(Current(screen), "two");
    EXPECT_EQ(State(screen, "two"), CPButton::kOver);
    // Moves go out as fractions of 1024x768: 60/1024 = 0.0586 and 20/768 = 0.026, printed as 0.06
    // and 0.03.
    EXPECT_EQ(Commands(), "ui:mouse_move(0.06,0.03) ui:mouse_button_over(two) ");
    InterfacesMouseMove(61, 20);
    EXPECT_EQ(Commands(), "ui:mouse_move(0.06,0.03) ui:mouse_button_over(two) ") << "over at every move";

    // A button that is hidden, or later disabled, lets the hit fall through to what lies under it.
    screen->FindWindow("two")->SetVisible(false);
    InterfacesMouseMove(62, 20);
    EXPECT_EQ(Current(screen), "one");
    screen->FindWindow("one")->SetEnabled(false);
    InterfacesMouseMove(63, 20);
    EXPECT_EQ(Current(screen), "panel") << "a disabled element is transparent too";
    Commands();
    // Inside the panel each move repeats window_over. At (600,500) the mouse has left the 400x300
    // panel, so the panel gets window_out and nothing is current.
    InterfacesMouseMove(390, 290);
    InterfacesMouseMove(395, 295);
    InterfacesMouseMove(600, 500);
    EXPECT_EQ(Commands(), "ui:mouse_move(0.38,0.38) ui:mouse_window_over(panel) ui:mouse_move(0.39,0.38) "
                          "ui:mouse_window_over(panel) ui:mouse_move(0.59,0.65) ui:mouse_window_out(panel) ");
    EXPECT_EQ(Current(screen), "none");
}

TEST_F(Screens, ClicksGoToTheScreensScript)
{
    InterfaceScreen* screen = Navigable();
    // A press and release on one make one click, sent to the screen's script as menu:button(one).
    InterfacesMouseMove(20, 20);
    InterfacesMouseDown(0, 20, 20);
    EXPECT_EQ(State(screen, "one"), CPButton::kPressed);
    InterfacesMouseUp(0, 20, 20);
    EXPECT_EQ(State(screen, "one"), CPButton::kOver);
    EXPECT_EQ(Commands(), "ui:mouse_move(0.02,0.03) ui:mouse_button_over(one) menu:button(one) ");

    InterfacesMouseDown(1, 20, 20);
    InterfacesMouseUp(1, 20, 20);
    EXPECT_EQ(Commands(), "") << "the right button does nothing on a button";

    InterfacesMouseMove(300, 200);
    Commands();
    // On a window, the right button reports its release along with the position to two decimals.
    InterfacesMouseDown(1, 300, 200);
    InterfacesMouseUp(1, 300, 200);
    EXPECT_EQ(Commands(), "menu:window(panel,300.00,200.00) ");

    // One is pressed, then released at (20,60), below both one and two. It returns to normal and
    // no click goes out.
    InterfacesMouseMove(20, 20);
    InterfacesMouseDown(0, 20, 20);
    InterfacesMouseMove(20, 60);
    InterfacesMouseUp(0, 20, 60);
    EXPECT_EQ(State(screen, "one"), CPButton::kNormal);
    EXPECT_EQ(Commands().find("menu:button"), std::string::npos) << "pressed, moved off, released: no click";
}

TEST_F(Screens, MenuStepsWrapAndSkipHiddenButtons)
{
    InterfaceScreen* screen = Navigable();
    // Steps go through buttons only, so the panel never becomes current.
    screen->MenuRight();
    EXPECT_EQ(Current(screen), "one");
    screen->MenuRight();
    EXPECT_EQ(Current(screen), "two");
    screen->MenuRight();
    screen->MenuRight();
    EXPECT_EQ(Current(screen), "one") << "after the last button the first";
    // Left from one wraps to the last button, three, which is drawn as hovered.
    screen->MenuLeft();
    EXPECT_EQ(Current(screen), "three");
    EXPECT_EQ(State(screen, "three"), CPButton::kOver);

    // With every button hidden there is nowhere to step, so the current element and the commands
    // stay as they were.
    for (const char* name : {"one", "two", "three"})
        screen->FindWindow(name)->SetVisible(false);
    Commands();
    screen->MenuRight();
    EXPECT_EQ(Current(screen), "three") << "with every button hidden nothing happens";
    EXPECT_EQ(Commands(), "");
}

TEST_F(Screens, EnterClicksTheCurrentButtonButNotAWindow)
{
    InterfaceScreen* screen = Navigable();
    // One step makes one current. Enter down presses it and Enter up clicks it.
    screen->MenuRight();
    Commands();
    InterfacesEnterDown();
    EXPECT_EQ(State(screen, "one"), CPButton::kPressed);
    InterfacesEnterUp();
    EXPECT_EQ(Commands(), "menu:button(one) ");

    // The move makes the panel current, and Enter ignores a window.
    InterfacesMouseMove(300, 200);
    Commands();
    InterfacesEnterDown();
    InterfacesEnterUp();
    EXPECT_EQ(Commands(), "");
}

// The menus leave a screen by the button Enter pressed and show it again later, with the pointer elsewhere: it is
// drawn as at its first showing, with no button lit, since none is current for Enter to press.
TEST_F(Screens, AScreenShownAgainShowsLitOnlyTheButtonEnterPresses)
{
    // A panel and three buttons one under the other, each drawn from the texture's left column when normal.
    std::string layout = std::string(kHeader) + "window\npanel 0,0,400,300,0,0,16,16\n";
    // The buttons sit at y 10, 50 and 90, each with its three look lines.
    for (const char* button : {"one 10,10", "two 10,50", "three 10,90"})
        layout += std::string("button\n") + button + ",100,20,0,16,16,16\nx 0,0,100,20,16,16,16,16\n"
                  "x 0,0,100,20,32,16,16,16\n";
    InterfaceScreen* menu = Screen("menu", layout);
    InterfaceScreen* other = Screen("other", layout);
    menu->SilentActivate(450);
    // The looks as loaded, before anything is hovered, are what Lit compares against.
    const std::vector<Vector2> loaded = Looks(menu);
    // Two steps reach two. Enter clicks it and leaves it drawn lit.
    menu->MenuRight();
    menu->MenuRight();
    Commands();
    InterfacesEnterDown();
    InterfacesEnterUp();
    ASSERT_EQ(Commands(), "menu:button(two) ");
    ASSERT_EQ(Lit(menu, loaded), "two ");

    // The screen is left the way the menus leave it: drop the current element and deactivate, then
    // open and leave a second screen before coming back.
    menu->DropCurrentElement();
    menu->Deactivate();
    other->SilentActivate(450);
    other->MenuRight();
    other->DropCurrentElement();
    other->Deactivate();
    menu->SilentActivate(450);
    // The mouse at (600,500) lies outside the 400x300 panel, so nothing under it can light a
    // button.
    InterfacesMouseMove(600, 500);
    EXPECT_EQ(Lit(menu, loaded), "") << "drawn with the look of a button it was left by";
    EXPECT_EQ(Current(menu), "none");
    Commands();
    InterfacesEnterDown();
    InterfacesEnterUp();
    EXPECT_EQ(Commands(), "") << "Enter pressed a button";

    // A step lights one, and that lit button is the one Enter now clicks.
    menu->MenuRight();
    EXPECT_EQ(Lit(menu, loaded), "one ");
    Commands();
    InterfacesEnterDown();
    InterfacesEnterUp();
    EXPECT_EQ(Commands(), "menu:button(one) ") << "the lit button is the one Enter presses";
    // The first drop sends one out. The second drop has no current element and sends nothing.
    menu->DropCurrentElement();
    menu->DropCurrentElement();
    EXPECT_EQ(Commands(), "ui:mouse_button_out(one) ") << "a second drop finds nothing to leave";
}

TEST_F(Screens, InactiveScreensIgnoreMovesAndKeysButPassPresses)
{
    InterfaceScreen* screen = Navigable();
    // One becomes current before the screen is deactivated.
    InterfacesMouseMove(20, 20);
    screen->Deactivate();
    Commands();
    // The move is still reported and the mouse position is kept: 300/1024 and 200/768 print as
    // 0.29 and 0.26.
    InterfacesMouseMove(300, 200);
    EXPECT_EQ(Current(screen), "one") << "the current element is kept";
    EXPECT_FLOAT_EQ(screen->MouseX(), 300);
    // A press still reaches the current button.
    InterfacesMouseDown(0, 20, 20);
    EXPECT_EQ(State(screen, "one"), CPButton::kPressed);
    // Menu keys and steps send nothing from an inactive screen.
    InterfacesSendMenuDown();
    screen->MenuRight();
    EXPECT_EQ(Commands(), "ui:mouse_move(0.29,0.26) ");
}

TEST_F(Screens, ArrowKeysReachActiveScreensScripts)
{
    Navigable();
    // Each arrow key reaches the active screen's script as its own command, in the order sent.
    InterfacesSendMenuDown();
    InterfacesSendMenuUp();
    InterfacesSendMenuLeft();
    InterfacesSendMenuRight();
    EXPECT_EQ(Commands(), "menu:menu_down() menu:menu_up() menu:menu_left() menu:menu_right() ");
}

TEST_F(Screens, MouseMoveIsSentEvenWithoutAnActiveScreen)
{
    // At 800x600, 400 and 150 are 0.50 and 0.25 of the screen.
    Config::screenWidth = 800;
    Config::screenHeight = 600;
    InterfacesMouseMove(400, 150);
    EXPECT_EQ(Commands(), "ui:mouse_move(0.50,0.25) ");
}

TEST_F(Screens, TheLightJoinsTheFramesLightsOnlyBelowThirty)
{
    CPRender render([]() -> GfxDevice* { return NullDevice::Create(); }); // not started: lights only
    InterfaceScreen* lit = Screen("lit", "menu\nmenu.tga,256,256\nx,on,0,0,-1,1,1,1\n");
    InterfaceScreen* dark = Screen("dark", std::string(kHeader));
    D3DLIGHT9 other{};
    other.Type = D3DLIGHT_POINT;
    // 28 point lights are already queued for the frame.
    for (int i = 0; i < 28; ++i)
        render.QueueLight(other);
    dark->Draw();
    EXPECT_EQ(render.m_lights.Count(), 28) << "a screen whose light is off adds none";
    // Each Draw of the lit screen adds its light only while fewer than 30 are held: 28 becomes 29,
    // 29 becomes 30, then nothing is added.
    lit->Draw();
    ASSERT_EQ(render.m_lights.Count(), 29);
    EXPECT_EQ(render.m_lights.Light(28).Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(render.m_lights.Light(28).Range, 10000);
    lit->Draw();
    ASSERT_EQ(render.m_lights.Count(), 30) << "29 lights held: the 30th is the screen's";
    EXPECT_EQ(render.m_lights.Light(29).Type, D3DLIGHT_DIRECTIONAL);
    lit->Draw();
    EXPECT_EQ(render.m_lights.Count(), 30) << "30 lights held: the screen's stays out";
}

TEST_F(Screens, AScreenPastSixteenBitIndicesIsNotDrawnAndLoggedOnce)
{
    // 16383 visible windows make 16383 * 4 = 65532 vertices with a last index of 65531. The last
    // window, named w16383, is loaded hidden.
    constexpr int kLimit = 16383; // quads whose indices 16 bits still address with the screens' stepping
    std::string layout = kHeader;
    for (int i = 0; i <= kLimit; ++i)
        layout += "window\nw" + std::to_string(i) + " 0,0,4,4,0,0,1,1" + (i == kLimit ? ",false\n" : "\n");
    LogCapture log;
    InterfaceScreen* screen = Screen("huge", layout);
    CPRenderObject* mesh = screen->GetMesh();
    ASSERT_EQ(mesh->LocalVertices().size(), size_t(kLimit) * 4);
    EXPECT_EQ(mesh->Indices().back(), kLimit * 4 - 1);
    EXPECT_FALSE(log.Contains("too many"));

    // Showing it makes 16384 quads, so the mesh is emptied rather than drawn and the screen is
    // logged by name.
    screen->ShowElement("w" + std::to_string(kLimit), true);
    screen->UpdateBuffers();
    EXPECT_TRUE(mesh->LocalVertices().empty());
    EXPECT_TRUE(mesh->Indices().empty());
    EXPECT_TRUE(mesh->WorldVertices().empty());
    EXPECT_TRUE(log.Contains("\"huge\" has too many elements"));
    // A fresh capture sees what the second rebuild logs, which is nothing.
    LogCapture again;
    screen->UpdateBuffers();
    EXPECT_FALSE(again.Contains("too many")) << "logged once";

    // Hiding w0 brings the count back to 16383 and the mesh is built again.
    screen->ShowElement("w0", false);
    screen->UpdateBuffers();
    EXPECT_EQ(mesh->LocalVertices().size(), size_t(kLimit) * 4) << "back under the limit it is drawn again";
}

TEST_F(Screens, NonFinitePositionsFromScriptsAreNeverHitAndNeverCrash)
{
    InterfaceScreen* screen = Navigable();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Windows are moved to NaN and infinite positions, and the buffers are rebuilt with them.
    screen->SetElementPosition("panel", nan, 0);
    screen->SetElementPosition("one", inf, -inf);
    screen->UpdateBuffers();
    // (300,250) would be inside the panel at its loaded place. At NaN the panel takes no hit, and
    // one, two and three are not under the point.
    InterfacesMouseMove(300, 250);
    EXPECT_EQ(Current(screen), "none") << "a window at no real position takes no hit";
    // Non-finite mouse coordinates go through the move, the press and the release.
    InterfacesMouseMove(nan, inf);
    InterfacesMouseDown(0, nan, nan);
    InterfacesMouseUp(0, nan, nan);
    EXPECT_EQ(Current(screen), "none");
    Commands();

    Write("Data/Fonts/fonts.dat", "small\t2\n");
    Write("Data/Fonts/small.fnt", "width\t256\nheight\t256\nx\t16\ny\t16\nA\t10\nB\t10\n");
    m_fonts->LoadFonts();
    InterfaceScreen* texts = Screen("texts", std::string(kHeader) + "text\nheading small,100,50,title\n");
    const InterfaceText* heading = texts->FindText("heading");
    ASSERT_NE(heading, nullptr);
    // Building text quads at a non-finite position still succeeds.
    EXPECT_TRUE(m_fonts->BuildTextQuads(heading->object, nan, -inf, "small", "AB"));
}
