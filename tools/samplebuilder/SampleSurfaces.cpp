// The sample's meshes map each box face once and the ground grid once per cell, so a texture must read the same
// stretched over a grandstand or repeated over a field: every surface is one colour with a gentle noise of its own
// pixels, which also repeats without seams.

#include "samplebuilder/SampleSurfaces.h"

#include "Render/TgaWriter.h"

#include <algorithm>

namespace samplebuilder {

namespace {

constexpr uint32_t kSize = 32;

/// A well-mixed value of a pixel and a seed: the same picture at every build, a different grain per texture.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

/// `rgb` (0xRRGGBB, opaque) with every pixel's brightness moved by up to `noise` of 255, up or down.
std::vector<uint8_t> Noisy(uint32_t rgb, int noise, uint32_t seed)
{
    std::vector<uint8_t> bgra(size_t(kSize) * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const int shift = noise ? int(Hash(x, y, seed) % uint32_t(2 * noise + 1)) - noise : 0;
            uint8_t* p = &bgra[(size_t(y) * kSize + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::clamp(int((rgb >> (8 * c)) & 0xFF) + shift, 0, 255));
            p[3] = 255;
        }
    return EncodeTga(kSize, kSize, bgra.data());
}

} // namespace

std::vector<SurfaceTexture> SurfaceTextures()
{
    struct Surface {
        const char* name;
        uint32_t rgb;
        int noise;
    };
    // Meshes multiply these by their vertex colour (mid grey unless a mesh sets its own), so they are drawn bright.
    // Each car has its own paint so that the opponents are told apart from the player and from each other.
    static const Surface surfaces[] = {
        {"grass.tga", 0x4A8A3A, 10},       {"asphalt.tga", 0x808084, 12},  {"concrete.tga", 0xA8A69E, 8},
        {"hawk_paint.tga", 0xD02818, 4},   {"hawk1_paint.tga", 0x2050D0, 4}, {"hawk2_paint.tga", 0xE0C020, 4},
        {"hawk3_paint.tga", 0x30B040, 4},  {"hawk4_paint.tga", 0xE07010, 4}, {"hawk5_paint.tga", 0x20A0A0, 4},
        {"tyre.tga", 0x262626, 6},         {"glass_tint.tga", 0x283848, 3}, {"metal.tga", 0x8C9096, 6},
        {"wood.tga", 0x9A6A3A, 12},        {"stone.tga", 0x7A7670, 14},    {"bark.tga", 0x5A3E28, 10},
        {"leaves.tga", 0x2E7A2A, 14},      {"checkpoint.tga", 0xE8C828, 4}, {"arrow.tga", 0x2860E0, 4},
        {"flag.tga", 0x8C28FF, 4}, // violet: no car, road or scenery wears it
    };
    std::vector<SurfaceTexture> out;
    uint32_t seed = 1;
    for (const Surface& s : surfaces)
        out.push_back({s.name, Noisy(s.rgb, s.noise, seed++)});
    return out;
}

} // namespace samplebuilder
