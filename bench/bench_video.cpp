// A video frame on its way to the screen: decoded, converted to the texture's format and written into the
// texture. A video has to fit in a 16.7 ms frame beside everything else, so one frame should cost under 3 ms.

#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Gfx/NullDevice.h"
#include "Platform/Video/VideoDecoder.h"
#include "Platform/VideoFixture/VideoFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

/// A game folder in the temporary folder holding one 320x240 MJPEG clip of filmed-like detail.
struct Clip {
    Clip()
    {
        std::string pattern = (fs::temp_directory_path() / "vortaxa-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        VideoFixture fixture;
        fixture.codec = VideoFixture::Codec::Mjpeg;
        fixture.width = 320;
        fixture.height = 240;
        fixture.frames = 30;
        fixture.fps = 30;
        fixture.detailed = true;
        if (!WriteVideoFixture(root / "Data" / "Video" / "clip.avi", fixture))
            std::abort();
        GetPathResolver().SetRoot(root);
    }
    ~Clip()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

void BM_VideoFrameToTexture(benchmark::State& state, D3DFORMAT format)
{
    Clip clip;
    NullDevice* adapter = NullDevice::Create();
    adapter->SetLogging(false);
    D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    GfxDevice* device = nullptr;
    GfxTexture* texture = nullptr;
    if (adapter->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device) != D3D_OK ||
        device->CreateTexture(512, 256, 1, 0, format, D3DPOOL_MANAGED, &texture) != D3D_OK) {
        state.SkipWithError("no device");
        return;
    }
    VideoDecoder decoder;
    if (!decoder.Open("Data\\Video\\clip.avi", 4096, false)) {
        state.SkipWithError("the clip does not open");
        return;
    }
    const VideoPixels pixels = format == D3DFMT_X8R8G8B8 ? VideoPixels::X8R8G8B8 : VideoPixels::R5G6B5;
    double clock = 0.0;
    for (auto _ : state) {
        if (decoder.AtEnd()) {
            decoder.Rewind();
            clock = 0.0;
        }
        decoder.Advance(clock, 8); // exactly one new frame: the clock moves one frame each time
        clock += decoder.FrameDuration();
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        decoder.CopyFrame(pixels, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
        texture->UnlockRect(0);
    }
    texture->Release();
    device->Release();
    adapter->Release();
}

BENCHMARK_CAPTURE(BM_VideoFrameToTexture, X8R8G8B8, D3DFMT_X8R8G8B8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VideoFrameToTexture, R5G6B5, D3DFMT_R5G6B5)->Unit(benchmark::kMillisecond);

} // namespace
