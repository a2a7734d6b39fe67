#pragma once
// What a player does in the menus of a game run in the test's process: pointer moves, left-button presses and typed
// text pushed into SDL's event queue as the window system delivers them, and which screens are shown.

#include "Interface/Screen.h"

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

inline void PushMotion(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

inline void PushButton(int x, int y, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

inline void PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

/// Whether the interface screen of that layout name exists and is active.
inline bool ScreenShown(const std::string& name)
{
    for (const InterfaceScreen* screen : InterfaceList())
        if (screen->GetScreenName() == name && screen->IsScreenActive())
            return true;
    return false;
}

/// Has the game in `game` end itself after a minute of game time, leaving "stalled.txt" in its folder, should a run's
/// input go astray (its autoplay script).
inline void EndStalledRuns(const std::filesystem::path& game)
{
    std::ofstream(game / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
function Autoplay()
    if Game.elapsed > 60 then
        io.open("stalled.txt", "w"):close()
        KillAllTasks()
    end
end
)";
}
