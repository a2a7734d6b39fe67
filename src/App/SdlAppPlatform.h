/*
 * Implements the application's platform with one game window and one message queue; peeking,
 * taking and posting quit go straight to the queue.
 */
#pragma once
// The application's window system: the GTK launcher, the SDL window and its message queue.

#include "App/AppPlatform.h"
#include "Platform/Window/GameWindow.h"
#include "Platform/Window/WindowMessageQueue.h"

#include <memory>

class SdlAppPlatform final : public AppPlatform {
public:
    ~SdlAppPlatform() override;

    std::optional<int> ShowLauncher(DialogModel& launcher) override;
    void* CreateMainWindow(const std::string& name, int width, int height, bool windowed) override;
    bool PeekMessage() override { return m_messages.Peek(); }
    WindowMessage TakeMessage() override { return m_messages.Take(); }
    void PostQuit() override { m_messages.PostQuit(); }
    void Shutdown() override;

private:
    // Reset by Shutdown, which the destructor also calls, so the window is gone before the window
    // system ends.
    std::unique_ptr<GameWindow> m_window;
    WindowMessageQueue m_messages;
};
