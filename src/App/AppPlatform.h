#pragma once
// What the application needs from the window system: the launcher, the main window and its messages.
// SdlAppPlatform is the real one; tests use a scripted fake.

#include "Platform/Window/WindowMessage.h"

#include <optional>
#include <string>

class DialogModel;

class AppPlatform {
public:
    virtual ~AppPlatform() = default;

    /// Shows the launcher modally: its end code, or nothing when it cannot be shown (no display).
    virtual std::optional<int> ShowLauncher(DialogModel& launcher) = 0;
    /// Opens the main window: its handle, or null (logged) when it cannot be made. A size larger than the display
    /// is cut to the display's (logged), and the screen size settings follow.
    virtual void* CreateMainWindow(const std::string& name, int width, int height, bool windowed) = 0;

    /// True when a window message is waiting; never blocks.
    virtual bool PeekMessage() = 0;
    /// Takes the waiting message.
    virtual WindowMessage TakeMessage() = 0;
    /// Queues the quit message; a later TakeMessage returns it.
    virtual void PostQuit() = 0;

    /// Closes the window and ends the window system (after the run, before the launches).
    virtual void Shutdown() = 0;
};
