// The demo scene's frame on the real OpenGL device (SDL's offscreen driver) at 1024 x 768: with bloom and speed
// blur, with bloom only, and with both off, each beside the cheapest frame the same device draws in the same run
// (one full-screen pass of a one-line program, presented and finished). On a software rasterizer wall time (ms)
// follows the machine's load; the processor time of all the program's threads, the rasterizer's included (cpuMs),
// much less; the ratios to the bare pass of the same run (xBare, cpuXBare) least. The rasterizer's threads come
// from the environment (LP_NUM_THREADS for llvmpipe), as a user sets them. Frames are not paced: each is drawn,
// presented and waited for. VX_GAME_FOLDER names another game folder to draw the scene from (other effect files).
// Targets with LP_NUM_THREADS=2: bloom and blur on at most 16.7 ms and 5 times the bare pass; both off at most
// 2.5 times the bare pass.
// Besides the time, each case reports what the device handed GL per frame (draws, copies, target switches,
// uploads, program switches).

#include "Core/ConfigRegistry.h"
#include "DemoScene.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/GlDevice.h"
#include "Render/LevelView.h"
#include "Render/Material.h"
#include "Render/Render.h"
#include "Render/RenderInstaller.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <time.h>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmUpFrames = 5;

/// Milliseconds a frame of the bare pass, measured first in the run (wall time, and processor time of all the
/// program's threads, the rasterizer's included); 0 until then.
double g_barePassMs = 0, g_barePassCpuMs = 0;

/// Processor time of the whole process: on a loaded machine it moves far less than wall time, since waiting for a
/// share of the processors costs none.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

/// A level whose player drives at a given speed, so that the speed blur has something to blur.
class MovingLevel : public LevelView {
public:
    explicit MovingLevel(float speed) : m_speed(speed) {}
    Vector3 CarDirection() const override { return {0, 1, 0}; }
    bool FollowsPath() const override { return false; }
    float PathHeading() const override { return 0; }
    float PlayerSteering() const override { return 0; }
    Vector3 PlayerVelocity() const override { return {0, m_speed, 0}; }

private:
    float m_speed;
};

/// SDL's offscreen driver, and no frame pacing: the benchmark drives frames itself.
void UseOffscreenDriver()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlDevice::SetFramePacing(false);
}

void ReportCounts(benchmark::State& state, const GlDevice::Counts& c)
{
    auto perFrame = [&](const char* name, uint64_t value) {
        state.counters[name] = benchmark::Counter(double(value), benchmark::Counter::kAvgIterations);
    };
    perFrame("draws", c.draws);
    perFrame("copies", c.copies);
    perFrame("targets", c.targetSwitches);
    perFrame("texUploads", c.textureUploads);
    perFrame("bufUploads", c.bufferUploads);
    perFrame("readBacks", c.readBacks);
    perFrame("states", c.stateUploads);
    perFrame("uniforms", c.uniformUploads);
    perFrame("programs", c.programSwitches);
}

/// Times `frame` (which draws and presents one frame) with the device finished after each; milliseconds a frame.
template <class Frame>
double TimeFrames(benchmark::State& state, GlDevice& device, Frame&& frame)
{
    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();
    device.Finish();
    device.ResetCounts();
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = ProcessCpuMs();
    for (auto _ : state) {
        frame();
        device.Finish();
    }
    const double cpu = ProcessCpuMs() - startCpu;
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    ReportCounts(state, device.GetCounts());
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double ms = spent.count() / frames, cpuMs = cpu / frames;
    state.counters["ms"] = ms;
    state.counters["cpuMs"] = cpuMs;
    if (g_barePassMs > 0) {
        state.counters["xBare"] = ms / g_barePassMs;
        state.counters["cpuXBare"] = cpuMs / g_barePassCpuMs;
    }
    return ms;
}

/// The cheapest frame: one full-screen quad of a one-line program, presented.
void BM_BareFullScreenPass(benchmark::State& state)
{
    UseOffscreenDriver();
    GlDevice* device = GlDevice::Create();
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    GfxDevice* opened = nullptr;
    if (!device || Failed(device->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &opened))) {
        if (device)
            device->Release();
        state.SkipWithError("no OpenGL context can be made here");
        return;
    }
    GfxProgram* program = nullptr;
    const GfxProgramDesc desc{"bare", {}, "void main() { gl_Position = fx_Pixel(in_Position); }\n",
                              "void main() { fx_Color = vec4(0.2, 0.4, 0.6, 1.0); }\n"};
    if (Failed(device->CreateProgram(desc, &program, nullptr))) {
        state.SkipWithError("the bare program does not build");
    } else {
        device->SetProgram(program);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetFVF(FVF_SCREENVERTEX);
        const float r = kWidth - 0.5f, b = kHeight - 0.5f;
        const BlurVertex quad[4] = {{r, -0.5f, 1, 1, 0xFFFFFFFF, 1, 0}, {r, b, 1, 1, 0xFFFFFFFF, 1, 1},
                                    {-0.5f, -0.5f, 1, 1, 0xFFFFFFFF, 0, 0}, {-0.5f, b, 1, 1, 0xFFFFFFFF, 0, 1}};
        g_barePassMs = TimeFrames(state, *device, [&] {
            device->BeginScene();
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(BlurVertex));
            device->EndScene();
            device->Present();
        });
        g_barePassCpuMs = state.counters["cpuMs"];
        device->SetProgram(nullptr);
        program->Release();
    }
    opened->Release();
    device->Release();
}

/// The demo scene's frame with the given post effects; `speed` is the player's in units a second.
void DemoFrame(benchmark::State& state, bool bloom, bool blur, float speed)
{
    UseOffscreenDriver();
    const std::filesystem::path oldRoot = GetPathResolver().Root();
    // Another game folder (other effect files, say) can be timed against the same bare pass.
    const char* folder = std::getenv("VX_GAME_FOLDER");
    GetPathResolver().SetRoot(folder && *folder ? folder : VX_GAME_FOLDER);
    ConfigRegistry config;
    InstallRenderServices();
    Config::screenWidth = kWidth;
    Config::screenHeight = kHeight;
    Config::fullScreen = 0;
    Config::bloom = bloom;
    Config::blur = blur;
    MovingLevel level(speed);
    if (speed > 0)
        SetLevelView(&level);
    {
        MaterialManager materials;
        auto render = std::make_unique<CPRender>(CreateGlDevice);
        auto* device = render->Start() ? dynamic_cast<GlDevice*>(render->GetDevice()) : nullptr;
        if (!device) {
            state.SkipWithError("no OpenGL context can be made here");
        } else {
            DemoScene scene(*render, materials);
            TimeFrames(state, *device, [&] { scene.DrawFrame(); });
        }
        render.reset();
    }
    SetLevelView(nullptr);
    GetPathResolver().SetRoot(oldRoot);
}

void BM_DemoBloomAndBlurStanding(benchmark::State& state) { DemoFrame(state, true, true, 0); }
void BM_DemoBloomAndBlurMoving(benchmark::State& state) { DemoFrame(state, true, true, 25); }
void BM_DemoBloomOnly(benchmark::State& state) { DemoFrame(state, true, false, 0); }
void BM_DemoNoPostEffects(benchmark::State& state) { DemoFrame(state, false, false, 0); }

} // namespace

// The bare pass goes first: the others report their ratio to it. A fixed frame count keeps each case to one
// device and one renderer.
BENCHMARK(BM_BareFullScreenPass)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_DemoNoPostEffects)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_DemoBloomOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_DemoBloomAndBlurStanding)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_DemoBloomAndBlurMoving)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(120);
