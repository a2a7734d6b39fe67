#include "App/SdlAppPlatform.h"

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
    return m_window ? m_window->Handle() : nullptr;
}

void SdlAppPlatform::Shutdown()
{
    m_window.reset();
    ShutdownWindowSystem();
}
