// The sample's fonts and interface pictures: two bitmap fonts rendered from DejaVu Sans, the menu's texture of
// solid looks and the lens flare's discs and rings.

#include "samplebuilder/SampleInterface.h"

#include "Render/TgaWriter.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

/// The glyphs a font holds, in cell order: the printable ASCII bytes, then the Latin-1 letters from 192.
std::vector<int> GlyphBytes()
{
    std::vector<int> bytes;
    for (int c = 32; c <= 126; ++c)
        bytes.push_back(c);
    for (int c = 192; c <= 255; ++c)
        bytes.push_back(c);
    return bytes;
}

/// One font: a texture of 16 x 10 cells (white, coverage in alpha) and its glyph file. The texture is exactly the
/// cells' size: every texel of it is loaded, copied and kept by the renderer when the game starts.
bool WriteFont(const stbtt_fontinfo& info, const fs::path& game, const char* name, int cell, std::string& error)
{
    const std::vector<int> bytes = GlyphBytes();
    const int textureWidth = 16 * cell;
    const int textureHeight = static_cast<int>((bytes.size() + 15) / 16) * cell;
    const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(cell) * 0.85f);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    const int baseline = static_cast<int>(std::lround(ascent * scale)) + std::max(1, cell / 16);

    std::vector<uint8_t> bgra(size_t(textureWidth) * textureHeight * 4, 0);
    for (size_t i = 0; i < bgra.size(); i += 4)
        bgra[i] = bgra[i + 1] = bgra[i + 2] = 255; // white everywhere; the alpha carries the glyphs
    std::string glyphFile = "width\t" + std::to_string(textureWidth) + "\nheight\t" + std::to_string(textureHeight) +
                            "\nx\t" + std::to_string(cell) + "\ny\t" + std::to_string(cell) + "\n";

    for (size_t k = 0; k < bytes.size(); ++k) {
        const int codepoint = bytes[k]; // Latin-1 bytes are their own code points
        const int left = int(k % 16) * cell;
        const int top = int(k / 16) * cell;
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, codepoint, &advance, &bearing);
        const int width = std::min(cell - 2, static_cast<int>(std::lround(advance * scale)));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&info, codepoint, scale, scale, &x0, &y0, &x1, &y1);
        const int originX = std::max(0, static_cast<int>(std::lround(bearing * scale)));
        std::vector<uint8_t> coverage(size_t(cell) * cell, 0);
        const int w = std::min(x1 - x0, cell - originX);
        const int h = std::min(y1 - y0, cell - std::max(0, baseline + y0));
        if (w > 0 && h > 0) {
            const int offsetY = std::max(0, baseline + y0);
            stbtt_MakeCodepointBitmap(&info, &coverage[size_t(offsetY) * cell + originX], w, h, cell, scale, scale,
                                      codepoint);
        }
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x)
                bgra[(size_t(top + y) * textureWidth + left + x) * 4 + 3] = coverage[size_t(y) * cell + x];

        std::string character = codepoint == ' ' ? "space" : std::string(1, static_cast<char>(codepoint));
        glyphFile += character + "\t" + std::to_string(width) + "\n";
    }
    if (!WriteBytes(game / "Data" / "Textures" / (std::string(name) + ".tga"),
                    EncodeTga(textureWidth, textureHeight, bgra.data())) ||
        !WriteFile(game / "Data" / "Fonts" / (std::string(name) + ".fnt"), glyphFile)) {
        error = std::string("cannot write the font ") + name;
        return false;
    }
    return true;
}

void Fill(std::vector<uint8_t>& bgra, int size, int left, int top, int w, int h, uint32_t argb)
{
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            std::memcpy(&bgra[(size_t(y) * size + x) * 4], &argb, 4);
}

} // namespace

bool WriteSampleFonts(const fs::path& game, std::string& error)
{
    std::ifstream in(kFontFile, std::ios::binary);
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info{};
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        error = std::string("cannot read ") + kFontFile + " (package fonts-dejavu-core)";
        return false;
    }
    return WriteFont(info, game, "small", 16, error) && WriteFont(info, game, "large", 32, error);
}

std::vector<uint8_t> MenuTexture()
{
    // One row of cells: the menus load this texture before their first frame, so it holds nothing else.
    constexpr int kWidth = 256, kHeight = 16;
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4, 0);
    const uint32_t looks[] = {kMenuPanel,  kMenuNormal, kMenuOver, kMenuPressed, kMenuCursor,
                              kMenuMarker, kMenuWarn,   kMenuDim,  kMenuGood};
    for (int i = 0; i < 9; ++i)
        Fill(bgra, kWidth, i * 16, 0, 16, 16, looks[i]);
    return EncodeTga(kWidth, kHeight, bgra.data());
}

std::vector<uint8_t> FlareTexture()
{
    constexpr int kSize = 512;
    std::vector<uint8_t> bgra(size_t(kSize) * kSize * 4, 0);
    // Four cells of 256: a soft disc, a ring, a small hard disc and a faint halo.
    for (int cell = 0; cell < 4; ++cell) {
        const int left = (cell % 2) * 256, top = (cell / 2) * 256;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const double r = std::hypot(x + 0.5 - 128, y + 0.5 - 128) / 128;
                double a = 0;
                if (cell == 0)
                    a = std::max(0.0, 1 - r);
                else if (cell == 1)
                    a = std::max(0.0, 1 - std::abs(r - 0.8) * 8);
                else if (cell == 2)
                    a = r < 0.5 ? 1 : 0;
                else
                    a = std::max(0.0, 0.4 * (1 - r));
                uint8_t* p = &bgra[(size_t(top + y) * kSize + left + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(std::lround(a * 255));
            }
    }
    return EncodeTga(kSize, kSize, bgra.data());
}
