#include "Render/ImageLoader.h"
#include "Render/PictureWork.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>
#include <stb_image.h>

namespace {

using namespace fixtures;

uint32_t Pixel(const DecodedImage& image, int face, uint32_t level, uint32_t x, uint32_t y)
{
    uint32_t v;
    std::memcpy(&v, &image.pixels[size_t(face) * image.levels + level][(size_t(y) * image.LevelWidth(level) + x) * 4], 4);
    return v;
}

DecodedImage Decode(const Bytes& file, bool expectOk = true, uint32_t maxSize = 4096)
{
    DecodedImage image;
    std::string error;
    EXPECT_EQ(expectOk, DecodeImage(file.data(), file.size(), maxSize, image, &error)) << error;
    return image;
}

// A 3x2 picture with six different pixels and alpha values.
const uint32_t kPicture[6] = {0xFFFF0000, 0x8000FF00, 0x400000FF, 0xFF102030, 0xC0405060, 0x00708090};

Bytes Picture()
{
    Bytes p(6 * 4);
    std::memcpy(p.data(), kPicture, sizeof kPicture);
    return p;
}

TEST(ImageLoader, TgaVariantsComeOutTopRowFirst)
{
    struct Case {
        const char* what;
        int bits;
        bool rle, topFirst;
    };
    for (Case c : {Case{"24-bit, bottom row first", 24, false, false}, {"24-bit, top row first", 24, false, true},
                   {"32-bit, bottom row first", 32, false, false}, {"32-bit, top row first", 32, false, true},
                   {"24-bit RLE", 24, true, false}, {"32-bit RLE, top row first", 32, true, true}}) {
        const DecodedImage image = Decode(Tga(3, 2, Picture(), c.bits, c.rle, c.topFirst));
        ASSERT_EQ(3u, image.width) << c.what;
        ASSERT_EQ(2u, image.height) << c.what;
        EXPECT_EQ(c.bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, image.format) << c.what;
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t expected = c.bits == 32 ? kPicture[i] : (kPicture[i] | 0xFF000000u);
            EXPECT_EQ(expected, Pixel(image, 0, 0, i % 3, i / 3)) << c.what << ", pixel " << i;
        }
    }
    // A raw 32-bit file with an identification field and the right-to-left bit, which the decoders ignore.
    Bytes file = Tga(3, 2, Picture(), 32, false, false);
    file[0] = 5;
    file[17] |= 0x10;
    file.insert(file.begin() + 18, {'n', 'o', 't', 'e', '!'});
    const DecodedImage image = Decode(file);
    ASSERT_EQ(1u, image.levels);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(kPicture[i], Pixel(image, 0, 0, i % 3, i / 3)) << "pixel " << i;
}

TEST(ImageLoader, PngJpegAndBmpDecodeThroughStb)
{
    const Bytes quads = [] {
        Bytes p(16 * 16 * 4);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const uint32_t c = y < 8 ? (x < 8 ? 0xFFFF0000 : 0xFF00FF00) : (x < 8 ? 0xFF0000FF : 0xFFFFFFFF);
                std::memcpy(&p[(y * 16 + x) * 4], &c, 4);
            }
        return p;
    }();
    struct Case {
        const char* what;
        Bytes file;
        D3DFORMAT format;
        int tolerance;
    };
    const Case cases[] = {{"png", Png(16, 16, quads), D3DFMT_A8R8G8B8, 0},
                          {"jpeg", Jpeg(16, 16, quads), D3DFMT_X8R8G8B8, 12},
                          {"bmp", Bmp(16, 16, quads), D3DFMT_X8R8G8B8, 0}};
    for (const Case& c : cases) {
        const DecodedImage image = Decode(c.file);
        ASSERT_EQ(16u, image.width) << c.what;
        EXPECT_EQ(c.format, image.format) << c.what;
        auto near = [&](uint32_t a, uint32_t b) {
            for (int s = 0; s < 32; s += 8)
                if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > c.tolerance)
                    return false;
            return true;
        };
        EXPECT_TRUE(near(0xFFFF0000, Pixel(image, 0, 0, 3, 3))) << c.what << ": red at the top left";
        EXPECT_TRUE(near(0xFF00FF00, Pixel(image, 0, 0, 12, 3))) << c.what;
        EXPECT_TRUE(near(0xFF0000FF, Pixel(image, 0, 0, 3, 12))) << c.what << ": blue at the bottom left";
        EXPECT_EQ(0xFFu, Pixel(image, 0, 0, 12, 12) >> 24) << c.what;
    }
}

/// A 64x48 picture with detail in every block, so the JPEG has real entropy-coded data.
Bytes Detailed()
{
    Bytes p(64 * 48 * 4);
    for (uint32_t i = 0; i < 64 * 48; ++i) {
        const uint32_t x = i % 64, y = i / 64;
        const uint32_t c = 0xFF000000u | ((x * 4) << 16) | ((y * 5) << 8) | ((x * y * 7) & 0xFF);
        std::memcpy(&p[i * 4], &c, 4);
    }
    return p;
}

/// The first `keep` bytes in a buffer of exactly that size, so that AddressSanitizer sees any read past it.
Bytes Cut(const Bytes& b, size_t keep) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(keep)); }

/// Offset of the first JPEG marker with this code after the start-of-image marker.
size_t JpegMarker(const Bytes& jpeg, uint8_t code)
{
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code)
            return i;
    ADD_FAILURE() << "no marker " << int(code);
    return 0;
}

/// Offset of the first PNG chunk with this name.
size_t PngChunk(const Bytes& png, const char* name)
{
    for (size_t at = 8; at + 8 <= png.size();) {
        if (std::memcmp(&png[at + 4], name, 4) == 0)
            return at;
        at += 12 + (size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3]);
    }
    ADD_FAILURE() << "no chunk " << name;
    return 0;
}

TEST(ImageLoader, BytesAfterTheEndOfPngAndJpegAreIgnored)
{
    Bytes noise(256);
    uint32_t state = 12345;
    for (uint8_t& b : noise) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    noise[10] = 0xFF, noise[11] = 0xD9; // an end marker and a chunk name in the trailer change nothing
    std::memcpy(&noise[40], "IEND", 4);
    const Bytes zeros(256, 0);
    for (const Bytes& image : {Png(64, 48, Detailed()), Jpeg(64, 48, Detailed())}) {
        const DecodedImage plain = Decode(image);
        for (const Bytes* trailer : {&zeros, static_cast<const Bytes*>(&noise)}) {
            Bytes file = image;
            file.insert(file.end(), trailer->begin(), trailer->end());
            const DecodedImage trailed = Decode(file);
            EXPECT_EQ(64u, trailed.width);
            EXPECT_TRUE(plain.pixels == trailed.pixels) << (image[0] == 0xFF ? "jpeg" : "png") << " with "
                                                        << (trailer == &zeros ? "zeros" : "random bytes");
        }
    }
}

TEST(ImageLoader, PngAndJpegCutOrDamagedAreRefusedBeforeDecoding)
{
    const Bytes png = Png(64, 48, Detailed()), jpeg = Jpeg(64, 48, Detailed());
    const size_t iend = PngChunk(png, "IEND"), idat = PngChunk(png, "IDAT");
    const size_t eoi = JpegMarker(jpeg, 0xD9), dqt = JpegMarker(jpeg, 0xDB), sos = JpegMarker(jpeg, 0xDA);
    ASSERT_EQ(iend + 12, png.size());
    ASSERT_EQ(eoi + 2, jpeg.size());
    auto withLength = [](Bytes b, size_t at, uint32_t length, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + size_t(i)] = uint8_t(length >> (8 * (bytes - 1 - i)));
        return b;
    };
    // A thumbnail inside an application segment holds an end marker of its own; only the walk sees past it.
    Bytes thumbnail = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 0xFF, 0xD9, 0x00, 0x00};
    thumbnail.insert(thumbnail.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_EQ(64u, Decode(thumbnail).width) << "the same JPEG with an application segment";
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"png cut 1 byte before IEND", Cut(png, iend - 1), "PNG truncated"},
        {"png without IEND", Cut(png, iend), "PNG truncated (no IEND)"},
        {"png cut inside a chunk header", Cut(png, idat + 6), "PNG truncated (in a chunk header)"},
        {"png cut inside the image data", Cut(png, idat + 20), "PNG truncated (a chunk runs past the file)"},
        {"png chunk length 0x7FFFFFFF", withLength(png, idat, 0x7FFFFFFF, 4), "a chunk runs past the file"},
        {"png chunk length 0x80000000", withLength(png, idat, 0x80000000, 4), "PNG chunk length out of range"},
        {"png signature damaged", withLength(png, 4, 0, 1), "PNG signature damaged"},
        // Sides within the device's largest, 268 million pixels once decoded.
        {"png naming a 16384 x 16384 picture", withLength(withLength(png, 16, 16384, 4), 20, 16384, 4),
         "image size 16384x16384 out of range"},
        {"jpeg cut 1 byte before its end marker", Cut(jpeg, eoi - 1), "JPEG truncated (in the entropy-coded data)"},
        {"jpeg without its end marker", Cut(jpeg, eoi), "JPEG truncated (in the entropy-coded data)"},
        {"jpeg cut inside a segment header", Cut(jpeg, dqt + 3), "JPEG truncated (in a segment header)"},
        {"jpeg cut inside the entropy-coded data", Cut(jpeg, sos + 200), "JPEG truncated (in the entropy-coded data)"},
        {"jpeg segment longer than the file", withLength(jpeg, dqt + 2, 0xFFFF, 2), "a segment runs past the file"},
        {"jpeg segment length 1", withLength(jpeg, dqt + 2, 1, 2), "JPEG damaged (segment length below 2)"},
        {"jpeg thumbnail's end marker only", Cut(thumbnail, thumbnail.size() - 2), "JPEG truncated"},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), 16384, image, &error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.what << ": " << error;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
        // A look at the size refuses what a load refuses, for the same reason.
        uint32_t width = 0, height = 0;
        error.clear();
        EXPECT_FALSE(ReadImageSize(c.file.data(), c.file.size(), c.file.size(), 16384, width, height, &error))
            << c.what;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.what << ": " << error;
    }
}

Bytes Dxt1Block(uint16_t c0, uint16_t c1, uint32_t indices)
{
    Bytes b;
    Put16(b, c0);
    Put16(b, c1);
    Put32(b, indices);
    return b;
}

// Texel i (row-major in the 4x4 block) takes colour index i % 4.
constexpr uint32_t kIndexRamp = 0xE4E4E4E4; // 0b11100100 per row: indices 0, 1, 2, 3

TEST(ImageLoader, DxtBlocksDecodeToTheirExactColours)
{
    // Red and blue ends; four-colour mode because c0 > c1.
    DecodedImage image = Decode(Dds({124, 4, 4, 1, "DXT1"}, Dxt1Block(0xF800, 0x001F, kIndexRamp)));
    EXPECT_EQ(D3DFMT_A8R8G8B8, image.format);
    EXPECT_EQ(0xFFFF0000u, Pixel(image, 0, 0, 0, 0));
    EXPECT_EQ(0xFF0000FFu, Pixel(image, 0, 0, 1, 0));
    EXPECT_EQ(0xFFAA0055u, Pixel(image, 0, 0, 2, 0)); // (2 red + blue) / 3
    EXPECT_EQ(0xFF5500AAu, Pixel(image, 0, 0, 3, 3));

    // Three-colour mode (c0 <= c1): the midpoint and transparent black.
    image = Decode(Dds({124, 4, 4, 1, "DXT1"}, Dxt1Block(0x0000, 0xFFFF, kIndexRamp)));
    EXPECT_EQ(0xFF7F7F7Fu, Pixel(image, 0, 0, 2, 1));
    EXPECT_EQ(0x00000000u, Pixel(image, 0, 0, 3, 1));

    // DXT3: explicit 4-bit alpha, texel i has alpha i * 17.
    Bytes dxt3;
    for (int i = 0; i < 8; ++i)
        dxt3.push_back(uint8_t((2 * i) | ((2 * i + 1) << 4)));
    const Bytes colour = Dxt1Block(0x07E0, 0x07E0, 0); // green everywhere
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    image = Decode(Dds({124, 4, 4, 1, "DXT3"}, dxt3));
    EXPECT_EQ(0x0000FF00u, Pixel(image, 0, 0, 0, 0));
    EXPECT_EQ(0x2200FF00u, Pixel(image, 0, 0, 2, 0));
    EXPECT_EQ(0xFF00FF00u, Pixel(image, 0, 0, 3, 3));

    // DXT5: a0 = 255, a1 = 0 interpolates eight steps; a0 <= a1 has six plus 0 and 255.
    for (auto [a0, a1, index, expected] : {std::tuple{255, 0, 2, 218}, {255, 0, 7, 36}, {0, 255, 2, 51},
                                           {0, 255, 6, 0}, {0, 255, 7, 255}, {10, 200, 1, 200}}) {
        Bytes dxt5 = {uint8_t(a0), uint8_t(a1)};
        uint64_t bits = uint64_t(index); // texel 0 only
        for (int i = 0; i < 6; ++i)
            dxt5.push_back(uint8_t(bits >> (8 * i)));
        dxt5.insert(dxt5.end(), colour.begin(), colour.end());
        image = Decode(Dds({124, 4, 4, 1, "DXT5"}, dxt5));
        EXPECT_EQ(uint32_t(expected), Pixel(image, 0, 0, 0, 0) >> 24) << a0 << " " << a1 << " index " << index;
    }
}

TEST(ImageLoader, DdsUncompressedMipsAndCubeFaces)
{
    // 32-bit 4x2 with its own second level (a level the box filter would not make).
    Bytes data = Solid(4, 2, 0x80112233);
    const Bytes level1 = Solid(2, 1, 0xFFAABBCC);
    data.insert(data.end(), level1.begin(), level1.end());
    DecodedImage image = Decode(Dds({124, 4, 2, 2, ""}, data));
    ASSERT_EQ(2u, image.levels);
    EXPECT_EQ(0x80112233u, Pixel(image, 0, 0, 3, 1));
    EXPECT_EQ(0xFFAABBCCu, Pixel(image, 0, 1, 1, 0));

    DdsHeader noAlpha{124, 2, 2, 1, ""};
    noAlpha.alpha = false;
    image = Decode(Dds(noAlpha, Solid(2, 2, 0x00123456)));
    EXPECT_EQ(D3DFMT_X8R8G8B8, image.format);
    EXPECT_EQ(0xFF123456u, Pixel(image, 0, 0, 0, 0)) << "X8 alpha reads 255";

    DdsHeader cube{124, 2, 2, 1, ""};
    cube.caps2 = 0x200 | 0xFC00;
    Bytes faces;
    for (uint32_t f = 0; f < 6; ++f) {
        const Bytes face = Solid(2, 2, 0xFF000000 | (f * 0x10));
        faces.insert(faces.end(), face.begin(), face.end());
    }
    image = Decode(Dds(cube, faces));
    ASSERT_TRUE(image.cube);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(0xFF000000u | (uint32_t(f) * 0x10), Pixel(image, f, 0, 1, 1)) << "face " << f;
}

TEST(ImageLoader, MalformedFilesAreRefusedWithAReason)
{
    const Bytes block = Dxt1Block(0xF800, 0x001F, 0);
    DdsHeader missingFace{124, 2, 2, 1, ""};
    missingFace.caps2 = 0x200 | 0x7C00;
    DdsHeader tooManyMips{124, 4, 4, 4, "DXT1"};
    Bytes truncatedTga = Tga(3, 2, Picture(), 32, false, true);
    truncatedTga.resize(truncatedTga.size() - 5);
    Bytes truncatedRle = Tga(3, 2, Picture(), 24, true, false);
    truncatedRle.resize(truncatedRle.size() - 2);
    auto cut = [](Bytes b, size_t keep) {
        b.resize(keep);
        return b;
    };
    const Bytes png = Png(16, 16, Solid(16, 16, 0xFF808080)), jpeg = Jpeg(16, 16, Solid(16, 16, 0xFF808080)),
                bmp = Bmp(16, 16, Solid(16, 16, 0xFF808080));
    Bytes hugeTga = Tga(1, 1, Solid(1, 1, 0), 32, false, true);
    hugeTga[12] = hugeTga[13] = hugeTga[14] = hugeTga[15] = 0xEE; // 61166 x 61166, no pixels behind it
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"bad magic", {'G', 'I', 'F', '9', '9', 'x', 0, 0, 0, 0}},
        {"truncated tga", truncatedTga},
        {"truncated run-length tga", truncatedRle},
        {"truncated png", cut(png, png.size() / 2)},
        {"truncated jpeg", cut(jpeg, jpeg.size() - 40)},
        {"truncated bmp", cut(bmp, bmp.size() - 10)},
        {"tga header naming a huge picture", hugeTga},
        {"dds truncated header", Bytes{'D', 'D', 'S', ' ', 124, 0, 0}},
        {"dds header size 100", Dds({100, 4, 4, 1, "DXT1"}, block)},
        {"dds width 0", Dds({124, 0, 4, 1, "DXT1"}, block)},
        {"dds above the max texture size", Dds({124, 8192, 4, 1, "DXT1"}, block)},
        {"dds mip count past log2 + 1", Dds(tooManyMips, Bytes(64, 0))},
        {"dds data short of its levels", Dds({124, 8, 8, 1, "DXT1"}, block)},
        {"dds cube with a face missing", Dds(missingFace, Bytes(5 * 16, 0))},
        {"dds pixel format not supported", Dds({124, 4, 4, 1, "ATI2"}, Bytes(16, 0))},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), 16384, image, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Small pictures of the formats the general decoder reads besides the game's, each written byte by byte.

/// A 2x2 HDR picture of shared-exponent pixels, flat (a row of fewer than 8 is never run-length coded).
Bytes Hdr()
{
    const std::string head = "#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
    Bytes b(head.begin(), head.end());
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), {128, 64, 32, 129});
    return b;
}

/// A 2x2 layered-editor picture of three raw 8-bit channels, one plane after another.
Bytes Psd()
{
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, // version 1, six reserved bytes
               0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 8, 0, 3,   // channels, height, width, depth, RGB mode
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // no mode data, resources or layers
               0, 0};                                      // raw samples
    b.insert(b.end(), 12, 0x80);
    return b;
}

/// A 1x1 GIF of a two-colour palette: clear, index 0 and end codes of 3 bits.
Bytes Gif()
{
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, // screen, global palette of 2
            0xFF, 0, 0, 0, 0, 0xFF,                               // the palette
            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                      // the image's descriptor
            2, 2, 0x44, 0x01, 0, 0x3B};                           // LZW data, the trailer
}

/// A 2x2 picture of the animation package's format: its magic, 84 bytes, "PICT", the size and one raw RGB packet.
Bytes Pic()
{
    Bytes b = {0x53, 0x80, 0xF6, 0x34};
    b.insert(b.end(), 84, 0);
    b.insert(b.end(), {'P', 'I', 'C', 'T', 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}); // width, height, ratio, fields, pad
    b.insert(b.end(), {0, 8, 0, 0xE0});                                          // unchained, 8 bits, raw, R G B
    b.insert(b.end(), 12, 0x80);
    return b;
}

/// A 4x4 portable pixmap of binary samples: colour ("P6") or grey ("P5").
Bytes Pnm(char kind)
{
    const std::string head = std::string("P") + kind + " 4 4 255\n";
    Bytes b(head.begin(), head.end());
    b.insert(b.end(), kind == '6' ? 48 : 16, 0x80);
    return b;
}

/// A 2x2 TGA of 8-bit indices into a colour map of two 24-bit entries (red, blue), top row first.
Bytes MappedTga()
{
    return {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20, // colour map of 2 entries from 0
            0, 0, 0xFF, 0xFF, 0, 0,                                    // red, blue as B, G, R
            0, 1, 1, 0};
}

TEST(ImageLoader, OnlyTheGamesFormatsReachTheGeneralDecoder)
{
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
    };
    const Case cases[] = {
        {"HDR", Hdr(), false},
        {"layered-editor PSD", Psd(), false},
        {"GIF", Gif(), false},
        {"animation package PIC", Pic(), false},
        {"PNM of colour samples", Pnm('6'), false},
        {"PNM of grey samples", Pnm('5'), false},
        {"BMP", Bmp(2, 2, Solid(2, 2, 0xFF00FF00)), true},
        {"TGA with a colour map", MappedTga(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0, channels = 0;
        unsigned char* decoded = stbi_load_from_memory(c.file.data(), int(c.file.size()), &w, &h, &channels, 4);
        EXPECT_NE(nullptr, decoded) << "the general decoder reads the file: " << stbi_failure_reason();
        stbi_image_free(decoded);

        const uint64_t workBefore = PictureWorkLeft();
        DecodedImage image;
        std::string error;
        EXPECT_EQ(c.loads, DecodeImage(c.file.data(), c.file.size(), 4096, image, &error)) << error;
        uint32_t width = 0, height = 0;
        std::string sizeError;
        EXPECT_EQ(c.loads, ReadImageSize(c.file.data(), c.file.size(), c.file.size(), 4096, width, height, &sizeError))
            << sizeError;
        if (c.loads) {
            EXPECT_EQ(2u, image.width);
            EXPECT_EQ(2u, width);
            EXPECT_EQ(2u, height);
            continue;
        }
        const std::string refused = "not a picture format the game reads (TGA, PNG, JPEG, BMP or DDS)";
        EXPECT_EQ(refused, error);
        EXPECT_EQ(refused, sizeError);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(workBefore, PictureWorkLeft()) << "refused before any work";
    }
    // The colour map's entries come out as the indices name them.
    const DecodedImage mapped = Decode(MappedTga());
    ASSERT_EQ(2u, mapped.height);
    EXPECT_EQ(D3DFMT_X8R8G8B8, mapped.format);
    EXPECT_EQ(0xFFFF0000u, Pixel(mapped, 0, 0, 0, 0));
    EXPECT_EQ(0xFF0000FFu, Pixel(mapped, 0, 0, 1, 0));
    EXPECT_EQ(0xFF0000FFu, Pixel(mapped, 0, 0, 0, 1));
}

TEST(ImageLoader, MissingLevelsAreBoxAveraged)
{
    DecodedImage image;
    image.width = 3;
    image.height = 2;
    image.levels = 1;
    image.pixels = {Bytes(3 * 2 * 4)};
    const uint8_t values[6] = {0, 100, 200, 50, 150, 250};
    for (int i = 0; i < 6; ++i)
        std::memset(&image.pixels[0][size_t(i) * 4], values[i], 4);
    BuildMipLevels(image, 0); // asks for nothing more than the full chain
    ASSERT_EQ(1u, image.levels);
    BuildMipLevels(image, 9);
    ASSERT_EQ(2u, image.levels) << "3x2 has two levels";
    EXPECT_EQ(1u, image.LevelWidth(1));
    EXPECT_EQ(75u, image.pixels[1][0]) << "(0 + 100 + 50 + 150) / 4; the third column falls off the 1x1 level";
    EXPECT_EQ(5u, FullMipChain(16, 4));
}

} // namespace
