// The interface's hot paths: a HUD text rebuilt every frame, a mouse move over the screens, and the first menu
// of a run (fonts, layout, activation), each beside a reference measured in the same run.
// The first menu frame is timed from nothing to the frame that draws the sample game's main menu: the renderer's
// start, the sample fonts, the layout and its textures, activation and one CPRender::Update. On the in-memory
// device its reference is reading the bytes of the files it loads; on OpenGL (SDL's offscreen driver, a context
// made and dropped each time) the renderer's start and an empty frame. Each start takes fresh memory from the
// system, as the program's own start does; the counters split the time into the renderer's start (startMs) and
// the menu on it (menuMs). Target: 250 ms.

#include "BenchSupport.h"

#include "Core/ConfigRegistry.h"
#include "Core/TaskKernel.h"
#include "Interface/FontManager.h"
#include "Interface/Navigation.h"
#include "Interface/Screen.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/GlDevice.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderDevice.h"
#include "Render/RenderInstaller.h"
#include "Scene/RenderObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A game folder with a font and a 40-element layout, made once per process.
struct Folder : BenchGameFolder {
    Folder() : BenchGameFolder("vx_bench_interface")
    {
        std::ofstream layout(path / "Data/Interface/menu1024.int");
        layout << "menu\nmenu.tga,256,256\nx,off\n";
        for (int i = 0; i < 20; ++i)
            layout << "window\nw" << i << " " << 40 * i << ",10,30,30,0,0,16,16\n";
        for (int i = 0; i < 18; ++i)
            layout << "button\nb" << i << " " << 40 * i << ",100,30,30,16,0,16,16\nx 0,0,30,30,32,0,16,16\n"
                   << "x 0,0,30,30,48,0,16,16\n";
        layout << "text\ntitle small,100,300,title\ntextedit\nname 100,400,small,16,lu,PLAYER\n";
    }
};

/// The in-memory device and the real material manager around each benchmark.
struct Engine {
    Engine()
    {
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
    }
    Folder folder;
    TaskKernel kernel;
    BenchNullDevice device{1024, 768, true};
    MaterialManager materials;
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

void BM_ReferenceCopy32Quads(benchmark::State& state) { CopyQuadMeshLoop(state, 32); }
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

// The first menu frame of the sample game folder.

/// Every large block from the system, as a fresh process gets it: without this the allocator keeps what earlier
/// iterations freed, and only the first start would pay for touching new memory.
void FreshMemoryEachTime()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

/// Milliseconds of this run's references, measured before the menus (0 until then).
double g_readFilesMs = 0, g_bareGlStartMs = 0, g_bareGlStartCpuMs = 0;

/// The sample game folder served while it lives, with the settings the menus are drawn at.
struct SampleFolder {
    SampleFolder()
    {
        oldRoot = GetPathResolver().Root();
        const char* folder = std::getenv("VX_GAME_FOLDER");
        GetPathResolver().SetRoot(folder && *folder ? folder : VX_GAME_FOLDER);
        GetPathResolver().ClearCache();
    }
    ~SampleFolder()
    {
        GetPathResolver().SetRoot(oldRoot);
        GetPathResolver().ClearCache();
    }
    /// Over the sample's config.cfg: a windowed 1024 x 768 screen, the size the layouts are written for.
    static void Settings()
    {
        Config::fullScreen = 0;
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
    }
    fs::path oldRoot;
};

double PerIteration(double total, const benchmark::State& state)
{
    return total / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

double Milliseconds(std::chrono::steady_clock::time_point start, const benchmark::State& state)
{
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return PerIteration(spent.count(), state);
}

/// Wall milliseconds summed over a benchmark's iterations: the renderer's start, then the menu on it.
struct FirstMenuSplit {
    double startMs = 0;
    double menuMs = 0;
    void Report(benchmark::State& state) const;
};

void FirstMenuSplit::Report(benchmark::State& state) const
{
    state.counters["startMs"] = PerIteration(startMs, state);
    state.counters["menuMs"] = PerIteration(menuMs, state);
}

/// Processor time of the whole process (the rasterizer's threads included): a loaded machine moves it far less
/// than wall time.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Everything from the renderer's start to the first frame of the main menu ("menu"); the renderer comes from
/// `factory`. False when the renderer cannot start here.
bool DrawFirstMenuFrame(GfxDeviceFactory factory, FirstMenuSplit& split)
{
    const auto start = std::chrono::steady_clock::now();
    ConfigRegistry config;
    config.ReadFile("config.cfg");
    SampleFolder::Settings();
    TaskKernel kernel;
    MaterialManager materials;
    auto render = std::make_unique<CPRender>(factory);
    if (!render->Start())
        return false;
    split.startMs += Since(start);
    const auto menu = std::chrono::steady_clock::now();
    {
        FontManager fonts;
        fonts.LoadFonts();
        InterfaceScreen screen;
        screen.Load("menu", 0);
        screen.Activate(450);
        screen.Draw();
        render->Update();
        if (auto* gl = dynamic_cast<GlDevice*>(render->GetDevice()))
            gl->Finish();
        split.menuMs += Since(menu);
        screen.Deactivate();
        kernel.KillAllTasks();
    }
    render.reset();
    return true;
}

GfxDevice* MakeNullDevice() { return NullDevice::Create(); }

/// Reference: the bytes of the files the first menu loads, read into memory.
void BM_ReferenceReadMenuFiles(benchmark::State& state)
{
    SampleFolder folder;
    const fs::path root = GetPathResolver().Root();
    const char* files[] = {"config.cfg",          "Data/Fonts/fonts.dat",     "Data/Fonts/small.fnt",
                           "Data/Fonts/large.fnt", "Data/Textures/small.tga", "Data/Textures/large.tga",
                           "Data/Textures/menu.tga", "Data/Interface/menu1024.int", "Data/Effects/interface.fx"};
    FreshMemoryEachTime();
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bytes = 0;
        for (const char* file : files) {
            std::ifstream in(root / file, std::ios::binary | std::ios::ate);
            std::vector<char> data(in ? static_cast<size_t>(in.tellg()) : 0);
            in.seekg(0);
            in.read(data.data(), static_cast<std::streamsize>(data.size()));
            bytes += data.size();
            benchmark::DoNotOptimize(data.data());
        }
    }
    g_readFilesMs = Milliseconds(start, state);
    state.counters["bytes"] = double(bytes);
    if (bytes == 0)
        state.SkipWithError("the sample game folder is missing");
}
BENCHMARK(BM_ReferenceReadMenuFiles)->Unit(benchmark::kMillisecond);

void BM_FirstMenuFrame(benchmark::State& state)
{
    SampleFolder folder;
    InstallRenderServices();
    FreshMemoryEachTime();
    FirstMenuSplit split;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!DrawFirstMenuFrame(MakeNullDevice, split)) {
            state.SkipWithError("the renderer did not start");
            return;
        }
    }
    const double ms = Milliseconds(start, state);
    split.Report(state);
    state.counters["ms"] = ms;
    if (g_readFilesMs > 0)
        state.counters["xReadFiles"] = ms / g_readFilesMs;
}
BENCHMARK(BM_FirstMenuFrame)->Unit(benchmark::kMillisecond);

/// SDL's offscreen driver, and frames not paced: each is drawn and waited for.
void UseOffscreenDriver()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlDevice::SetFramePacing(false);
}

/// Reference: the OpenGL renderer's start and one empty frame, on the same settings.
void BM_ReferenceBareGlStart(benchmark::State& state)
{
    UseOffscreenDriver();
    SampleFolder folder;
    InstallRenderServices();
    FreshMemoryEachTime();
    const double startCpu = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ConfigRegistry config;
        config.ReadFile("config.cfg");
        SampleFolder::Settings();
        MaterialManager materials;
        CPRender render(CreateGlDevice);
        if (!render.Start()) {
            state.SkipWithError("no OpenGL context can be made here");
            return;
        }
        render.Update();
        if (auto* gl = dynamic_cast<GlDevice*>(render.GetDevice()))
            gl->Finish();
    }
    g_bareGlStartMs = Milliseconds(start, state);
    g_bareGlStartCpuMs = PerIteration(ProcessCpuMs() - startCpu, state);
    state.counters["ms"] = g_bareGlStartMs;
    state.counters["cpuMs"] = g_bareGlStartCpuMs;
}
BENCHMARK(BM_ReferenceBareGlStart)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

/// Reference below the renderer: the OpenGL device alone (SDL's video, the window and context, the built-in
/// program) and one cleared, presented frame. What BM_ReferenceBareGlStart spends above this is the renderer's own
/// start (its vertex ring, the post-effect targets and programs, the shadow material).
void BM_ReferenceGlDeviceStart(benchmark::State& state)
{
    UseOffscreenDriver();
    FreshMemoryEachTime();
    const double startCpu = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        GlDevice* gl = GlDevice::Create();
        if (!gl) {
            state.SkipWithError("no OpenGL context can be made here");
            return;
        }
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 1024;
        p.BackBufferHeight = 768;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        p.Windowed = 1;
        GfxDevice* device = nullptr;
        if (Failed(gl->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device)) || !device) {
            gl->Release();
            state.SkipWithError("no OpenGL context can be made here");
            return;
        }
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        device->Present();
        gl->Finish();
        device->Release();
        gl->Release();
    }
    const double ms = Milliseconds(start, state);
    state.counters["ms"] = ms;
    state.counters["cpuMs"] = PerIteration(ProcessCpuMs() - startCpu, state);
}
BENCHMARK(BM_ReferenceGlDeviceStart)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstMenuFrameGl(benchmark::State& state)
{
    UseOffscreenDriver();
    SampleFolder folder;
    InstallRenderServices();
    FreshMemoryEachTime();
    FirstMenuSplit split;
    const double startCpu = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!DrawFirstMenuFrame(CreateGlDevice, split)) {
            state.SkipWithError("no OpenGL context can be made here");
            return;
        }
    }
    const double ms = Milliseconds(start, state);
    const double cpuMs = PerIteration(ProcessCpuMs() - startCpu, state);
    split.Report(state);
    state.counters["ms"] = ms;
    state.counters["cpuMs"] = cpuMs;
    if (g_bareGlStartMs > 0) {
        state.counters["xBareStart"] = ms / g_bareGlStartMs;
        state.counters["cpuXBareStart"] = cpuMs / g_bareGlStartCpuMs;
    }
}
BENCHMARK(BM_FirstMenuFrameGl)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
