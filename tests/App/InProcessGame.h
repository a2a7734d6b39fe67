#pragma once
// The game's own start-up run in the test's process on SDL's offscreen driver, over a game folder the test makes,
// with a probe that keeps the frames the OpenGL renderer draws, and keys pressed as the window system delivers them.

#include "App/Application.h"
#include "App/GameServices.h"
#include "App/SdlAppPlatform.h"
#include "Core/TaskKernel.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/Render.h"
#include "TestSupport/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// Stands where the particle manager runs (after the scripts, before the renderer) and keeps the frame the
/// renderer drew in the pass before.
class FrameProbe final : public IPRunnable {
public:
    void Update() override
    {
        ++passes;
        if (beforeRead)
            beforeRead(passes);
        if (!keepFrames)
            return;
        CPRender* render = GetRender();
        auto* device = render && render->IsRunning() ? dynamic_cast<GlDevice*>(render->GetDevice()) : nullptr;
        std::vector<D3DCOLOR> pixels;
        if (device && device->ReadBackBuffer(pixels) && !pixels.empty()) {
            frame = std::move(pixels);
            width = static_cast<int>(render->PresentParameters().BackBufferWidth);
        }
    }
    int32_t TaskKind() const override { return 1; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPParticlesManager"; }

    std::function<void(int pass)> beforeRead; ///< called each pass (counted from 1) before the read-back
    int passes = 0;
    bool keepFrames = true; ///< a probe that only acts each pass reads nothing back
    std::vector<D3DCOLOR> frame; ///< A8R8G8B8, top row first
    int width = 0;

    D3DCOLOR At(int x, int y) const { return frame[static_cast<size_t>(y) * width + x]; }
};

/// A loading-screen frame as start-up presented it: its percent and its pixels (A8R8G8B8, top row first).
struct LoadingFrame {
    int percent = 0;
    std::vector<D3DCOLOR> pixels;
};

/// Wraps the table's loading screen so that every frame it presents is read back into `frames`.
inline void KeepLoadingFrames(AppServices& services, std::vector<LoadingFrame>& frames)
{
    services.drawLoadingScreen = [&frames, draw = services.drawLoadingScreen](int percent) {
        draw(percent);
        CPRender* render = GetRender();
        auto* device = render ? dynamic_cast<GlDevice*>(render->GetDevice()) : nullptr;
        LoadingFrame frame{percent, {}};
        if (!device || !device->ReadBackBuffer(frame.pixels))
            frame.pixels.clear();
        frames.push_back(std::move(frame));
    };
}

/// A press of the key, as the window system delivers it.
inline void PushKey(SDL_Scancode key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&event);
}

/// A fixture whose runs are the application itself in this process, with no display (the launcher then falls back
/// to starting the game) and the window offscreen. SetUp has MakeGame fill Game(), then works in that folder.
class InProcessGame : public ::testing::Test {
protected:
    virtual void MakeGame() = 0;

    void SetUp() override
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        MakeGame();
        m_oldRoot = GetPathResolver().Root();
        m_oldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(Game());
        GetPathResolver().SetRoot(Game());
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_oldDirectory);
        GetPathResolver().SetRoot(m_oldRoot);
    }

    std::filesystem::path Game() const { return m_folder.Path() / "game"; }

    /// One run of the application over the game folder, with the probe in the particle manager's place; `adjust`
    /// may change the game's service table before the run.
    int RunGame(FrameProbe& probe, const std::function<void(AppServices&)>& adjust = {})
    {
        return RunGame([&](AppServices& services) {
            services.createParticles = [&probe] { return CountedPtr<IPRunnable>(&probe); };
            if (adjust)
                adjust(services);
        });
    }

    /// One run of the application over the game folder with the game's own service table, which `adjust` changes.
    int RunGame(const std::function<void(AppServices&)>& adjust)
    {
        AppServices services = MakeGameServices();
        adjust(services);
        SdlAppPlatform platform;
        EngineSingletons engine(services); // goes before the window system
        CPApplication application(engine, platform);
        return application.Run();
    }

    TempDir m_folder;
    std::filesystem::path m_oldRoot;
    std::filesystem::path m_oldDirectory;
};
