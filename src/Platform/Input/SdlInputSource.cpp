#include "Platform/Input/SdlInputSource.h"

#include "Base/Log.h"
#include "Platform/Window/WindowMessageQueue.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

namespace {

// The engine's button order is left, right, middle; SDL counts left, middle, right.
int ButtonIndex(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

} // namespace

std::unique_ptr<InputSource> CreateSdlInputSource()
{
    auto source = std::make_unique<SdlInputSource>();
    SdlInputSource* target = source.get();
    WindowMessageQueue::SetInputHook([target](const SDL_Event& event) { target->HandleEvent(event); });
    return source;
}

SdlInputSource::~SdlInputSource()
{
    WindowMessageQueue::SetInputHook({});
    if (m_acquired && SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
    }
}

void SdlInputSource::SetAcquired(bool acquired)
{
    if (acquired == m_acquired)
        return;
    m_acquired = acquired;
    if (!acquired)
        ReleaseAll();
    ApplyMouseMode();
}

void SdlInputSource::SetRelativeMotion(bool relative)
{
    if (relative == m_relativeWanted)
        return;
    m_relativeWanted = relative;
    ApplyMouseMode();
}

void SdlInputSource::ApplyMouseMode()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_ShowCursor(m_acquired ? SDL_DISABLE : SDL_ENABLE);
    // Under X11 an absolute pointer (a tablet, a virtual machine's pointer, synthetic motion) sends nothing at all
    // in relative mode, so the mode is asked for only when wanted. Drivers without a pointer of their own
    // (offscreen, dummy) refuse it; the game runs on without it.
    const bool relative = m_acquired && m_relativeWanted;
    if (SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) != 0 && relative && !m_relativeRefusalLogged) {
        m_relativeRefusalLogged = true;
        LogError("Input: relative mouse mode refused (%s); the cursor follows the absolute motion\n", SDL_GetError());
    }
}

MouseState SdlInputSource::ReadMouse()
{
    MouseState state = m_mouse;
    for (size_t i = 0; i < state.buttons.size(); ++i)
        state.buttons[i] |= m_buttonsPressed[i];
    m_buttonsPressed.fill(0);
    m_mouse.dx = m_mouse.dy = m_mouse.wheel = 0;
    m_mouse.positioned = false;
    return state;
}

void SdlInputSource::ReadKeyboard(KeyStates& keys)
{
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = m_keys[i] | m_keysPressed[i];
    m_keysPressed.fill(0);
}

void SdlInputSource::ReleaseAll()
{
    m_keys.fill(0);
    m_keysPressed.fill(0);
    m_buttonsPressed.fill(0);
    m_mouse = MouseState{};
}

void SdlInputSource::NotePosition(uint32_t windowId, int32_t x, int32_t y)
{
    // In relative mode the event's position is SDL's own sum of the motion, not where any pointer is.
    if (SDL_GetRelativeMouseMode())
        return;
    m_mouse.positioned = true;
    m_mouse.x = x;
    m_mouse.y = y;
    m_mouse.width = m_mouse.height = 0;
    if (SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(windowId) : nullptr)
        SDL_GetWindowSize(window, &m_mouse.width, &m_mouse.height);
}

void SdlInputSource::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (const uint8_t code = KeyCodeForScancode(event.key.keysym.scancode)) {
            m_keys[code] = event.type == SDL_KEYDOWN ? 0x80 : 0;
            m_keysPressed[code] |= m_keys[code];
        }
        break;
    case SDL_MOUSEMOTION:
        m_mouse.dx += event.motion.xrel;
        m_mouse.dy += event.motion.yrel;
        NotePosition(event.motion.windowID, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        NotePosition(event.button.windowID, event.button.x, event.button.y);
        if (const int index = ButtonIndex(event.button.button); index >= 0) {
            const auto i = static_cast<size_t>(index);
            m_mouse.buttons[i] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            m_buttonsPressed[i] |= m_mouse.buttons[i];
        }
        break;
    case SDL_MOUSEWHEEL: {
        // Only the sign is used; the sum saturates so that a flood of events cannot overflow it.
        const int64_t turn = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        const int64_t sum = static_cast<int64_t>(m_mouse.wheel) + turn;
        m_mouse.wheel = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        break;
    }
    default:
        break;
    }
}
