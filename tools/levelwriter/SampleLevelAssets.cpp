#include "levelwriter/SampleLevelAssets.h"

#include "Platform/FileSystem/AtomicWrite.h"
#include "levelwriter/LevelWriter.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace levelwriter {

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

bool SameBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    return in && std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}) == bytes;
}

bool Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (SameBytes(path, bytes))
        return true;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!WriteFileAtomic(path, bytes.data(), bytes.size())) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

/// A picture of `size` pixels from a colour function of (x, y).
template <class F>
std::vector<uint8_t> Picture(uint32_t size, F colour)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = uint8_t(c >> 24);
        }
    return EncodeDds(size, size, pixels.data());
}

} // namespace

std::vector<uint8_t> EncodeDds(uint32_t width, uint32_t height, const uint8_t* bgra)
{
    const size_t pixelBytes = size_t(width) * height * 4;
    std::vector<uint8_t> out(4 + 124 + pixelBytes, 0);
    out[0] = 'D', out[1] = 'D', out[2] = 'S', out[3] = ' ';
    Put32(out, 4, 124);
    Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    Put32(out, 12, height);
    Put32(out, 16, width);
    Put32(out, 20, width * 4);
    Put32(out, 76, 32);           // pixel format size
    Put32(out, 80, 0x40 | 0x1);   // RGB with alpha
    Put32(out, 88, 32);
    Put32(out, 92, 0x00FF0000);   // R
    Put32(out, 96, 0x0000FF00);   // G
    Put32(out, 100, 0x000000FF);  // B
    Put32(out, 104, 0xFF000000);  // A
    Put32(out, 108, 0x1000);      // a texture
    if (pixelBytes)
        std::copy(bgra, bgra + pixelBytes, out.begin() + 128);
    return out;
}

bool WriteSampleLevelAssets(const std::filesystem::path& game, std::string& error)
{
    const std::filesystem::path textures = game / "Data" / "Textures";
    // The colour map once over the level: grass with the stadium's sand; the detail map repeats every 5 units.
    const auto colour = Picture(64, [](uint32_t x, uint32_t y) {
        const float wx = (float(x) + 0.5f) / 64 * 3000 - 1500, wy = (float(y) + 0.5f) / 64 * 3000 - 1500;
        const bool stadium = std::fabs(wx) < 460 && std::fabs(wy) < 210;
        return stadium ? 0xFFB09868u : 0xFF3C7834u;
    });
    const auto detail = Picture(16, [](uint32_t x, uint32_t y) {
        const uint32_t v = 112 + ((x * 7 + y * 13) % 5) * 8;
        return 0xFF000000u | (v << 16) | (v << 8) | v;
    });
    return Save(textures / "level1" / "color.dds", colour, error) &&
           Save(textures / "level1" / "detail1.dds", detail, error);
}

} // namespace levelwriter
