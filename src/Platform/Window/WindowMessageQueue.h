#pragma once
// The main loop's window messages, taken one per pass from the window system's events. Events that are not window
// messages (mouse, wheel, keys) never wait in this queue: they go to the input hook as they are polled, so a flood
// of them cannot hold back a close.

#include "Platform/Window/WindowMessage.h"

#include <cstdint>
#include <deque>
#include <functional>

union SDL_Event;

class WindowMessageQueue {
public:
    /// Receives each input event (see TranslateEvent) when it is polled.
    using InputHook = std::function<void(const SDL_Event&)>;

    /// True when a message is waiting. Polls the window system until one is, or no event is left; never blocks.
    bool Peek();
    /// Takes the oldest waiting message (Peek first); a quit message when none is waiting.
    WindowMessage Take();
    /// Queues the quit message behind the messages already waiting; a later Take returns it.
    void PostQuit();

    /// One hook for the process, as there is one window: the input source that CreateSdlInputSource makes sets
    /// it for its lifetime (tests assign recorders), whichever queue polls.
    static void SetInputHook(InputHook hook);

private:
    std::deque<WindowMessage> m_waiting;
};

/// How often the window system has asked for the window's picture again (it was uncovered or its contents lost),
/// as the main loop's polling has seen; a renderer that leaves unchanged frames undrawn draws the next one whole.
uint64_t WindowExposures();
