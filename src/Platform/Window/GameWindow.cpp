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
// The size a side no display size can bound falls back to: the usual first-run size.
constexpr int kFallbackWidth = 640, kFallbackHeight = 480;

// A size the display can show: a side no larger than the first display's (a window past the display cannot be seen
// whole, and the frame and its render targets grow with it: 16384 x 16384 takes gigabytes), and a side of 0 or less,
// which no window has, as large as the display. A broken settings file must not stop every start until it is edited
// by hand. Without a known display size, sides are only kept within what a window can be.
void FitToDisplay(int& width, int& height)
{
    SDL_DisplayMode display{};
    const bool known = SDL_GetDesktopDisplayMode(0, &display) == 0 && display.w > 0 && display.h > 0;
    const int widest = known ? std::min(display.w, kMaxWindowSide) : kMaxWindowSide;
    const int highest = known ? std::min(display.h, kMaxWindowSide) : kMaxWindowSide;
    const int fitWidth = width <= 0 ? (known ? widest : kFallbackWidth) : std::min(width, widest);
    const int fitHeight = height <= 0 ? (known ? highest : kFallbackHeight) : std::min(height, highest);
    if (fitWidth == width && fitHeight == height)
        return;
    if (width <= 0 || height <= 0)
        LogError("GameWindow: a window of %d x %d cannot be made; it is made %d x %d\n", width, height, fitWidth,
                 fitHeight);
    else if (known)
        LogError("GameWindow: %d x %d is larger than the display (%d x %d); the window is made %d x %d\n", width,
                 height, display.w, display.h, fitWidth, fitHeight);
    else
        LogError("GameWindow: %d x %d is larger than any window; it is made %d x %d\n", width, height, fitWidth,
                 fitHeight);
    width = fitWidth;
    height = fitHeight;
}

} // namespace

std::unique_ptr<GameWindow> GameWindow::Create(const std::string& title, int width, int height, bool windowed)
{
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
