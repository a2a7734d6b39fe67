#pragma once
// Small image files made by the tests: TGA in its variants, DDS with chosen blocks, and PNG, JPEG, BMP through
// stb_image_write. Pixels are given as B, G, R, A bytes, top row first.

#include <stb_image_write.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

/// A TGA of 24 or 32 bits, raw or run-length coded, stored top row first or (the usual) bottom row first.
inline Bytes Tga(uint32_t w, uint32_t h, const Bytes& bgra, int bits, bool rle, bool topFirst)
{
    Bytes out(18, 0);
    out[2] = rle ? 10 : 2;
    out[12] = uint8_t(w), out[13] = uint8_t(w >> 8), out[14] = uint8_t(h), out[15] = uint8_t(h >> 8);
    out[16] = uint8_t(bits);
    out[17] = uint8_t((bits == 32 ? 8 : 0) | (topFirst ? 0x20 : 0));
    const int bpp = bits / 8;
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t y = topFirst ? row : h - 1 - row;
        const uint8_t* src = &bgra[size_t(y) * w * 4];
        if (!rle) {
            for (uint32_t x = 0; x < w; ++x)
                out.insert(out.end(), src + x * 4, src + x * 4 + bpp);
            continue;
        }
        // One run packet for each stretch of equal pixels, one raw packet for each pixel otherwise.
        uint32_t x = 0;
        while (x < w) {
            uint32_t run = 1;
            while (x + run < w && run < 128 && std::memcmp(src + x * 4, src + (x + run) * 4, bpp) == 0)
                ++run;
            if (run > 1) {
                out.push_back(uint8_t(0x80 | (run - 1)));
                out.insert(out.end(), src + x * 4, src + x * 4 + bpp);
            } else {
                out.push_back(0);
                out.insert(out.end(), src + x * 4, src + x * 4 + bpp);
            }
            x += run;
        }
    }
    return out;
}

/// The 128 bytes before a DDS file's data.
struct DdsHeader {
    uint32_t headerSize = 124;
    uint32_t width = 4, height = 4, mips = 1;
    std::string fourcc;          ///< "DXT1", "DXT3", "DXT5", or empty for 32-bit pixels
    bool alpha = true;           ///< for 32-bit pixels
    uint32_t caps2 = 0;          ///< 0x200 | face bits for a cube map
};

inline Bytes Dds(const DdsHeader& h, const Bytes& data)
{
    Bytes out = {'D', 'D', 'S', ' '};
    Put32(out, h.headerSize);
    Put32(out, 0x1007 | (h.mips > 1 ? 0x20000 : 0));
    Put32(out, h.height);
    Put32(out, h.width);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, h.mips);
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);
    if (!h.fourcc.empty()) {
        Put32(out, 0x4);
        out.insert(out.end(), h.fourcc.begin(), h.fourcc.end());
        for (int i = 0; i < 5; ++i)
            Put32(out, 0);
    } else {
        Put32(out, 0x40 | (h.alpha ? 0x1 : 0));
        Put32(out, 0);
        Put32(out, 32);
        Put32(out, 0x00FF0000);
        Put32(out, 0x0000FF00);
        Put32(out, 0x000000FF);
        Put32(out, h.alpha ? 0xFF000000 : 0);
    }
    Put32(out, 0x1000);
    Put32(out, h.caps2);
    for (int i = 0; i < 3; ++i)
        Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline void Sink(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

inline Bytes Rgba(uint32_t w, uint32_t h, const Bytes& bgra, int channels)
{
    Bytes rgba;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t px[4] = {bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4 + 0], bgra[i * 4 + 3]};
        rgba.insert(rgba.end(), px, px + channels);
    }
    return rgba;
}

inline Bytes Png(uint32_t w, uint32_t h, const Bytes& bgra)
{
    Bytes out, rgba = Rgba(w, h, bgra, 4);
    stbi_write_png_to_func(Sink, &out, int(w), int(h), 4, rgba.data(), int(w) * 4);
    return out;
}

inline Bytes Jpeg(uint32_t w, uint32_t h, const Bytes& bgra)
{
    Bytes out, rgb = Rgba(w, h, bgra, 3);
    stbi_write_jpg_to_func(Sink, &out, int(w), int(h), 3, rgb.data(), 100);
    return out;
}

inline Bytes Bmp(uint32_t w, uint32_t h, const Bytes& bgra)
{
    Bytes out, rgb = Rgba(w, h, bgra, 3);
    stbi_write_bmp_to_func(Sink, &out, int(w), int(h), 3, rgb.data());
    return out;
}

/// w x h pixels of one colour (B, G, R, A bytes from a 0xAARRGGBB value).
inline Bytes Solid(uint32_t w, uint32_t h, uint32_t argb)
{
    Bytes p(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i)
        std::memcpy(&p[i * 4], &argb, 4);
    return p;
}

inline std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

} // namespace fixtures
