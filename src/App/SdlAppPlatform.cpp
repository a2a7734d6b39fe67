#include "App/SdlAppPlatform.h"

#include "Core/ConfigRegistry.h"
#include "Platform/Dialogs/GtkDialogs.h"

SdlAppPlatform::~SdlAppPlatform()
{
    Shutdown();
}

std::optional<int> SdlAppPlatform::ShowLauncher(DialogModel& launcher)
{
    return RunModalDialog(launcher);
}

void* SdlAppPlatform::CreateMainWindow(const std::string& name, int width, int height, bool windowed)
{
    m_window = GameWindow::Create(name, width, height, windowed);
    if (!m_window)
        return nullptr;
    // A size the display cannot show was cut to it: the renderer and the screens draw for the window that was
    // made, and the settings keep that size for the next run.
    if (m_window->Width() != width || m_window->Height() != height) {
        Config::screenWidth = m_window->Width();
        Config::screenHeight = m_window->Height();
    }
    return m_window->Handle();
}

void SdlAppPlatform::Shutdown()
{
    m_window.reset();
    ShutdownWindowSystem();
}
