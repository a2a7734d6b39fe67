/*
 * Fills a FIFO of window messages from SDL's event queue on demand. Peek polls until one message
 * waits, counting exposures and handing input events to the process-wide hook as they pass; Take
 * pops the oldest, and PostQuit appends a default message, which is Quit.
 */
#include "Platform/Window/WindowMessageQueue.h"

#include "Platform/Window/EventTranslation.h"

#include <SDL.h>

#include <vector>

namespace {

WindowMessageQueue::InputHook& InputHookSlot()
{
    static WindowMessageQueue::InputHook hook;
    return hook;
}

// Only ever grows; read by WindowExposures.
uint64_t g_exposures = 0;

bool WindowMinimized(const SDL_Event& event)
{
    // Only window events carry a window ID; for any other event the minimized state is false.
    if (event.type != SDL_WINDOWEVENT)
        return false;
    SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

} // namespace

bool WindowMessageQueue::Peek()
{
    std::vector<WindowMessage> made;
    SDL_Event event;
    // Stops once a message waits, so later events stay in SDL's queue; nothing is polled without
    // the events subsystem.
    while (m_waiting.empty() && SDL_WasInit(SDL_INIT_EVENTS) && SDL_PollEvent(&event)) {
        made.clear();
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            ++g_exposures;
        const bool input = TranslateEvent(event, WindowMinimized(event), made);
        m_waiting.insert(m_waiting.end(), made.begin(), made.end());
        if (input && InputHookSlot())
            InputHookSlot()(event);
    }
    return !m_waiting.empty();
}

WindowMessage WindowMessageQueue::Take()
{
    // Nothing waiting and nothing to poll yields a default message, whose kind is Quit.
    if (m_waiting.empty() && !Peek())
        return WindowMessage{};
    const WindowMessage message = m_waiting.front();
    m_waiting.pop_front();
    return message;
}

void WindowMessageQueue::PostQuit()
{
    m_waiting.push_back(WindowMessage{});
}

void WindowMessageQueue::SetInputHook(InputHook hook)
{
    InputHookSlot() = std::move(hook);
}

uint64_t WindowExposures()
{
    return g_exposures;
}
