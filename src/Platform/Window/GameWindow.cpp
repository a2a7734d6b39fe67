#include "Platform/Window/GameWindow.h"

#include "Base/Log.h"

#include <SDL.h>

#include <algorithm>

namespace {

std::function<uint32_t()>& CreationHook()
{
    static std::function<uint32_t()> hook;
    return hook;
}

// Larger than any display, and small enough that a size taken from a settings file cannot overflow a buffer size.
constexpr int kMaxWindowSide = 16384;

// A side no larger than the first display's: a window past the display cannot be seen whole, and the frame and its
// render targets grow with it (16384 x 16384 takes gigabytes). Unbounded when the display's size is unknown.
void FitToDisplay(int& width, int& height)
{
    SDL_DisplayMode display{};
    if (SDL_GetDesktopDisplayMode(0, &display) != 0 || display.w <= 0 || display.h <= 0)
        return;
    if (width <= display.w && height <= display.h)
        return;
    LogError("GameWindow: %d x %d is larger than the display (%d x %d); the window is made %d x %d\n", width,
             height, display.w, display.h, std::min(width, display.w), std::min(height, display.h));
    width = std::min(width, display.w);
    height = std::min(height, display.h);
}

} // namespace

std::unique_ptr<GameWindow> GameWindow::Create(const std::string& title, int width, int height, bool windowed)
{
    if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) {
        LogError("GameWindow: a window of %d x %d cannot be made\n", width, height);
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ReportDXError(__FILE__, __LINE__, "SDL_InitSubSystem", SDL_GetError());
        return nullptr;
    }
    FitToDisplay(width, height);
    uint32_t flags = windowed ? 0u : static_cast<uint32_t>(SDL_WINDOW_BORDERLESS);
    if (CreationHook())
        flags |= CreationHook()();
    // The width and height are those of the drawing area; a frame the window system adds lies outside them.
    SDL_Window* window = SDL_CreateWindow(title.c_str(), 0, 0, width, height, flags);
    if (!window) {
        ReportDXError(__FILE__, __LINE__, "SDL_CreateWindow", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_ShowCursor(SDL_DISABLE);
    return std::unique_ptr<GameWindow>(new GameWindow(window, width, height));
}

GameWindow::~GameWindow()
{
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GameWindow::SetCreationHook(std::function<uint32_t()> hook)
{
    CreationHook() = std::move(hook);
}

void ShutdownWindowSystem()
{
    SDL_Quit();
}
