/*
 * Spreads interface input over every registered screen and defines how a screen reacts to it. The
 * global Interfaces* functions fan one event out over InterfaceList, and ScreensSink passes the
 * input task's calls to them. The InterfaceScreen methods record the mouse, let Hover choose the
 * current element, step between buttons for menu keys and press the current button for Enter.
 * Element handlers return true when their look changed, and the screen then rebuilds its mesh with
 * UpdateBuffers.
 */
#include "Interface/Navigation.h"

#include "Core/ConfigRegistry.h"
#include "Input/InterfaceInputSink.h"
#include "Interface/Screen.h"
#include "Script/ScriptManager.h"

#include <algorithm>
#include <cstdio>

namespace {

// A screen may be destroyed by what one of the calls sets off; the visit takes a copy and skips screens gone.
template <class Call>
void VisitScreens(Call&& call)
{
    // Screens added to the list during a visit are not in the copy, so they miss that event.
    const std::vector<InterfaceScreen*> screens = InterfaceList();
    for (InterfaceScreen* screen : screens) {
        const auto& now = InterfaceList();
        if (std::find(now.begin(), now.end(), screen) != now.end())
            call(*screen);
    }
}

// Holds no state; one function-local static instance serves as the input task's sink.
class ScreensSink final : public InterfaceInputSink {
public:
    void MouseMove(float x, float y) override { InterfacesMouseMove(x, y); }
    void MouseDown(int32_t button, float x, float y) override { InterfacesMouseDown(button, x, y); }
    void MouseUp(int32_t button, float x, float y) override { InterfacesMouseUp(button, x, y); }
    void EnterDown() override { InterfacesEnterDown(); }
    void EnterUp() override { InterfacesEnterUp(); }
    void SendMenuDown() override { InterfacesSendMenuDown(); }
    void SendMenuUp() override { InterfacesSendMenuUp(); }
    void SendMenuLeft() override { InterfacesSendMenuLeft(); }
    void SendMenuRight() override { InterfacesSendMenuRight(); }
};

} // namespace

void InterfacesMouseMove(float x, float y)
{
    char params[128]; // room for two floats of any size in %.2f
    // For example, x 640 on a 1280-wide screen is sent as 0.50.
    std::snprintf(params, sizeof(params), "%.2f,%.2f", x / static_cast<float>(Config::screenWidth),
                  y / static_cast<float>(Config::screenHeight));
    // The script group hears of the move before any screen updates its cursor or hover state.
    SendToScriptGroup("interface", "mouse_move", params);
    VisitScreens([x, y](InterfaceScreen& screen) { screen.MouseMove(x, y); });
}

void InterfacesMouseDown(int32_t button, float x, float y)
{
    VisitScreens([=](InterfaceScreen& screen) { screen.MouseDown(button, x, y); });
}

void InterfacesMouseUp(int32_t button, float x, float y)
{
    VisitScreens([=](InterfaceScreen& screen) { screen.MouseUp(button, x, y); });
}

void InterfacesEnterDown()
{
    VisitScreens([](InterfaceScreen& screen) { screen.EnterDown(); });
}

void InterfacesEnterUp()
{
    VisitScreens([](InterfaceScreen& screen) { screen.EnterUp(); });
}

void InterfacesSendMenuDown()
{
    VisitScreens([](InterfaceScreen& screen) { screen.SendMenu("menu_down"); });
}

void InterfacesSendMenuUp()
{
    VisitScreens([](InterfaceScreen& screen) { screen.SendMenu("menu_up"); });
}

void InterfacesSendMenuLeft()
{
    VisitScreens([](InterfaceScreen& screen) { screen.SendMenu("menu_left"); });
}

void InterfacesSendMenuRight()
{
    VisitScreens([](InterfaceScreen& screen) { screen.SendMenu("menu_right"); });
}

void InterfacesMenuRight()
{
    VisitScreens([](InterfaceScreen& screen) { screen.MenuRight(); });
}

void InterfacesMenuLeft()
{
    VisitScreens([](InterfaceScreen& screen) { screen.MenuLeft(); });
}

void InstallInterface()
{
    // Being a function-local static, the sink is built once and outlives every caller of
    // SetInterfaceInputSink.
    static ScreensSink sink;
    SetInterfaceInputSink(&sink);
}

// The screen's side of the navigation.

void InterfaceScreen::MouseMove(float x, float y)
{
    // The position is recorded even while the screen is inactive, so SelectCursor can place a
    // newly chosen cursor where the mouse last was.
    m_mouseX = x;
    m_mouseY = y;
    if (!m_active)
        return;
    if (m_cursor) {
        m_cursor->SetPosition({x, y, 0});
        m_cursor->UpdateTransform();
    }
    // Passing false keeps a plain window under the mouse current, so it can receive MouseDown and
    // MouseUp.
    Hover(x, y, false);
}

void InterfaceScreen::SelectAt(float x, float y)
{
    // Passing true means a hit element stays current only if its MouseOver reports a change.
    Hover(x, y, true);
}

void InterfaceScreen::DropCurrentElement()
{
    CPWindow* current = CurrentWindow();
    // The method acts only when the current element belongs to this screen's element list.
    if (!current || std::find(m_elementList.begin(), m_elementList.end(), current) == m_elementList.end())
        return;
    // A screen that is left keeps its mesh until it is shown again: drawn as it was, it would show lit a button
    // that is no longer current and that Enter therefore does not press.
    if (current->MouseOut(0.0f, 0.0f))
        UpdateBuffers();
    SetCurrentElement({});
}

bool InterfaceScreen::Hover(float x, float y, bool dropWindows)
{
    bool changed = false;
    // The old element is left first. Its MouseOut result alone decides the rebuild when nothing
    // new reports a change.
    if (CPWindow* current = CurrentWindow(); current && !current->HitTest(x, y)) {
        changed = current->MouseOut(x, y);
        SetCurrentElement({});
    }
    // The scan runs in reverse, so where elements overlap, the one added last wins; UpdateBuffers
    // also puts that one later in the mesh.
    for (auto it = m_elementList.rbegin(); it != m_elementList.rend(); ++it) {
        CPWindow* element = it->Get();
        if (!element->IsUsable() || !element->HitTest(x, y))
            continue;
        // The element is made current before MouseOver runs, so it is already current while it
        // reacts.
        SetCurrentElement(CountedPtr<CPInterfaceElement>(element));
        if (element->MouseOver(x, y)) {
            UpdateBuffers();
            return true;
        }
        // A window stays current under the mouse (it can take the release) but never when navigating.
        if (dropWindows)
            SetCurrentElement({});
        // Only the topmost usable element under the point is tried; elements beneath it get no
        // MouseOver.
        break;
    }
    // This point is reached when no hovered element reported a change.
    if (changed)
        UpdateBuffers();
    return changed;
}

void InterfaceScreen::MenuRight()
{
    if (!m_active || m_buttonList.empty())
        return;
    const size_t count = m_buttonList.size();
    // The search yields end when there is no current window or when the current window is not a
    // button.
    const auto current = std::find(m_buttonList.begin(), m_buttonList.end(), CurrentWindow());
    // From the current button onward (wrapping, the current one last), or from the start without one.
    const size_t start = current == m_buttonList.end() ? 0 : static_cast<size_t>(current - m_buttonList.begin()) + 1;
    for (size_t step = 0; step < count; ++step) {
        CPWindow* button = m_buttonList[(start + step) % count].Get();
        if (button->IsUsable()) {
            // Selection goes through Hover, as if the mouse stood one pixel past the button's
            // position.
            SelectAt(button->GetX() + 1, button->GetY() + 1);
            return;
        }
    }
}

void InterfaceScreen::MenuLeft()
{
    if (!m_active || m_buttonList.empty())
        return;
    const size_t count = m_buttonList.size();
    const auto current = std::find(m_buttonList.begin(), m_buttonList.end(), CurrentWindow());
    // Backward from the current button (wrapping), or from the end without one.
    const size_t start =
        current == m_buttonList.end() ? count - 1 : static_cast<size_t>(current - m_buttonList.begin()) + count - 1;
    for (size_t step = 0; step < count; ++step) {
        CPWindow* button = m_buttonList[(start + count - step) % count].Get();
        if (button->IsUsable()) {
            SelectAt(button->GetX() + 1, button->GetY() + 1);
            return;
        }
    }
}

void InterfaceScreen::MouseDown(int32_t button, float x, float y)
{
    // There is no m_active check here: the current window alone decides, whether it is a button or
    // a plain window.
    if (CPWindow* current = CurrentWindow(); current && current->MouseDown(button, x, y))
        UpdateBuffers();
}

void InterfaceScreen::MouseUp(int32_t button, float x, float y)
{
    if (CPWindow* current = CurrentWindow(); current && current->MouseUp(button, x, y))
        UpdateBuffers();
}

void InterfaceScreen::EnterDown()
{
    CPWindow* current = CurrentWindow();
    // Enter acts only on a current element that is one of this screen's buttons. A plain window
    // left current by the mouse ignores it.
    if (!m_active || !current ||
        std::find(m_buttonList.begin(), m_buttonList.end(), current) == m_buttonList.end())
        return;
    // The press reaches the button as mouse button 0 at one pixel past its position.
    if (current->MouseDown(0, current->GetX() + 1, current->GetY() + 1))
        UpdateBuffers();
}

void InterfaceScreen::EnterUp()
{
    CPWindow* current = CurrentWindow();
    if (!m_active || !current ||
        std::find(m_buttonList.begin(), m_buttonList.end(), current) == m_buttonList.end())
        return;
    // The release completes the press only if the same button is still current.
    if (current->MouseUp(0, current->GetX() + 1, current->GetY() + 1))
        UpdateBuffers();
}

void InterfaceScreen::SendMenu(const char* command)
{
    // Inactive screens drop menu commands, and the command is sent with empty parameters.
    if (m_active)
        SendToScript(command, "");
}
