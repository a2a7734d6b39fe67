#pragma once
// Keeps the window alive while the program works outside the main loop (the loading screen): the window system's
// events are gathered without being taken, so the main loop still sees every one of them later.

/// Lets the window system process its pending events; nothing when it has not started.
void PumpWindowEvents();
