// The game's executable: started from the game folder, no arguments.

#include "App/EntryPoint.h"
#include "App/SdlAppPlatform.h"
#include "App/GameServices.h"
#include "Platform/Process/ProcessSpawner.h"

int main()
{
    AppServices services = MakeGameServices();
    SdlAppPlatform platform;
    PosixSpawner spawner;
    return RunProgram(services, platform, spawner);
}
