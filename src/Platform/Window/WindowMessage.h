#pragma once
// A message for the window procedure, made from the window system's events. The main loop takes one per pass.

#include <cstdint>

enum class WindowMessageKind {
    Close,     ///< the window's close box, or the process was asked to end (SIGINT, SIGTERM, SIGHUP)
    Size,      ///< minimised or hidden (minimized set), else restored, maximised or resized
    Activate,  ///< keyboard focus gained (active set) or lost
    Character, ///< one typed character
    Quit,      ///< the quit message posted by the window procedure; it ends the loop's message handling
};

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::Quit;
    bool minimized = false; ///< Size: a minimising kind; Activate: the window is minimised at this moment
    bool active = false;    ///< Activate: focus gained
    uint8_t character = 0;  ///< Character: the character's code, Latin-1
};
