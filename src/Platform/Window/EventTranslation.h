#pragma once
// How the window system's events become window messages: close, size, activation and typed characters.

#include "Platform/Window/WindowMessage.h"

#include <vector>

union SDL_Event;

/// Appends the window messages that one event makes (often none; a text event may make several). Returns true when
/// the event is input for the input hook: mouse, wheel and keyboard events, including the key presses of Backspace,
/// Tab, Enter and Esc, which make a character message as well. `windowMinimized` is the window's state now.
bool TranslateEvent(const SDL_Event& event, bool windowMinimized, std::vector<WindowMessage>& messages);
