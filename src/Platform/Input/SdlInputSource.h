#pragma once
// The input source over SDL: it keeps the key, button, motion and wheel state from the window's input events as
// they are polled, and turns relative mouse mode on while the devices are acquired and relative motion is asked for;
// without that mode it reports the pointer's position as well as its motion.

#include "Platform/Input/InputSource.h"

union SDL_Event;

class SdlInputSource final : public InputSource {
public:
    SdlInputSource() = default;
    ~SdlInputSource() override;

    void SetAcquired(bool acquired) override;
    void SetRelativeMotion(bool relative) override;
    MouseState ReadMouse() override;
    void ReadKeyboard(KeyStates& keys) override;

    /// Takes one input event; other events are ignored.
    void HandleEvent(const SDL_Event& event);

private:
    void ReleaseAll();
    /// Puts SDL's relative mode and pointer visibility where the acquisition and the choice of motion ask.
    void ApplyMouseMode();
    /// Keeps the pointer's position from an event, when the motion is not relative.
    void NotePosition(uint32_t windowId, int32_t x, int32_t y);

    KeyStates m_keys = {};
    /// Keys and buttons pressed since the previous read: a tap that goes down and up between two reads still
    /// shows as held for one read, so a click or key press shorter than a frame is not lost.
    KeyStates m_keysPressed = {};
    std::array<uint8_t, 4> m_buttonsPressed = {};
    MouseState m_mouse;
    bool m_acquired = false;
    bool m_relativeWanted = false;
    bool m_relativeRefusalLogged = false;
};
