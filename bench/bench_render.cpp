// Loading speed of the drawing resources: a level loads a few hundred textures in about a second, parses its
// effects once (small beside compiling their GLSL), and asks the caches once per material request.

#include "BenchSupport.h"

#include "Render/Effect.h"
#include "Render/FxEffect.h"
#include "Render/ImageLoader.h"
#include "Render/Texture.h"
#include "Render/TgaWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

/// An open in-memory device that records nothing, installed as the renderer's device.
struct Device : BenchNullDevice {
    Device() : BenchNullDevice(64, 64, false) {}
};

std::vector<uint8_t> NoisyPixels(uint32_t size)
{
    // Four bytes a pixel: 512 gives 1,048,576 bytes.
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    // A fixed seed gives the same bytes on every call and every run, and noise keeps the image
    // from compressing or decoding unusually well.
    uint32_t x = 12345;
    for (uint8_t& b : pixels) {
        x = x * 214013 + 2531011;
        // Keeps bits 16 to 23 of the state, as the low bits of this generator repeat with a short
        // period.
        b = static_cast<uint8_t>(x >> 16);
    }
    return pixels;
}

void LoadImage(benchmark::State& state, const std::vector<uint8_t>& file)
{
    // The device is installed for the whole loop; each iteration decodes the file, builds a
    // texture from the decoded image and releases it, so both decoding and creation are timed.
    Device d;
    for (auto _ : state) {
        DecodedImage image;
        std::string error;
        if (!DecodeImage(file.data(), file.size(), 4096, image, &error))
            state.SkipWithError(error.c_str());
        GfxTexture* texture = nullptr;
        GfxCubeTexture* cube = nullptr;
        if (Failed(CreateTextureFromImage(d.device, image, 0, false, &texture, &cube)))
            state.SkipWithError("texture not created");
        texture->Release();
    }
}

void BM_Tga512WithMips(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = NoisyPixels(512);
    LoadImage(state, EncodeTga(512, 512, pixels.data()));
}
BENCHMARK(BM_Tga512WithMips)->Unit(benchmark::kMillisecond);

void BM_Dxt5Dds512WithMips(benchmark::State& state)
{
    std::vector<uint8_t> file = {'D', 'D', 'S', ' '};
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The header fields are written as little-endian 32-bit words through put, after the four-byte
    // magic.
    put(124), put(0x21007), put(512), put(512), put(0), put(0), put(10);
    for (int i = 0; i < 11; ++i)
        put(0);
    put(32), put(0x4);
    file.insert(file.end(), {'D', 'X', 'T', '5'});
    for (int i = 0; i < 5; ++i)
        put(0);
    put(0x401008), put(0), put(0), put(0), put(0);
    // All ten levels in the file, blocks of noise.
    size_t bytes = 0;
    // Size of every level from 512 down to 1, in 16-byte blocks of 4 by 4 pixels, with at least
    // one block per level: 262,144 + 65,536 + 16,384 + 4,096 + 1,024 + 256 + 64 + 16 + 16 + 16 =
    // 349,552 bytes; s goes from 1 to 0 and ends the loop.
    for (uint32_t s = 512; s >= 1; s /= 2)
        bytes += size_t(std::max(1u, s / 4)) * std::max(1u, s / 4) * 16;
    const std::vector<uint8_t> noise = NoisyPixels(512);
    // The noise buffer holds 1,048,576 bytes, more than the 349,552 needed.
    file.insert(file.end(), noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(bytes));
    LoadImage(state, file);
}
BENCHMARK(BM_Dxt5Dds512WithMips)->Unit(benchmark::kMillisecond);

/// About 8 KiB: 40 parameters, 4 techniques of 4 passes with their states, GLSL sections.
std::string EightKilobyteEffect()
{
    std::string text = "fx 1\n# a large effect\n";
    // Every third parameter, i = 0, 3, … 39, is a float4x4: 14 matrices and 26 vectors.
    for (int i = 0; i < 40; ++i)
        text += "param " + std::string(i % 3 == 0 ? "float4x4" : "float4") + " g_param" + std::to_string(i) +
                " : SEMANTIC" + std::to_string(i) + "\n";
    text += "param shared float4 g_vAmbient = 1 1 1 1\nparam texture tex0\nparam texture tex1\n";
    for (int t = 0; t < 4; ++t) {
        text += "technique t" + std::to_string(t) + "\n";
        for (int p = 0; p < 4; ++p)
            text += "  pass p" + std::to_string(p) +
                    "\n    ZEnable true\n    ZWriteEnable false\n    AlphaBlendEnable true\n    SrcBlend SrcAlpha\n"
                    "    DestBlend InvSrcAlpha\n    CullMode None\n    AddressU[0] Clamp\n    MinFilter[0] Linear\n"
                    "    vertex vs\n    fragment fs\n";
    }
    text += "vertex vs\nout vec2 v_uv;\nvoid main()\n{\n";
    // Padding fills the vertex section up to 7,000 bytes before its closing lines, and trailing
    // comments then bring the whole text to at least 8,192 bytes, with any overshoot shorter than
    // one padding line.
    while (text.size() < 7000)
        text += "    // a line of the vertex shader, as long as a typical one is in a real effect\n";
    text += "    gl_Position = fx_Clip(g_param0 * vec4(in_Position.xyz, 1.0));\n    v_uv = in_Tex0;\n}\nend\n"
            "fragment fs\nin vec2 v_uv;\nvoid main() { fx_Color = texture(tex0, v_uv) * g_vAmbient; }\nend\n";
    while (text.size() < 8192)
        text += "# trailing comment line to reach the size of a large effect file\n";
    return text;
}

void BM_ParseAndValidate8KiBEffect(benchmark::State& state)
{
    Device d;
    const std::string text = EightKilobyteEffect();
    // One pool serves every iteration and is released only after the loop, so effects created in
    // the loop all share it.
    FxEffectPool* pool = FxEffectPool::Create();
    for (auto _ : state) {
        FxEffect* effect = nullptr;
        std::string errors;
        if (Failed(FxEffect::Create(d.device, text.data(), text.size(), pool, "big.fx", &effect, &errors)))
            state.SkipWithError(errors.c_str());
        effect->Release();
    }
    pool->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseAndValidate8KiBEffect)->Unit(benchmark::kMicrosecond);

void BM_CachedGetTexture(benchmark::State& state)
{
    Device d;
    TextureManager manager;
    // Filling the cache with 300 names before timing means the loop measures a lookup among as
    // many entries as a level holds.
    for (int i = 0; i < 300; ++i)
        manager.GetTexture("textures_of_a_level_" + std::to_string(i) + ".tga"); // fallbacks, cached by name
    const std::string name = "textures_of_a_level_150.tga";
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.GetTexture(name));
}
BENCHMARK(BM_CachedGetTexture);

void BM_CachedGetEffect(benchmark::State& state)
{
    Device d;
    EffectManager manager;
    // Fifty names are loaded first; the loop then asks again for one already cached, using the
    // same ",shared" name form.
    for (int i = 0; i < 50; ++i)
        manager.GetEffect("effect_" + std::to_string(i) + ".fx,shared");
    const std::string name = "effect_25.fx,shared";
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.GetEffect(name));
}
BENCHMARK(BM_CachedGetEffect);

} // namespace
