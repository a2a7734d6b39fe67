#pragma once
// Fills the script functions' services from the scene and the renderer: descriptions loaded by the description
// manager (which owns the trees until it ends), objects handed to the render block of a running renderer for the
// frame being built, and the renderer's fade. Each entry finds its singleton at call time, so it is safe to install
// before they exist: until then the functions do nothing.

void InstallSceneScriptServices();
