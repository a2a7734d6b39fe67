#pragma once
// The game's one window over SDL2: created at (0, 0) with the size of the settings, windowed or borderless, with the
// mouse cursor hidden over it. The window system starts with the first window and ends with ShutdownWindowSystem.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct SDL_Window;

class GameWindow {
public:
    /// Opens the window; null, logged, when the window system or the window cannot be made. A side larger than the
    /// display's is cut to it, one of 0 or less made the display's (logged): Width and Height tell.
    static std::unique_ptr<GameWindow> Create(const std::string& title, int width, int height, bool windowed);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    SDL_Window* Handle() const { return m_window; }
    /// The size of the drawing area the window was made with.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    /// Called just before each window is created; returns further window flags and may set the window system's
    /// attributes. Filled by InstallRenderServices (the renderer asks for its OpenGL context this way).
    static void SetCreationHook(std::function<uint32_t()> hook);

private:
    GameWindow(SDL_Window* window, int width, int height) : m_window(window), m_width(width), m_height(height) {}

    SDL_Window* m_window;
    int m_width;
    int m_height;
};

/// Ends the window system (after the last window has gone); harmless when it never started.
void ShutdownWindowSystem();
