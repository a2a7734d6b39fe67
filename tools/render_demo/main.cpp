// render_demo: draws a small scene (or the loading screen) with the real renderer on OpenGL in a hidden window and
// writes the last picture as a PNG, so that what the frame draws can be looked at and checked pixel by pixel.
//   render_demo [--frames N] [--loading P] [--fade V] [--video NAME] [--shot FILE]
// It runs in a game folder (config.cfg gives the screen size; Data holds the effects and textures); DemoScene.h
// describes the scene. With --video, Data/Video/NAME plays on the first video player without sound.

#include "DemoScene.h"

#include "Core/ConfigRegistry.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderInstaller.h"
#include "Render/VideoPlayer.h"

#include <stb_image_write.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    int frames = 1;
    int loading = -1; ///< a percentage: draw the loading screen instead of the scene
    float fade = 1;
    bool fadeGiven = false;
    std::string shot = "render_demo.png";
    std::string video; ///< a file under Data/Video to show, or none
};

template <class T>
bool Parse(std::string_view text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string_view value = argv[++i];
        if (flag == "--frames") {
            if (!Parse(value, options.frames) || options.frames < 1)
                return false;
        } else if (flag == "--loading") {
            if (!Parse(value, options.loading) || options.loading < 0)
                return false;
        } else if (flag == "--fade") {
            if (!Parse(value, options.fade))
                return false;
            options.fadeGiven = true;
        } else if (flag == "--shot") {
            options.shot = value;
        } else if (flag == "--video") {
            options.video = value;
        } else {
            return false;
        }
    }
    return true;
}

bool WritePicture(CPRender& render, const std::string& file)
{
    auto* device = dynamic_cast<GlDevice*>(render.GetDevice());
    std::vector<D3DCOLOR> pixels;
    if (!device || !device->ReadBackBuffer(pixels)) {
        std::fprintf(stderr, "render_demo: the picture cannot be read back\n");
        return false;
    }
    const D3DPRESENT_PARAMETERS& p = render.PresentParameters();
    std::vector<uint8_t> rgba(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
        rgba[i * 4 + 3] = 0xFF; // what the screen shows is opaque, whatever alpha the frame left behind
    }
    const int w = static_cast<int>(p.BackBufferWidth), h = static_cast<int>(p.BackBufferHeight);
    if (size_t(w) * size_t(h) != pixels.size() || !stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4)) {
        std::fprintf(stderr, "render_demo: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fputs("usage: render_demo [--frames N] [--loading P] [--fade V] [--video NAME] [--shot FILE]\n", stderr);
        return 2;
    }
    ConfigRegistry config;
    config.ReadFile("config.cfg");
    InstallRenderServices();
    MaterialManager materials;
    auto render = std::make_unique<CPRender>();
    if (!render->Start()) {
        std::fprintf(stderr, "render_demo: the renderer did not start\n");
        return 1;
    }
    // The renderer's start made the players; the video is opened before any scene object exists.
    VideoPlayer* player = options.video.empty() ? nullptr : GetVideoPlayer();
    if (!options.video.empty() && (!player || Failed(player->Open(options.video, true)) || !player->Start())) {
        std::fprintf(stderr, "render_demo: the video %s does not play\n", options.video.c_str());
        ReleaseVideoPlayers();
        return 1;
    }

    bool written = false;
    if (options.loading >= 0) {
        render->DrawLoadingScreen(options.loading);
        written = WritePicture(*render, options.shot);
    } else {
        auto scene = std::make_unique<DemoScene>(*render, materials);
        if (options.fadeGiven)
            render->SetFade(options.fade);
        for (int frame = 0; frame < options.frames; ++frame)
            scene->DrawFrame(player);
        written = WritePicture(*render, options.shot);
        scene.reset();
    }
    ReleaseVideoPlayers();
    render.reset();
    return written ? 0 : 1;
}
