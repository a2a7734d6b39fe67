// The interface's hot paths: a HUD text rebuilt every frame, a mouse move over the screens, and the first menu
// of a run (fonts, layout, activation), each beside a reference measured in the same run.

#include "Core/ConfigRegistry.h"
#include "Core/TaskKernel.h"
#include "Interface/FontManager.h"
#include "Interface/Navigation.h"
#include "Interface/Screen.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/RenderDevice.h"
#include "Scene/RenderObject.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

/// A game folder with a font and a 40-element layout, made once per process.
struct Folder {
    Folder()
    {
        path = fs::temp_directory_path() / "vx_bench_interface";
        fs::create_directories(path / "Data/Fonts");
        fs::create_directories(path / "Data/Interface");
        std::ofstream(path / "Data/Fonts/fonts.dat") << "small\t2\n";
        std::ofstream font(path / "Data/Fonts/small.fnt");
        font << "width\t256\nheight\t256\nx\t16\ny\t16\nspace\t4\n";
        for (int c = 33; c < 127; ++c)
            font << static_cast<char>(c) << "\t9\n";
        std::ofstream layout(path / "Data/Interface/menu1024.int");
        layout << "menu\nmenu.tga,256,256\nx,off\n";
        for (int i = 0; i < 20; ++i)
            layout << "window\nw" << i << " " << 40 * i << ",10,30,30,0,0,16,16\n";
        for (int i = 0; i < 18; ++i)
            layout << "button\nb" << i << " " << 40 * i << ",100,30,30,16,0,16,16\nx 0,0,30,30,32,0,16,16\n"
                   << "x 0,0,30,30,48,0,16,16\n";
        layout << "text\ntitle small,100,300,title\ntextedit\nname 100,400,small,16,lu,PLAYER\n";
        oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(path);
    }
    ~Folder()
    {
        GetPathResolver().SetRoot(oldRoot);
        fs::remove_all(path);
    }
    fs::path path, oldRoot;
};

/// The in-memory device and the real material manager around each benchmark.
struct Engine {
    Engine()
    {
        device = NullDevice::Create();
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 1024;
        p.BackBufferHeight = 768;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.Windowed = 1;
        GfxDevice* opened = nullptr;
        device->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &opened);
        opened->Release();
        SetRenderDevice(device);
        materials = std::make_unique<MaterialManager>();
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
    }
    ~Engine()
    {
        materials.reset();
        SetRenderDevice(nullptr);
        device->Release();
    }
    Folder folder;
    NullDevice* device = nullptr;
    std::unique_ptr<MaterialManager> materials;
    TaskKernel kernel;
};

void BM_BuildTextQuads32(benchmark::State& state)
{
    Engine engine;
    FontManager fonts;
    fonts.LoadFonts();
    CPGameObject object("text");
    CPRenderObject mesh(&object);
    object.SetKind(GameObjectKind::Mesh);
    object.SetRenderPart(CountedPtr<IPObject>(&mesh));
    const std::string text = "Lap 2/3  Time 01:23.45  Place 1!";
    for (auto _ : state) {
        fonts.BuildTextQuads(CountedPtr<CPGameObject>(&object), 10, 10, "small", text);
        benchmark::ClobberMemory();
    }
    object.SetRenderPart({});
}
BENCHMARK(BM_BuildTextQuads32);

void BM_ReferenceCopy32Quads(benchmark::State& state)
{
    std::vector<MeshVertex> from(128), local(128), world(128);
    std::vector<uint16_t> indices(192);
    for (auto _ : state) {
        std::memcpy(local.data(), from.data(), from.size() * sizeof(MeshVertex));
        std::memcpy(world.data(), local.data(), local.size() * sizeof(MeshVertex));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(i);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceCopy32Quads);

void BM_InterfacesMouseMove8Screens(benchmark::State& state)
{
    Engine engine;
    FontManager fonts;
    fonts.LoadFonts();
    std::vector<std::unique_ptr<InterfaceScreen>> screens;
    for (int i = 0; i < 8; ++i) {
        screens.push_back(std::make_unique<InterfaceScreen>());
        screens.back()->Load("menu", 0);
    }
    screens[3]->SilentActivate(450);
    float x = 0;
    for (auto _ : state) {
        x = x > 1000 ? 0 : x + 7;
        InterfacesMouseMove(x, 115);
    }
    for (auto& screen : screens)
        screen->Deactivate();
}
BENCHMARK(BM_InterfacesMouseMove8Screens);

void BM_ReferenceHitTests40(benchmark::State& state)
{
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (int i = 0; i < 40; ++i)
        boxes.push_back({40.0f * (i % 20), i < 20 ? 10.0f : 100.0f, 40.0f * (i % 20) + 30, i < 20 ? 40.0f : 130.0f});
    float x = 0;
    for (auto _ : state) {
        x = x > 1000 ? 0 : x + 7;
        int hit = -1;
        for (int i = 39; i >= 0 && hit < 0; --i)
            if (x >= boxes[i].x0 && x <= boxes[i].x1 && 115 >= boxes[i].y0 && 115 <= boxes[i].y1)
                hit = i;
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_ReferenceHitTests40);

void BM_FirstMenu(benchmark::State& state)
{
    Engine engine;
    for (auto _ : state) {
        FontManager fonts;
        fonts.LoadFonts();
        InterfaceScreen screen;
        screen.Load("menu", 0);
        screen.Activate(450);
        screen.Deactivate();
        engine.kernel.KillAllTasks();
    }
}
BENCHMARK(BM_FirstMenu)->Unit(benchmark::kMillisecond);

} // namespace
