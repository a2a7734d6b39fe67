// The game's executable: started from the game folder, no arguments.

#include "App/EntryPoint.h"
#include "App/SdlAppPlatform.h"
#include "App/GameServices.h"
#include "Base/Log.h"
#include "Platform/Process/ProcessSpawner.h"
#include "Platform/Process/StandardStreams.h"
#include "Platform/Process/StopSignals.h"

#include <csignal>

int main()
{
    // Output into a pipe whose reader has gone (`vortaxa | head`) must not end the game before it writes its
    // settings: the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor may a reader that has stopped reading stand the game still: a report that standard error does not take
    // at once is dropped, and counted in the next one.
    SetLogWriter([](std::string_view text) { return WriteWithoutWaiting(StandardStream::Error, text); });
    // Before the window system starts, so that SIGINT, SIGTERM and SIGHUP stay ours; a run stuck for this long after
    // one of them is ended by the watchdog.
    StopWatchdog watchdog(std::chrono::seconds(5));
    AppServices services = MakeGameServices();
    SdlAppPlatform platform;
    PosixSpawner spawner;
    return RunProgram(services, platform, spawner);
}
