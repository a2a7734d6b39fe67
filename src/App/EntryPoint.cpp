#include "App/EntryPoint.h"

#include "App/Application.h"
#include "App/EngineSingletons.h"
#include "App/Launches.h"

#include <chrono>
#include <thread>

int RunProgram(AppServices& services, AppPlatform& platform, ProcessSpawner& spawner)
{
    int status = 0;
    {
        // The singletons, and the tasks the table made, go before the window system ends.
        EngineSingletons engine(services);
        CPApplication application(engine, platform);
        status = application.Run();
    }
    g_ending = true;
    platform.Shutdown();

    LaunchPlayUrl(spawner);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    LaunchFolderProgram(spawner);
    return status;
}
