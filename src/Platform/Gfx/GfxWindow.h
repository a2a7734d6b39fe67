#pragma once
// What the window code asks of the graphics layer before it creates the game window, so that the OpenGL device
// can draw into it later. Kept apart so the window code needs nothing else from this folder.

#include <cstdint>

/// Sets the OpenGL attributes the device needs (3.3 core, double-buffered) and returns the SDL window flags to add
/// (SDL_WINDOW_OPENGL). Call it after SDL's video subsystem is up and before SDL_CreateWindow.
uint32_t GfxPrepareWindow();
