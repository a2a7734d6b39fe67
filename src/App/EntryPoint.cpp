#include "App/EntryPoint.h"

#include "App/Application.h"
#include "App/Launches.h"

#include <chrono>
#include <thread>

int RunProgram(AppServices& services, AppPlatform& platform, ProcessSpawner& spawner)
{
    int status = 0;
    {
        CPApplication application(services, platform);
        status = application.Run();
    }
    g_ending = true;
    platform.Shutdown();

    LaunchPlayUrl(spawner);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    LaunchFolderProgram(spawner);
    return status;
}
