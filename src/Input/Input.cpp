/*
 * Each Update pass turns device state into commands: UpdateMouse moves the cursor and reports
 * wheel and button changes, then UpdateKeys compares the keyboard with its previous read and
 * handles each released and pressed key. Start must run first, as it loads "Actions.cfg" and makes
 * the source; without a source Update does nothing. The latches, the cursor and the two key arrays
 * carry state from one pass to the next.
 */
#include "Input/Input.h"

#include "Core/ConfigRegistry.h"
#include "Core/TaskKernel.h"
#include "Input/InterfaceInputSink.h"
#include "Input/KeyNames.h"
#include "Script/ScriptManager.h"

#include <cmath>
#include <cstring>

namespace {

// Set and cleared by CNInput's registration member; GetInput reads it.
CNInput* g_input = nullptr;

// Key codes as KeyNames names them, for the keys that drive the standard actions and the menu.
enum KeyCode : int {
    kEsc = 1,
    kBackspace = 14,
    kEnter = 28,
    kNumPad8 = 72,
    kNumPad4 = 75,
    kNumPad6 = 77,
    kNumPad2 = 80,
    kNumPadEnter = 156,
    kUp = 200,
    kLeft = 203,
    kRight = 205,
    kDown = 208,
};

void SendToListeners(const char* command, const std::string& params)
{
    SendToScriptGroup("action_listener", command, params);
}

void Standard(const char* action, bool pressed)
{
    // The parameter is the action name, then 1 for a press or 0 for a release: Standard("enter",
    // true) sends "enter,1".
    SendToListeners("standart_action", std::string(action) + (pressed ? ",1" : ",0"));
}

// The cursor moves by the scaled motion; only the bound it moves toward is applied, so a cursor put past an edge
// by a resize comes back only when moved.
float MoveAxis(float position, float delta, int32_t size)
{
    // Example with a size of 800: position 798 plus 5 stops at 799; position 2 minus 3 stops at 0.
    if (delta > 0) {
        const float last = static_cast<float>(size - 1);
        return position + delta < last ? position + delta : last;
    }
    return position + delta > 0 ? position + delta : 0.0f;
}

// The pointer's position in a window of `window` units (0 when unknown: the window is the screen) as a screen
// pixel, kept on the screen.
float PlaceAxis(int32_t position, int32_t window, int32_t size)
{
    double pixel = position;
    // Example: pointer x 400 in an 800-wide window on a 1024-pixel screen gives 512; a negative
    // position gives 0.
    if (window > 0 && window != size)
        pixel = pixel * size / window;
    const double last = size > 0 ? size - 1 : 0;
    return static_cast<float>(pixel < 0 ? 0 : (pixel > last ? last : pixel));
}

bool Down(uint8_t state)
{
    return (state & 0x80) != 0;
}

} // namespace

CNInput::CNInput(SourceFactory factory) : m_factory(std::move(factory)), m_registration(&g_input, this, "CNInput")
{
}

CNInput::~CNInput()
{
    ReleaseDevices();
}

CNInput* GetInput()
{
    return g_input;
}

bool CNInput::Start()
{
    // The bindings load before any source exists, so a failed read leaves the task without
    // devices.
    if (Failed(ReadActionFile("Actions.cfg")))
        return false;
    // An existing source is kept when the task starts again; the factory, when given, takes the
    // place of the SDL one.
    if (!m_source)
        m_source = m_factory ? m_factory() : CreateSdlInputSource();
    return IPRunnable::Start();
}

void CNInput::ReleaseDevices()
{
    // Devices are unacquired before the source is dropped; afterwards Update returns at once until
    // Start makes a new source.
    if (m_source)
        m_source->SetAcquired(false);
    m_source.reset();
}

bool WantsRelativeMouse(float speedSetting)
{
    // The cursor moves at 1 + the setting times the mouse's own speed; NaN is no speed of its own.
    return speedSetting != 0 && !std::isnan(speedSetting);
}

void CNInput::GetCursor(int32_t& x, int32_t& y) const
{
    // Fractional motion adds up in the float cursor; only the reported value is truncated.
    x = static_cast<int32_t>(m_cursorX);
    y = static_cast<int32_t>(m_cursorY);
}

HRESULT CNInput::ReadActionFile(const std::string& path)
{
    return ::ReadActionFile(path, m_actions);
}

void CNInput::WriteActionFile()
{
    ::WriteActionFile("Actions.cfg", m_actions);
}

void CNInput::WriteAndReloadActions()
{
    WriteActionFile();
    // Its result is ignored: a failed read leaves the bindings as they were.
    ReadActionFile("Actions.cfg");
}

void CNInput::SetActionsEnabled(bool enabled)
{
    m_actionsEnabled = enabled;
    // Disabling also clears a pending announcement, so only the last enable asks for one.
    m_announceHeld = enabled;
}

void CNInput::SetAction(const std::string& text, const std::string& key)
{
    ::SetAction(m_actions, text, key);
}

void CNInput::Update()
{
    if (!m_source)
        return;
    // The relative mode follows the speed setting each pass, and acquisition follows whether the
    // application is active; the mouse is handled before the keys.
    m_source->SetRelativeMotion(WantsRelativeMouse(Config::mouse));
    m_source->SetAcquired(g_appActive);
    UpdateMouse();
    UpdateKeys();
}

void CNInput::UpdateMouse()
{
    const MouseState mouse = m_source->ReadMouse();
    // Example: a setting of 0.5 and a motion of 4 counts move the cursor 6 pixels.
    const float scale = 1.0f + Config::mouse;
    const float sx = scale * static_cast<float>(mouse.dx);
    const float sy = scale * static_cast<float>(mouse.dy);

    // The wheel sends one command per pass, whatever the amount.
    if (mouse.wheel > 0)
        SendToListeners("key_action", "prev_weapon,0");
    else if (mouse.wheel < 0)
        SendToListeners("key_action", "next_weapon,0");

    const float oldX = m_cursorX;
    const float oldY = m_cursorY;
    if (mouse.positioned) {
        // An absolute pointer: the cursor goes where the player sees the pointer, whatever the speed setting.
        m_cursorX = PlaceAxis(mouse.x, mouse.width, Config::screenWidth);
        m_cursorY = PlaceAxis(mouse.y, mouse.height, Config::screenHeight);
    } else {
        m_cursorX = MoveAxis(m_cursorX, sx, Config::screenWidth);
        m_cursorY = MoveAxis(m_cursorY, sy, Config::screenHeight);
    }

    InterfaceInputSink* sink = GetInterfaceInputSink();
    // Buttons 1 and 2 send ",0" on press and ",1" on release: the scripts expect that sense.
    static const char* const kButtonActions[3] = {nullptr, "mouse1", "mouse2"};
    // The latches make each button report only its changes: a button held over several passes
    // sends one down and one up. Button 0 has no script action and only reaches the sink.
    for (int button = 0; button < 3; ++button) {
        const bool down = Down(mouse.buttons[static_cast<size_t>(button)]);
        if (down && !m_latches[button]) {
            if (sink)
                sink->MouseDown(button, m_cursorX, m_cursorY);
            if (kButtonActions[button])
                SendToListeners("key_action", std::string(kButtonActions[button]) + ",0");
            m_latches[button] = true;
        } else if (!down && m_latches[button]) {
            if (sink)
                sink->MouseUp(button, m_cursorX, m_cursorY);
            if (kButtonActions[button])
                SendToListeners("key_action", std::string(kButtonActions[button]) + ",1");
            m_latches[button] = false;
        }
    }
    // The move is reported after the button events, which already carry the new position.
    if ((m_cursorX != oldX || m_cursorY != oldY) && sink)
        sink->MouseMove(m_cursorX, m_cursorY);
}

void CNInput::UpdateKeys()
{
    // The previous read is saved before the new one replaces it; AnnounceHeldKeys compares the
    // two.
    m_previousKeys = m_keys;
    m_source->ReadKeyboard(m_keys);
    if (m_announceHeld)
        AnnounceHeldKeys();
    // The announcement runs before this check, so it happens even in a pass where nothing changed.
    if (std::memcmp(m_previousKeys.data(), m_keys.data(), m_keys.size()) == 0)
        return;

    bool anyReleased = false;
    // Each code is checked once per pass; "any_key" goes to the main script once for the pass,
    // however many keys were released.
    for (int code = 0; code < 256; ++code) {
        const bool was = Down(m_previousKeys[static_cast<size_t>(code)]);
        const bool is = Down(m_keys[static_cast<size_t>(code)]);
        if (was && !is)
            Released(code, anyReleased);
        else if (!was && is)
            Pressed(code);
    }
    if (anyReleased)
        SendToNamedScript("main", "any_key");
}

void CNInput::AnnounceHeldKeys()
{
    // The flag is cleared first, so the announcement is one-shot even when actions are off.
    m_announceHeld = false;
    if (!m_actionsEnabled)
        return;
    for (size_t code = 0; code < m_keys.size(); ++code) {
        const ActionBinding& binding = m_actions.keys[code];
        if (binding.bound && Down(m_previousKeys[code]) && Down(m_keys[code]))
            SendToListeners("key_action", binding.text + ",1");
    }
}

void CNInput::Released(int code, bool& anyReleased)
{
    // While assigning, the first release sends that key's name with ",false" to the interface
    // group and ends assigning; the key's own action and standard action still go out.
    if (m_assignKey) {
        m_assignKey = false;
        SendToScriptGroup("interface", "key_assign", KeyName(code) + ",false");
    }
    const ActionBinding& binding = m_actions.keys[static_cast<size_t>(code)];
    if (m_actionsEnabled && binding.bound)
        SendToListeners("key_action", binding.text + ",0");
    anyReleased = true;

    // On release only the standard actions are sent and Enter reaches the sink; the arrows' menu
    // calls come only on press.
    switch (code) {
    case kEsc:
        Standard("escape", false);
        break;
    case kBackspace:
        Standard("backspace", false);
        break;
    case kEnter:
    case kNumPadEnter:
        Standard("enter", false);
        if (InterfaceInputSink* sink = GetInterfaceInputSink())
            sink->EnterUp();
        break;
    case kLeft:
    case kNumPad4:
        Standard("left", false);
        break;
    case kRight:
    case kNumPad6:
        Standard("right", false);
        break;
    default:
        break;
    }
}

void CNInput::Pressed(int code)
{
    const ActionBinding& binding = m_actions.keys[static_cast<size_t>(code)];
    if (m_actionsEnabled && binding.bound)
        SendToListeners("key_action", binding.text + ",1");

    InterfaceInputSink* sink = GetInterfaceInputSink();
    switch (code) {
    case kUp:
    case kNumPad8:
        if (sink)
            sink->SendMenuDown();
        break;
    case kDown:
    case kNumPad2:
        if (sink)
            sink->SendMenuUp();
        break;
    case kLeft:
    case kNumPad4:
        Standard("left", true);
        if (sink)
            sink->SendMenuLeft();
        break;
    case kRight:
    case kNumPad6:
        Standard("right", true);
        if (sink)
            sink->SendMenuRight();
        break;
    case kEnter:
    case kNumPadEnter:
        Standard("enter", true);
        if (sink)
            sink->EnterDown();
        break;
    case kEsc:
        Standard("escape", true);
        break;
    case kBackspace:
        Standard("backspace", true);
        break;
    default:
        break;
    }
}
