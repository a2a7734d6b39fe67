#pragma once
// The renderer's side of the single slots of the layers below it: the game window is made ready for OpenGL, the
// task kernel's end-of-loop call empties the material manager's batch lists, and a camera's destructor makes the
// renderer's layers drop it. Each entry finds
// its singleton at call time (GetMaterialManager, GetRender), so it is safe to install before they exist and
// after they are gone: then the call does nothing.

/// Assigns the window-creation slot, TaskKernel's ClearBatchLists slot and the camera-destroyed slot; installing
/// again changes nothing.
/// Called once from the application's service table; tests that destroy cameras or run the kernel's end-of-loop
/// call with a renderer or materials call it in their set-up.
void InstallRenderServices();
