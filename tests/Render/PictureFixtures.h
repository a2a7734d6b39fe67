#pragma once
// Pictures at the decoder's size cap and pictures that ask a decoder for more work or memory than their size needs,
// written byte by byte so that the sizes and structures are exact: a JPEG of scans that hold no data, a PNG whose
// data inflates past its picture, plain TGA and DDS files of a chosen size. Pixels are all of one grey.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace picture_fixtures {

using Bytes = std::vector<uint8_t>;

inline void PutBe16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void PutLe16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutLe32(Bytes& b, uint32_t v)
{
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}

/// How the scans of an EmptyScansJpeg after its first are made.
enum class LaterScans {
    Ac,         ///< progressive: an AC scan of the first component over the whole band
    AllDc,      ///< progressive: a DC scan of all components, the costliest a progressive scan can be
    Sequential, ///< baseline: every scan all components, each decoded anew
};

/// A JPEG of `w` x `h` pixels and `components` (1 to 4) components whose scans hold no entropy-coded data: the
/// decoder reads zeros for them, which decode as a grey picture. A progressive one has a first DC scan of all
/// components, then `scans - 1` scans as `later` says, each of which a decoder walks over every block of the
/// components it names; a baseline one has `scans` scans of all components.
inline Bytes EmptyScansJpeg(uint32_t w, uint32_t h, int scans, LaterScans later = LaterScans::Ac, int components = 1)
{
    Bytes b = {0xFF, 0xD8};
    // One quantisation table of ones.
    b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    b.insert(b.end(), 64, 1);
    // The frame: every component sampled 1 x 1, quantised by table 0.
    const bool progressive = later != LaterScans::Sequential;
    b.insert(b.end(), {0xFF, uint8_t(progressive ? 0xC2 : 0xC0)});
    PutBe16(b, 8 + 3 * uint32_t(components));
    b.push_back(8);
    PutBe16(b, h);
    PutBe16(b, w);
    b.push_back(uint8_t(components));
    for (int c = 1; c <= components; ++c)
        b.insert(b.end(), {uint8_t(c), 0x11, 0x00});
    // DC and AC table 0, each one code of one bit: a DC difference of 0, and the end of a block.
    for (const uint8_t tableClass : {uint8_t(0x00), uint8_t(0x10)}) {
        b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 1});
        b.insert(b.end(), 15, 0);
        b.push_back(0);
    }
    auto scan = [&](int count, uint8_t start, uint8_t end) {
        b.insert(b.end(), {0xFF, 0xDA});
        PutBe16(b, 6 + 2 * uint32_t(count));
        b.push_back(uint8_t(count));
        for (int c = 1; c <= count; ++c)
            b.insert(b.end(), {uint8_t(c), 0x00});
        b.insert(b.end(), {start, end, 0x00});
    };
    for (int i = 0; i < scans; ++i) {
        if (!progressive)
            scan(components, 0, 63);
        else if (i == 0 || later == LaterScans::AllDc)
            scan(components, 0, 0);
        else
            scan(1, 1, 63);
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

/// The scans an EmptyScansJpeg of one component fills `bytes` with: its first scan, then one for each 10 bytes.
inline int EmptyScansFitting(uint32_t w, uint32_t h, size_t bytes)
{
    const size_t one = EmptyScansJpeg(w, h, 1).size();
    return bytes <= one ? 1 : 1 + int((bytes - one) / 10);
}

inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PngChunk(Bytes& png, const char* name, const Bytes& data)
{
    PutBe16(png, uint32_t(data.size()) >> 16);
    PutBe16(png, uint32_t(data.size()) & 0xFFFF);
    const size_t start = png.size();
    png.insert(png.end(), name, name + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uint32_t crc = Crc32(&png[start], png.size() - start);
    PutBe16(png, crc >> 16);
    PutBe16(png, crc & 0xFFFF);
}

/// How a PNG's pixels are stored: bits a sample, colour type (0 grey, 2 RGB, 4 grey and alpha, 6 RGBA), and whether
/// the rows come in the seven interlaced passes.
struct PngForm {
    uint8_t depth = 8;
    uint8_t colourType = 0;
    bool interlaced = false;
};

/// The bytes a PNG of `w` x `h` pixels of `form` inflates to when its data holds its picture exactly: a filter byte
/// and the packed samples of each row, of each pass of an interlaced one.
inline uint64_t PngPictureBytes(uint32_t w, uint32_t h, PngForm form)
{
    const uint64_t channels = form.colourType == 2 ? 3 : form.colourType == 4 ? 2 : form.colourType == 6 ? 4 : 1;
    const uint64_t bits = channels * form.depth;
    auto bytes = [&](uint64_t pw, uint64_t ph) { return pw && ph ? ph * (1 + (pw * bits + 7) / 8) : 0; };
    if (!form.interlaced)
        return bytes(w, h);
    const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int p = 0; p < 7; ++p)
        total += bytes((w + dx[p] - 1 - x0[p]) / dx[p], (h + dy[p] - 1 - y0[p]) / dy[p]);
    return total;
}

/// A PNG of `w` x `h` pixels of `form` whose image data inflates to `rawBytes` zero bytes (PngPictureBytes when it
/// holds the picture exactly: every row unfiltered and black; more is data past the picture). The data is one
/// fixed-code deflate block: a literal zero, then runs of 258 copies of it, about 2 bits each.
inline Bytes ZerosPng(uint32_t w, uint32_t h, uint64_t rawBytes, PngForm form)
{
    Bytes deflate;
    uint64_t bits = 0;
    int used = 0;
    auto put = [&](uint32_t value, int count) { // least significant bit first
        bits |= uint64_t(value) << used;
        used += count;
        while (used >= 8) {
            deflate.push_back(uint8_t(bits));
            bits >>= 8;
            used -= 8;
        }
    };
    auto putCode = [&](uint32_t code, int count) { // Huffman codes go most significant bit first
        uint32_t reversed = 0;
        for (int i = 0; i < count; ++i)
            reversed |= ((code >> i) & 1u) << (count - 1 - i);
        put(reversed, count);
    };
    put(1, 1); // the last block
    put(1, 2); // fixed codes
    putCode(0x30, 8); // literal 0
    uint64_t left = rawBytes - 1;
    while (left > 0) {
        // A copy of up to 258 bytes at distance 1; length 258 is code 285 with no extra bits, shorter lengths use
        // codes 257-264 (3-10 bytes), and one literal covers a remainder below 3.
        if (left >= 258) {
            putCode(0xC0 + (285 - 280), 8);
            putCode(0, 5); // distance code 0: distance 1
            left -= 258;
        } else if (left >= 3) {
            const uint32_t length = uint32_t(std::min<uint64_t>(left, 10));
            putCode(length - 3 + 1, 7); // codes 257-279 are 7-bit codes 1..23
            putCode(0, 5);
            left -= length;
        } else {
            putCode(0x30, 8);
            left -= 1;
        }
    }
    putCode(0, 7); // the end of the block
    if (used > 0)
        put(0, 8 - used);

    Bytes zlib = {0x78, 0x01};
    zlib.insert(zlib.end(), deflate.begin(), deflate.end());
    const uint32_t adler = uint32_t(rawBytes % 65521) << 16 | 1; // the check sum of that many zeros
    PutBe16(zlib, adler >> 16);
    PutBe16(zlib, adler & 0xFFFF);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBe16(header, w >> 16);
    PutBe16(header, w & 0xFFFF);
    PutBe16(header, h >> 16);
    PutBe16(header, h & 0xFFFF);
    header.insert(header.end(), {form.depth, form.colourType, 0, 0, uint8_t(form.interlaced ? 1 : 0)});
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", zlib);
    PngChunk(png, "IEND", {});
    return png;
}

/// A grey 8-bit PNG of `w` x `h` pixels whose image data inflates to `rawBytes` zero bytes (`w` x `h` + `h` when it
/// holds the picture exactly: a filter byte and `w` grey bytes a row).
inline Bytes ZerosPng(uint32_t w, uint32_t h, uint64_t rawBytes) { return ZerosPng(w, h, rawBytes, PngForm{}); }

/// An uncompressed 32-bit TGA of `w` x `h` grey pixels, top row first.
inline Bytes PlainTga(uint32_t w, uint32_t h)
{
    Bytes b(18, 0);
    b[2] = 2;
    b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
    b[16] = 32;
    b[17] = 0x28;
    b.resize(18 + size_t(w) * h * 4, 0x80);
    return b;
}

/// The 128 bytes that start a DDS file of `w` x `h` pixels with `levels` levels: DXT1 blocks (`fourcc` "DXT1") or
/// 32-bit pixels (`fourcc` empty).
inline Bytes DdsHead(uint32_t w, uint32_t h, uint32_t levels, const std::string& fourcc)
{
    Bytes b = {'D', 'D', 'S', ' '};
    PutLe32(b, 124);
    PutLe32(b, 0x1007 | (levels > 1 ? 0x20000 : 0));
    PutLe32(b, h);
    PutLe32(b, w);
    PutLe32(b, 0);
    PutLe32(b, 0);
    PutLe32(b, levels);
    for (int i = 0; i < 11; ++i)
        PutLe32(b, 0);
    PutLe32(b, 32);
    if (!fourcc.empty()) {
        PutLe32(b, 0x4);
        b.insert(b.end(), fourcc.begin(), fourcc.end());
        for (int i = 0; i < 5; ++i)
            PutLe32(b, 0);
    } else {
        PutLe32(b, 0x41);
        PutLe32(b, 0);
        PutLe32(b, 32);
        for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
            PutLe32(b, mask);
    }
    PutLe32(b, 0x1000);
    for (int i = 0; i < 4; ++i)
        PutLe32(b, 0);
    return b;
}

/// The bytes of a DDS's data: `levels` levels from `w` x `h` down, of DXT1 blocks or 32-bit pixels.
inline uint64_t DdsDataBytes(uint32_t w, uint32_t h, uint32_t levels, bool dxt1)
{
    uint64_t total = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint64_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
        total += dxt1 ? ((lw + 3) / 4) * ((lh + 3) / 4) * 8 : lw * lh * 4;
    }
    return total;
}

/// A whole DDS of grey pixels (DXT1 blocks of one colour, or 32-bit pixels).
inline Bytes Dds(uint32_t w, uint32_t h, uint32_t levels, bool dxt1)
{
    Bytes b = DdsHead(w, h, levels, dxt1 ? "DXT1" : "");
    const uint64_t data = DdsDataBytes(w, h, levels, dxt1);
    b.reserve(b.size() + data);
    if (dxt1) {
        for (uint64_t i = 0; i < data; i += 8)
            b.insert(b.end(), {0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0}); // grey 0x8410 twice, index 0 everywhere
    } else {
        b.resize(b.size() + data, 0x80);
    }
    return b;
}

} // namespace picture_fixtures
