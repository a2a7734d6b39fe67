/*
 * Builds TGA files in memory: EncodeTga writes the 18-byte header and then copies the caller's
 * pixels unchanged, and MakeErrorTexture fills a checkerboard and encodes it.
 */
#include "Render/TgaWriter.h"

#include <algorithm>

std::vector<uint8_t> EncodeTga(uint32_t width, uint32_t height, const uint8_t* bgra)
{
    const size_t pixelBytes = size_t(width) * height * 4;
    std::vector<uint8_t> out(18 + pixelBytes, 0);
    out[2] = 2; // uncompressed true colour
    // Width and height go into the header low byte first.
    out[12] = static_cast<uint8_t>(width & 0xFF);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height & 0xFF);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = 32;
    out[17] = 0x28; // 8 alpha bits, rows stored top first
    if (pixelBytes)
        std::copy(bgra, bgra + pixelBytes, out.begin() + 18);
    return out;
}

std::vector<uint8_t> MakeErrorTexture()
{
    constexpr uint32_t kSize = 64, kCell = 8;
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            // The parity of the cell indices picks the colour. Pixel (3,5) is in cell (0,0), whose
            // sum is 0, so it is magenta. Pixel (9,5) is in cell (1,0), whose sum is 1, so it is
            // black.
            const bool magenta = ((x / kCell) + (y / kCell)) % 2 == 0;
            uint8_t* p = &pixels[(y * kSize + x) * 4];
            p[0] = magenta ? 255 : 0; // B
            p[1] = 0;                 // G
            p[2] = magenta ? 255 : 0; // R
            p[3] = 255;
        }
    }
    return EncodeTga(kSize, kSize, pixels.data());
}
