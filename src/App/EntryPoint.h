#pragma once
// The program from start to end: the application's run, the end of the window system, then the two launches.

class AppPlatform;
class ProcessSpawner;
struct AppServices;

/// Returns the exit status: 0 after a normal run or the launcher's "Exit", 1 after a failed start-up.
int RunProgram(AppServices& services, AppPlatform& platform, ProcessSpawner& spawner);
