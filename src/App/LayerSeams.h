#pragma once
// What the application fills in for the layers below it, which name no backend and no concrete input task.

class GfxDevice;

/// The device the game's renderer draws on: OpenGL on the main window.
GfxDevice* CreateGameGfxDevice();

/// Lets the interface screens read the pointer from the input task.
void InstallInterfaceCursor();
