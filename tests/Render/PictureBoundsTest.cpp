// One rule for every picture format: a picture of up to 4096 x 4096 pixels loads whatever its format, as large a file
// as it takes fitting the texture file limit; one of more pixels is refused before its pixels are decoded; and a file
// that asks the decoder for work or memory its picture does not need (a JPEG of many empty scans, a PNG whose data
// inflates past its picture) is refused before that work is done. A look at the size agrees with the load.

#include "Render/ImageLoader.h"
#include "Render/PictureWork.h"

#include "Core/DataFileLimits.h"
#include "ImageFixtures.h"
#include "PictureFixtures.h"
#include "TestSupport/ThreadClock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using picture_fixtures::Bytes;
using picture_fixtures::LaterScans;

/// The device's largest side in these tests: past the largest side a picture may have, so that only the pixel cap
/// refuses.
constexpr uint32_t kDeviceSide = 16384;
/// The thread CPU time a refusal may take: the refused files cost seconds to decode, their refusal a few milliseconds.
constexpr double kRefusalSeconds = 0.5;

/// A look at the size as GetTextureSize makes it: the file's first kImageHeadBytes and its length.
bool LookAtSize(const Bytes& file, uint32_t& width, uint32_t& height, std::string& error)
{
    return ReadImageSize(file.data(), std::min(file.size(), kImageHeadBytes), file.size(), kDeviceSide, width,
                         height, &error);
}

/// A 4096 x 4096 BMP of 32-bit pixels (64 MB), written by hand: the shared writer makes 24-bit ones from a
/// 64 MB picture of its own.
Bytes PlainBmp(uint32_t side)
{
    Bytes b = {'B', 'M'};
    const uint32_t pixels = side * side * 4;
    picture_fixtures::PutLe32(b, 54 + pixels);
    picture_fixtures::PutLe32(b, 0);
    picture_fixtures::PutLe32(b, 54);
    picture_fixtures::PutLe32(b, 40);
    picture_fixtures::PutLe32(b, side);
    picture_fixtures::PutLe32(b, side);
    picture_fixtures::PutLe16(b, 1);
    picture_fixtures::PutLe16(b, 32);
    for (int i = 0; i < 6; ++i)
        picture_fixtures::PutLe32(b, 0);
    b.resize(54 + size_t(pixels), 0x80);
    return b;
}

TEST(PictureBounds, A4096By4096PictureLoadsInEveryFormatAndTheLookAtItsSizeAgrees)
{
    struct Case {
        const char* what;
        Bytes (*make)();
    };
    const Case cases[] = {
        {"plain 32-bit TGA (64 MB)", [] { return picture_fixtures::PlainTga(4096, 4096); }},
        {"run-length TGA", [] { return fixtures::Tga(4096, 4096, fixtures::Solid(4096, 4096, 0xFF808080), 32, true, true); }},
        {"PNG", [] { return picture_fixtures::ZerosPng(4096, 4096, 4096ull * 4097); }},
        {"progressive JPEG of as many scans as it may hold",
         [] { return picture_fixtures::EmptyScansJpeg(4096, 4096, kMostProgressiveJpegScans, LaterScans::Ac, 3); }},
        {"sequential JPEG of a scan per component",
         [] { return picture_fixtures::EmptyScansJpeg(4096, 4096, 3, LaterScans::Sequential, 3); }},
        {"BMP", [] { return PlainBmp(4096); }},
        {"DXT1 DDS with its mip chain", [] { return picture_fixtures::Dds(4096, 4096, 13, true); }},
        {"32-bit DDS with its mip chain (85 MB)", [] { return picture_fixtures::Dds(4096, 4096, 13, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeginPictureWorkFrame(); // each a load of its own frame
        const Bytes file = c.make();
        EXPECT_LE(int64_t(file.size()), kTextureFileLimit.bytes) << "the file limit reads it";
        uint32_t width = 0, height = 0;
        std::string error;
        EXPECT_TRUE(LookAtSize(file, width, height, error)) << error;
        EXPECT_EQ(4096u, width);
        EXPECT_EQ(4096u, height);
        DecodedImage image;
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), kDeviceSide, image, &error)) << error;
        EXPECT_EQ(4096u, image.width);
        EXPECT_EQ(4096u, image.height);
        ASSERT_FALSE(image.pixels.empty());
        EXPECT_EQ(size_t(4096) * 4096 * 4, image.pixels[0].size());
    }
}

TEST(PictureBounds, APictureOfMorePixelsIsRefusedInEveryFormatBeforeItsPixelsAreDecoded)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // Headers only, or headers and their data where the file must hold it: the refusal reads no pixel.
    Bytes tga = picture_fixtures::PlainTga(1, 1);
    tga[12] = uint8_t(4097), tga[13] = uint8_t(4097 >> 8), tga[14] = 0, tga[15] = 0x10; // 4097 x 4096
    tga.resize(18 + size_t(4097) * 4096 * 4, 0x80);
    Bytes cube = picture_fixtures::DdsHead(2048, 2048, 1, "DXT1");
    cube[112] = 0x00, cube[113] = 0xFE; // caps2: a cube with all six faces
    cube.resize(cube.size() + picture_fixtures::DdsDataBytes(2048, 2048, 1, true) * 6);
    Bytes big = picture_fixtures::DdsHead(8192, 8184, 1, "DXT1");
    big.resize(big.size() + picture_fixtures::DdsDataBytes(8192, 8184, 1, true));
    const Case cases[] = {
        {"DDS naming 8192 x 8184 (67 M pixels) within the file limit", big, "DDS size 8192x8184 out of range"},
        {"DDS cube of six 2048 x 2048 faces (25 M pixels)", cube, "DDS size 2048x2048 (six faces) out of range"},
        {"plain TGA of 4097 x 4096", tga, "image size 4097x4096 out of range"},
        {"PNG of 4096 x 4097", picture_fixtures::ZerosPng(4096, 4097, 4097ull * 4097), "image size 4096x4097"},
        {"JPEG of 8192 x 8192", picture_fixtures::EmptyScansJpeg(8192, 8192, 1), "image size 8192x8192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(int64_t(c.file.size()), kTextureFileLimit.bytes);
        DecodedImage image;
        std::string error;
        const double start = ThreadCpuSeconds();
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), kDeviceSide, image, &error));
        EXPECT_LT(ThreadCpuSeconds() - start, kRefusalSeconds);
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_TRUE(image.pixels.empty());
        uint32_t width = 0, height = 0;
        error.clear();
        EXPECT_FALSE(LookAtSize(c.file, width, height, error)) << "the look refuses what the load refuses";
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

TEST(PictureBounds, AFileAskingForWorkItsPictureDoesNotNeedIsRefusedQuickly)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
        bool lookRefuses; ///< whether the look at the size sees it too
    };
    const Case cases[] = {
        // The decoder walks every block once per scan: seconds for each few kilobytes of scans.
        {"progressive JPEG of 4096 x 4096 filling 64 KB with empty scans",
         picture_fixtures::EmptyScansJpeg(4096, 4096, picture_fixtures::EmptyScansFitting(4096, 4096, 64 << 10)),
         "progressive JPEG of more than 32 scans", true},
        {"progressive JPEG one scan past the bound",
         picture_fixtures::EmptyScansJpeg(4096, 4096, kMostProgressiveJpegScans + 1, LaterScans::AllDc, 3),
         "progressive JPEG of more than 32 scans", true},
        {"sequential JPEG of 3 components in 4 scans",
         picture_fixtures::EmptyScansJpeg(4096, 4096, 4, LaterScans::Sequential, 3),
         "JPEG of more scans than its 3 components", true},
        // 6 MB of deflate inflating to a gigabyte of zeros, past the 16 MB of its picture.
        {"PNG of 4096 x 4096 whose data inflates to 1 GB", picture_fixtures::ZerosPng(4096, 4096, 1ull << 30),
         "PNG image data damaged, or inflating past its 16781312 bytes", false},
        {"PNG whose data inflates one byte past its picture", picture_fixtures::ZerosPng(64, 64, 64 * 65 + 1),
         "inflating past its 4160 bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeginPictureWorkFrame();
        DecodedImage image;
        std::string error;
        const double start = ThreadCpuSeconds();
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), kDeviceSide, image, &error));
        EXPECT_LT(ThreadCpuSeconds() - start, kRefusalSeconds);
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_TRUE(image.pixels.empty());
        uint32_t width = 0, height = 0;
        error.clear();
        EXPECT_EQ(!c.lookRefuses, LookAtSize(c.file, width, height, error)) << error;
    }

    // The scans past the look's head are not seen; those within it are.
    Bytes longer = picture_fixtures::EmptyScansJpeg(4096, 4096, 2 * int(kImageHeadBytes / 10));
    uint32_t width = 0, height = 0;
    std::string error;
    EXPECT_FALSE(LookAtSize(longer, width, height, error));
    EXPECT_NE(std::string::npos, error.find("progressive JPEG of more than 32 scans")) << error;
}

} // namespace
