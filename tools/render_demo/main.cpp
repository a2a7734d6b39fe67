// render_demo: draws a small scene (or the loading screen) with the real renderer on OpenGL in a hidden window and
// writes the last picture as a PNG, so that what the frame draws can be looked at and checked pixel by pixel.
//   render_demo [--frames N] [--loading P] [--fade V] [--video NAME] [--shot FILE]
//   render_demo --menu NAME [--layer L] [--at X,Y] [--down B] [--up B] ... [--shot FILE]
//   render_demo --flare X,Y [--in-view 0|1] [--shot FILE]
//   render_demo --sky N [--look ahead|up] [--depth-probe Z] [--shot FILE]
// It runs in a game folder (config.cfg gives the screen size; Data holds the effects and textures). The scene, in
// screen pixels: a dark backdrop over the whole screen on layer 10 with its own 2D camera, a 5 x 5 grid of textured
// boxes on layer 20 seen from straight above by a chase camera in fixed-view mode (its main camera on layer 16),
// and a blue panel from (16, 16) to (80, 48) on layer 205. With --video, Data/Video/NAME plays on the first video
// player without sound and its texture slot "video" shows on a quad from (100, 16) to (164, 48) on layer 205.
// --menu loads the fonts, the game's texts and the interface screen NAME, activates it, applies the mouse events in
// order (--at moves the mouse, --down and --up press and release a button where it is) and draws three frames of the
// screen alone.
// --flare loads the lens flare "lensflare2" on layer 198 with its light source at X, Y and draws three frames of it.
//
// With --sky, a level view is installed and a fixed-view camera at the origin looks along +X with +Z up ("ahead")
// or along +Z with +X up ("up"); the sky "skyscape<N>.txt" draws alone for 3 frames on a colour buffer cleared to
// black, and --depth-probe Z adds a green quad over the left half at depth Z, drawn where its depth is less than or
// equal to what the sky left.

#include "DemoGeometry.h"
#include "DemoScene.h"

#include "Core/ConfigRegistry.h"
#include "Base/Log.h"
#include "Core/GameData.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Interface/FontManager.h"
#include "Interface/LensFlare.h"
#include "Interface/Navigation.h"
#include "Interface/Screen.h"
#include "DynamicSky/SkyScape.h"
#include "Game/GameDataFiles.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/Camera.h"
#include "Render/LevelView.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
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
    std::string menu;  ///< an interface screen to draw instead of the scene
    int layer = 0;
    struct MouseEvent {
        char kind; ///< 'a' a move to x, y; 'd' a press, 'u' a release of button b
        float x = 0, y = 0;
        int button = 0;
    };
    std::vector<MouseEvent> events;
    bool flare = false; ///< draw the lens flare instead of the scene
    int flareX = 0, flareY = 0;
    bool inView = true;
    int sky = -1;      ///< a sky number: draw only that sky
    bool lookUp = false;
    float depthProbe = -1; ///< the probe quad's depth, or none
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
        } else if (flag == "--menu") {
            options.menu = value;
        } else if (flag == "--layer") {
            if (!Parse(value, options.layer))
                return false;
        } else if (flag == "--at") {
            const size_t comma = value.find(',');
            Options::MouseEvent event{'a'};
            if (comma == std::string_view::npos || !Parse(value.substr(0, comma), event.x) ||
                !Parse(value.substr(comma + 1), event.y))
                return false;
            options.events.push_back(event);
        } else if (flag == "--down" || flag == "--up") {
            Options::MouseEvent event{flag == "--down" ? 'd' : 'u'};
            if (!Parse(value, event.button) || event.button < 0 || event.button > 2)
                return false;
            options.events.push_back(event);
        } else if (flag == "--flare") {
            const size_t comma = value.find(',');
            if (comma == std::string_view::npos || !Parse(value.substr(0, comma), options.flareX) ||
                !Parse(value.substr(comma + 1), options.flareY))
                return false;
            options.flare = true;
        } else if (flag == "--in-view") {
            int inView = 1;
            if (!Parse(value, inView) || (inView != 0 && inView != 1))
                return false;
            options.inView = inView == 1;
        } else if (flag == "--sky") {
            if (!Parse(value, options.sky) || options.sky < 0)
                return false;
        } else if (flag == "--look") {
            if (value != "ahead" && value != "up")
                return false;
            options.lookUp = value == "up";
        } else if (flag == "--depth-probe") {
            if (!Parse(value, options.depthProbe) || !(options.depthProbe >= 0 && options.depthProbe <= 1))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool WritePicture(CPRender& render, const std::string& file);

/// A level that stands still: the sky only needs one to exist.
class StillLevel : public LevelView {
public:
    Vector3 CarDirection() const override { return {1, 0, 0}; }
    bool FollowsPath() const override { return false; }
    float PathHeading() const override { return 0; }
    float PlayerSteering() const override { return 0; }
};

/// Draws only the sky for three frames, each on black, and the depth probe in the last.
bool DrawSky(CPRender& render, MaterialManager& materials, const Options& options)
{
    InstallDynamicSky();
    StillLevel level;
    SetLevelView(&level);
    auto camera = std::make_unique<CPCamera>();
    camera->m_fixedView = true;
    camera->m_fixedEye = {0, 0, 0};
    camera->m_fixedTarget = options.lookUp ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
    camera->m_fixedUp = options.lookUp ? Vector3{1, 0, 0} : Vector3{0, 0, 1};
    render.SetLayerCamera(16, camera->GetMainCamera());
    render.SetSky(options.sky);

    // The probe is placed in screen pixels by the renderer's screen camera, whose z runs 0..1 into the depth.
    const float w = float(Config::screenWidth), h = float(Config::screenHeight), z = options.depthProbe;
    DemoGeometry probe(materials.GetMaterial(205, "depth_probe.fx", {}));
    probe.Quad({{0, 0, z}, {w / 2, 0, z}, {w / 2, h, z}, {0, h, z}}, 0xFF00FF00);
    for (int frame = 0; frame < 3; ++frame) {
        ++g_frameNumber;
        g_frameTime = 1.0f / 60;
        camera->m_needsUpdate = true;
        camera->Update();
        if (options.depthProbe >= 0 && frame == 2)
            render.GetRenderBlock()->AddParticleObject(&probe);
        render.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        render.Update();
    }
    const bool written = WritePicture(render, options.shot);
    SetLevelView(nullptr);
    return written;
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

/// Draws three frames of an interface screen or of the lens flare, nothing else, and writes the last.
bool DrawInterface(CPRender& render, const Options& options)
{
    TaskKernel kernel; // activation adds the screen's tasks
    FontManager fonts;
    fonts.LoadFonts();
    // A screen's texts name keys of Data\strings.txt, which the game reads into its game data at start-up.
    CPGameData gameData;
    LoadStrings(gameData);
    std::unique_ptr<InterfaceScreen> screen;
    LensFlareInterface* flare = nullptr;
    if (options.flare) {
        auto made = std::make_unique<LensFlareInterface>();
        flare = made.get();
        screen = std::move(made);
        screen->Load("lensflare2", 198);
        flare->SetInView(options.inView);
        flare->SetSource(options.flareX, options.flareY);
    } else {
        screen = std::make_unique<InterfaceScreen>();
        screen->Load(options.menu, options.layer);
        screen->Activate(450);
        float x = 0, y = 0;
        for (const Options::MouseEvent& event : options.events) {
            if (event.kind == 'a') {
                x = event.x;
                y = event.y;
                InterfacesMouseMove(x, y);
            } else if (event.kind == 'd') {
                InterfacesMouseDown(event.button, x, y);
            } else {
                InterfacesMouseUp(event.button, x, y);
            }
        }
    }
    for (int frame = 0; frame < 3; ++frame) {
        ++g_frameNumber;
        // The frame clears depth only (a level's sky covers the picture); additive sprites need a black start.
        render.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        if (flare)
            flare->UpdateFlare();
        else
            screen->Draw();
        render.Update();
    }
    const bool written = WritePicture(render, options.shot);
    screen->Deactivate();
    kernel.KillAllTasks();
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fputs("usage: render_demo [--frames N] [--loading P] [--fade V] [--video NAME] [--shot FILE]\n"
                   "       render_demo --menu NAME [--layer L] [--at X,Y] [--down B] [--up B] ... [--shot FILE]\n"
                   "       render_demo --flare X,Y [--in-view 0|1] [--shot FILE]\n"
                   "       render_demo --sky N [--look ahead|up] [--depth-probe Z] [--shot FILE]\n",
                   stderr);
        return 2;
    }
    ConfigRegistry config;
    config.ReadFile("config.cfg");
    InstallRenderServices();
    MaterialManager materials;
    auto render = std::make_unique<CPRender>(CreateGlDevice);
    if (!render->Start()) {
        std::fprintf(stderr, "render_demo: the renderer did not start\n");
        return 1;
    }
    // The renderer's start made the players; the video is opened before any scene object exists.
    VideoPlayer* player = options.video.empty() ? nullptr : GetVideoPlayer();
    if (!options.video.empty() && (!player || Failed(player->Open(options.video, true)) || !player->Start())) {
        std::fprintf(stderr, "render_demo: the video %s does not play\n", options.video.c_str());
        return 1; // the renderer's stop deletes the players
    }

    bool written = false;
    if (!options.menu.empty() || options.flare) {
        written = DrawInterface(*render, options);
    } else if (options.sky >= 0) {
        written = DrawSky(*render, materials, options);
    } else if (options.loading >= 0) {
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
    render.reset();
    return written ? 0 : 1;
}
