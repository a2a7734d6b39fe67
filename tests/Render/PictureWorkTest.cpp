// What decoding a picture may cost, counted in work units rather than timed: a picture whose form asks for more
// work than the largest honest texture (a 16-bit interlaced PNG, a four-component JPEG whose scans walk its
// components many times) is refused before its work is done, and the pictures one frame decodes share one
// allowance, so that a call naming many costly pictures decodes only what the allowance holds.

#include "Render/ImageLoader.h"
#include "Render/PictureWork.h"

#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using picture_fixtures::Bytes;
using picture_fixtures::LaterScans;
using picture_fixtures::PngForm;

constexpr uint32_t kDeviceSide = 16384;

Bytes Png(uint32_t side, PngForm form)
{
    return picture_fixtures::ZerosPng(side, side, picture_fixtures::PngPictureBytes(side, side, form), form);
}

/// Each test starts a frame of the game's own allowance and leaves it so.
class PictureWork : public ::testing::Test {
protected:
    void SetUp() override { SetFramePictureWork(kFramePictureWork); }
    void TearDown() override { SetFramePictureWork(kFramePictureWork); }
};

TEST_F(PictureWork, AFormAskingForMoreWorkThanTheLargestHonestTextureIsRefusedBeforeItsWorkAndItsKinLoad)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* reason; ///< "" for a picture that loads
    };
    const Case cases[] = {
        {"16-bit interlaced RGBA PNG of 4096 x 4096", Png(4096, {16, 6, true}),
         "PNG of 16-bit samples, interlaced, asks for"},
        {"16-bit RGBA PNG of 4096 x 4096", Png(4096, {16, 6, false}), "PNG of 16-bit samples asks for"},
        {"8-bit interlaced RGBA PNG of 4096 x 4096", Png(4096, {8, 6, true}), "PNG of 8-bit samples, interlaced"},
        {"four-component progressive JPEG of 32 scans of all its components",
         picture_fixtures::EmptyScansJpeg(4096, 4096, 32, LaterScans::AllDc, 4),
         "JPEG whose scans walk its components 128 times, more than 40"},
        {"three-component progressive JPEG of 14 scans of all its components",
         picture_fixtures::EmptyScansJpeg(4096, 4096, 14, LaterScans::AllDc, 3),
         "JPEG whose scans walk its components 42 times"},
        {"16-bit interlaced RGBA PNG of 1024 x 1024", Png(1024, {16, 6, true}), ""},
        {"16-bit RGBA PNG of 2048 x 2048", Png(2048, {16, 6, false}), ""},
        {"8-bit RGBA PNG of 4096 x 4096", Png(4096, {8, 6, false}), ""},
        {"four-component progressive JPEG of 5 scans of all its components (20 walks)",
         picture_fixtures::EmptyScansJpeg(1024, 1024, 5, LaterScans::AllDc, 4), ""},
        {"grey progressive JPEG of 32 scans", picture_fixtures::EmptyScansJpeg(1024, 1024, 32, LaterScans::Ac, 1),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeginPictureWorkFrame();
        DecodedImage image;
        std::string error;
        const bool loads = !*c.reason;
        EXPECT_EQ(loads, DecodeImage(c.file.data(), c.file.size(), kDeviceSide, image, &error)) << error;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        if (!loads) {
            EXPECT_EQ(kFramePictureWork, PictureWorkLeft()) << "refused before any work";
            EXPECT_TRUE(image.pixels.empty());
        }
        uint32_t width = 0, height = 0;
        error.clear();
        EXPECT_EQ(loads, ReadImageSize(c.file.data(), std::min(c.file.size(), kImageHeadBytes), c.file.size(),
                                       kDeviceSide, width, height, &error))
            << "the look at the size agrees: " << error;
    }
}

TEST_F(PictureWork, APngWhoseDataInflatesFarPastItsPictureIsRefusedOnItsAllowanceOfCountingItsData)
{
    // 6 MB of deflate inflating to 1 GB: counted, not inflated, and stopped at the picture's bytes.
    const Bytes file = picture_fixtures::ZerosPng(4096, 4096, 1ull << 30);
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(file.data(), file.size(), kDeviceSide, image, &error));
    EXPECT_NE(std::string::npos, error.find("inflating past its 16781312 bytes")) << error;
    // What was taken is the picture's own work and one walk of the file's data, not a gigabyte's.
    EXPECT_LE(kFramePictureWork - PictureWorkLeft(), 2 * 4096ull * 4096 + 4097ull * 4096 + file.size());
}

TEST_F(PictureWork, TheDecodesOfOneFrameShareOneAllowanceAndANewFrameHasItAgain)
{
    // Twelve distinct 4096 x 4096 pictures, each within every bound of its own, named in one frame.
    std::vector<Bytes> pictures;
    for (int i = 0; i < 6; ++i)
        pictures.push_back(Png(4096, {8, 0, false}));
    for (int i = 0; i < 6; ++i)
        pictures.push_back(picture_fixtures::EmptyScansJpeg(4096, 4096, 10, LaterScans::Ac, 3));
    BeginPictureWorkFrame();
    int loaded = 0, refused = 0;
    for (const Bytes& file : pictures) {
        DecodedImage image;
        std::string error;
        if (DecodeImage(file.data(), file.size(), kDeviceSide, image, &error)) {
            ++loaded;
        } else {
            ++refused;
            EXPECT_NE(std::string::npos, error.find("not decoded in this frame")) << error;
            EXPECT_TRUE(image.pixels.empty());
        }
    }
    EXPECT_GE(loaded, 1);
    EXPECT_LE(loaded, 2) << "the allowance holds two of the costliest honest pictures at most";
    EXPECT_EQ(12, loaded + refused);

    // The next frame decodes what the last refused.
    BeginPictureWorkFrame();
    DecodedImage image;
    std::string error;
    EXPECT_TRUE(DecodeImage(pictures.back().data(), pictures.back().size(), kDeviceSide, image, &error)) << error;

    // A test's own allowance: a picture past what is left takes nothing, one within it still loads.
    const Bytes small = Png(64, {8, 0, false});
    SetFramePictureWork(3 * 64 * 65 + 2 * 64 * 64);
    EXPECT_TRUE(DecodeImage(small.data(), small.size(), kDeviceSide, image, &error)) << error;
    const uint64_t left = PictureWorkLeft();
    EXPECT_FALSE(DecodeImage(small.data(), small.size(), kDeviceSide, image, &error));
    EXPECT_NE(std::string::npos, error.find("not decoded in this frame")) << error;
    EXPECT_EQ(left, PictureWorkLeft());
    const Bytes tiny = Png(8, {8, 0, false});
    EXPECT_TRUE(DecodeImage(tiny.data(), tiny.size(), kDeviceSide, image, &error)) << error;
}

TEST_F(PictureWork, ALookAtAFilesHeadCountsTheWorkItsDecodeTakesAndNeverMore)
{
    // A loader judges a picture's work by its file's head before reading the rest: of the whole file the count is
    // what the decode takes, and of a head what lies past it (a PNG's data, a JPEG's scans) is left out.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"plain TGA", picture_fixtures::PlainTga(256, 256)},
        {"PNG", Png(512, {8, 6, false})},
        {"interlaced PNG", Png(256, {8, 2, true})},
        {"progressive JPEG", picture_fixtures::EmptyScansJpeg(1024, 1024, 10, LaterScans::Ac, 3)},
        {"DDS with its levels", picture_fixtures::Dds(256, 256, 9, false)},
        {"DXT1 DDS", picture_fixtures::Dds(256, 256, 1, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BeginPictureWorkFrame();
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), kDeviceSide, image, &error)) << error;
        const uint64_t taken = kFramePictureWork - PictureWorkLeft();
        uint64_t whole = 0;
        EXPECT_TRUE(ReadImageWork(c.file.data(), c.file.size(), c.file.size(), kDeviceSide, whole, &error)) << error;
        EXPECT_EQ(taken, whole);
        for (const size_t headBytes : {size_t(200), c.file.size() / 2}) {
            uint64_t head = 0;
            EXPECT_TRUE(ReadImageWork(c.file.data(), headBytes, c.file.size(), kDeviceSide, head, &error)) << error;
            EXPECT_LE(head, taken) << headBytes;
            EXPECT_GT(head, 0u) << headBytes;
        }
    }
}

TEST_F(PictureWork, AJpegIsChargedEveryByteItsDecoderWalks)
{
    // A tiny picture whose scan runs on for megabytes before its end: the decoder walks them all.
    Bytes file = picture_fixtures::EmptyScansJpeg(16, 16, 1, LaterScans::Ac, 1);
    ASSERT_GE(file.size(), 2u);
    file.insert(file.end() - 2, size_t(4) << 20, 0);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), kDeviceSide, image, &error)) << error;
    EXPECT_GE(kFramePictureWork - PictureWorkLeft(), file.size());
}

} // namespace
