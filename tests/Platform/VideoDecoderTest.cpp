/*
 * Tests the video decoder against clips written into a temporary game folder, which the fixture
 * makes the path resolver's root for the length of each test and then restores. A test writes a
 * clip with the fixture writer or as raw bytes and clears the resolver's cache. It opens the clip
 * through a backslash path whose case need not match the file, steps it with Advance at chosen
 * clock readings, and reads frames back with CopyFrame into a marker-filled buffer. Each frame's
 * colour comes from VideoFixtureColour, so a decoded pixel shows which frame index is on screen.
 * After a refused Open, both Advance and CopyFrame return false.
 */
#include "Platform/Video/VideoDecoder.h"

#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/VideoFixture/VideoFixture.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb Colour(int frame)
{
    const uint32_t c = VideoFixtureColour(frame);
    // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; for
    // example 0x102030 gives {16, 32, 48}.
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

/// A texture-sized buffer around the frame, filled with a marker byte to show what the copy left alone.
struct Texels {
    // Rows follow each other with no padding, so the pitch is width times bytesPerPixel; a
    // 128-wide X8R8G8B8 buffer has a pitch of 512.
    Texels(int width, int height, int bytesPerPixel)
        : width(width), height(height), pitch(width * bytesPerPixel), bytes(static_cast<size_t>(pitch) * height, 0xCD)
    {
    }
    Rgb X8R8G8B8At(int x, int y) const
    {
        const uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + 4 * x];
        // The pixel is stored little-endian, blue at p[0], green at p[1], red at p[2] and the
        // unused byte at p[3], so the channels are read in reverse.
        return {p[2], p[1], p[0]};
    }
    uint16_t R5G6B5At(int x, int y) const
    {
        const uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + 2 * x];
        // Low byte first, as the 16-bit pixel lies in memory on a little-endian layout.
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    int width, height, pitch;
    std::vector<uint8_t> bytes;
};

class VideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resolver is shared by the whole program through GetPathResolver, so its root is
        // saved here and put back in TearDown; otherwise later tests would resolve against this
        // test's folder.
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(Game());
    }
    void TearDown() override { GetPathResolver().SetRoot(m_oldRoot); }

    fs::path Game() const { return m_dir.Path() / "game"; }
    fs::path VideoFile(const std::string& name) const { return Game() / "Data" / "Video" / name; }
    void Write(const std::string& name, const VideoFixture& fixture = {})
    {
        ASSERT_TRUE(WriteVideoFixture(VideoFile(name), fixture));
        // Cleared after every write so that a lookup cached before the file existed cannot hide
        // it.
        GetPathResolver().ClearCache();
    }
    void WriteBytes(const std::string& name, const std::string& bytes)
    {
        m_dir.Write("game/Data/Video/" + name, bytes);
        GetPathResolver().ClearCache();
    }

    /// The colour at (x, y) of the current frame, as X8R8G8B8.
    Rgb Pixel(VideoDecoder& decoder, int x = 0, int y = 0)
    {
        // The buffer is exactly the frame's size, so its pitch is 4 times Width.
        Texels texels(decoder.Width(), decoder.Height(), 4);
        EXPECT_TRUE(decoder.CopyFrame(VideoPixels::X8R8G8B8, texels.bytes.data(), texels.pitch));
        return texels.X8R8G8B8At(x, y);
    }

    TempDir m_dir;
    fs::path m_oldRoot;
};

void ExpectColour(Rgb actual, Rgb expected, int tolerance)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

TEST_F(VideoDecoderTest, ShowsTheFrameDueAtEachClockReading)
{
    Write("clip.avi");
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open("DATA\\video\\Clip.avi", 4096, true));
    EXPECT_EQ(decoder.Width(), 64);
    EXPECT_EQ(decoder.Height(), 48);
    EXPECT_NEAR(decoder.FrameDuration(), 0.1, 1e-9);
    EXPECT_EQ(decoder.AudioSampleRate(), 0); // the file has no sound track

    // Each step gives a clock reading, whether Advance should report a new frame, and the frame
    // then shown. The frame shown is the last one whose start is at or before the clock: 0.25 /
    // 0.1 gives frame 2, 0.2999 stays on 2, and 0.3 brings frame 3. A repeated reading reports
    // nothing new.
    struct Step {
        double clock;
        bool fresh;
        int frame;
    } steps[] = {
        {0.0, true, 0},   {0.05, false, 0}, {0.25, true, 2}, {0.25, false, 2},
        {0.2999, false, 2}, {0.3, true, 3}, {0.85, true, 8},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock);
        EXPECT_EQ(decoder.Advance(step.clock, 8), step.fresh);
        EXPECT_NEAR(decoder.FrameTime(), step.frame * 0.1, 1e-9);
        ExpectColour(Pixel(decoder), Colour(step.frame), 0);
        EXPECT_FALSE(decoder.AtEnd());
    }
    // Frame 9 is the last and starts at 0.9, so 0.95 shows it and AtEnd turns true; ten frames of
    // 0.1 s make the 1.0 s Duration.
    EXPECT_TRUE(decoder.Advance(0.95, 8));
    // The bottom-right pixel (63, 47) checks that the whole frame was copied, not just its first
    // pixel.
    ExpectColour(Pixel(decoder, 63, 47), Colour(9), 0);
    EXPECT_TRUE(decoder.AtEnd());
    EXPECT_NEAR(decoder.Duration(), 1.0, 1e-9);
    EXPECT_FALSE(decoder.Advance(5.0, 8)); // nothing after the end; the last frame stays
    ExpectColour(Pixel(decoder), Colour(9), 0);

    // After Rewind, clock readings start again from 0 and frame 0 is due once more.
    ASSERT_TRUE(decoder.Rewind());
    EXPECT_FALSE(decoder.AtEnd());
    EXPECT_TRUE(decoder.Advance(0.0, 8));
    ExpectColour(Pixel(decoder), Colour(0), 0);
    EXPECT_TRUE(decoder.Advance(0.45, 8));
    ExpectColour(Pixel(decoder), Colour(4), 0);
}

TEST_F(VideoDecoderTest, DecodesAtMostTheGivenNumberOfFramesPerCall)
{
    Write("clip.avi");
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open("Data\\Video\\clip.avi", 4096, false));
    EXPECT_TRUE(decoder.Advance(100.0, 8)); // far behind: eight frames, the rest waits for the next call
    // The first call decodes frames 0 to 7, so the frame time is 0.7.
    EXPECT_NEAR(decoder.FrameTime(), 0.7, 1e-9);
    EXPECT_FALSE(decoder.AtEnd());
    // Only frames 8 and 9 remain, so this call stops at 0.9 and reaches the end.
    EXPECT_TRUE(decoder.Advance(100.0, 8));
    EXPECT_NEAR(decoder.FrameTime(), 0.9, 1e-9);
    EXPECT_TRUE(decoder.AtEnd());
}

TEST_F(VideoDecoderTest, WritesOnlyTheFrameAreaInEitherTextureFormat)
{
    Write("clip.avi");
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open("Data\\Video\\clip.avi", 4096, false));
    ASSERT_TRUE(decoder.Advance(0.3, 8));
    const Rgb c = Colour(3);

    Texels x8(128, 64, 4);
    ASSERT_TRUE(decoder.CopyFrame(VideoPixels::X8R8G8B8, x8.bytes.data(), x8.pitch));
    // The four corners and an inner point of the 64 x 48 frame all carry frame 3's colour.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}, {31, 20}}) {
        ExpectColour(x8.X8R8G8B8At(x, y), c, 0);
        // The fourth byte of each pixel is written as 255 rather than left as the marker.
        EXPECT_EQ(x8.bytes[static_cast<size_t>(y) * x8.pitch + 4 * x + 3], 255);
    }
    // Byte 256 of row 0 is pixel x = 64, the first one past the frame.
    EXPECT_EQ(x8.bytes[4 * 64], 0xCD);                             // right of the frame
    EXPECT_EQ(x8.bytes[static_cast<size_t>(48) * x8.pitch], 0xCD); // below it

    Texels r5(128, 64, 2);
    ASSERT_TRUE(decoder.CopyFrame(VideoPixels::R5G6B5, r5.bytes.data(), r5.pitch));
    const uint16_t packed = r5.R5G6B5At(10, 10);
    // The packed pixel keeps red's top 5 bits, green's top 6 and blue's top 5; for example red 200
    // gives 200 >> 3 = 25. The tolerance of 1 allows for rounding instead of truncating.
    EXPECT_NEAR(packed >> 11, c.r >> 3, 1);
    EXPECT_NEAR((packed >> 5) & 63, c.g >> 2, 1);
    EXPECT_NEAR(packed & 31, c.b >> 3, 1);
    // Byte 128 of row 0 is pixel x = 64 in two-byte pixels.
    EXPECT_EQ(r5.bytes[2 * 64], 0xCD);

    // A 64-pixel X8R8G8B8 row needs 256 bytes; a pitch of 255 is refused and nothing is copied.
    EXPECT_FALSE(decoder.CopyFrame(VideoPixels::X8R8G8B8, x8.bytes.data(), 4 * 64 - 1)); // rows too short
}

// The 64 x 32 buffer matches VideoTextureSide(50) = 64 and VideoTextureSide(30) = 32.
TEST_F(VideoDecoderTest, DecodesMjpegAtItsDisplaySizeWithinAFewSteps)
{
    VideoFixture fixture;
    fixture.codec = VideoFixture::Codec::Mjpeg;
    fixture.width = 50; // coded in 16-pixel blocks: the decoder holds padding the texture must not get
    fixture.height = 30;
    Write("clip.avi", fixture);
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open("Data\\Video\\clip.avi", 4096, false));
    EXPECT_EQ(decoder.Width(), 50);
    EXPECT_EQ(decoder.Height(), 30);
    for (int frame : {0, 2, 5}) {
        ASSERT_TRUE(decoder.Advance(frame * 0.1, 8));
        Texels texels(64, 32, 4);
        ASSERT_TRUE(decoder.CopyFrame(VideoPixels::X8R8G8B8, texels.bytes.data(), texels.pitch));
        // A tolerance of 6 allows for MJPEG's lossy coding; (49, 29) is the last displayed pixel.
        ExpectColour(texels.X8R8G8B8At(10, 10), Colour(frame), 6);
        ExpectColour(texels.X8R8G8B8At(49, 29), Colour(frame), 6);
        // Byte 200 is x = 50 in row 0, and row 30 lies below the frame; both must keep the marker.
        EXPECT_EQ(texels.bytes[4 * 50], 0xCD);
        EXPECT_EQ(texels.bytes[static_cast<size_t>(30) * texels.pitch], 0xCD);
    }
}

TEST_F(VideoDecoderTest, HandsOutTheSoundTrackAsStereoOnlyWhenAsked)
{
    VideoFixture fixture;
    fixture.soundRate = 22050;
    Write("clip.avi", fixture);

    for (bool withSound : {true, false}) {
        SCOPED_TRACE(withSound);
        VideoDecoder decoder;
        size_t frames = 0;
        bool exact = true;
        // The callback receives interleaved stereo samples, and count is in frames of two samples,
        // so left is samples[2 * i] and right is samples[2 * i + 1].
        decoder.SetAudioCallback([&](const int16_t* samples, size_t count) {
            for (size_t i = 0; i < count; ++i)
                exact = exact && samples[2 * i] == 3000 && samples[2 * i + 1] == -2000;
            frames += count;
        });
        ASSERT_TRUE(decoder.Open("Data\\Video\\clip.avi", 4096, withSound));
        EXPECT_EQ(decoder.AudioSampleRate(), withSound ? 22050 : 0);
        // The 3-second limit (30 calls at most) keeps the loop finite if AtEnd never turns true.
        for (double clock = 0.0; !decoder.AtEnd() && clock < 3.0; clock += 0.1)
            decoder.Advance(clock, 8);
        EXPECT_TRUE(decoder.AtEnd());
        // The one-second clip at 22050 Hz yields 22050 stereo frames; with sound off, the callback
        // is never called.
        EXPECT_EQ(frames, withSound ? 22050u : 0u);
        EXPECT_TRUE(exact);
    }
}

TEST_F(VideoDecoderTest, RefusesWhatIsNoLocalPlayableVideo)
{
    Write("clip.avi");
    // This file lies in the temporary folder but outside the game root.
    ASSERT_TRUE(WriteVideoFixture(m_dir.Path() / "outside.avi", {}));
    VideoFixture soundOnly;
    soundOnly.video = false;
    soundOnly.soundRate = 11025;
    Write("sound.avi", soundOnly);
    WriteBytes("list.ffconcat", "ffconcat version 1.0\nfile 'clip.avi'\n");
    WriteBytes("list.m3u8", "#EXTM3U\n#EXTINF:1.0,\nclip.avi\n#EXT-X-ENDLIST\n");
    // HandMadeAviHeader writes only a header that declares the given frame size.
    WriteBytes("huge.avi", HandMadeAviHeader(5000, 5000));
    WriteBytes("giant.avi", HandMadeAviHeader(40000, 40000));
    WriteBytes("empty.avi", "");
    WriteBytes("noise.avi", std::string(4096, '\x5a'));
    // A directory with a video's name must count as a missing file.
    fs::create_directories(VideoFile("folder.avi"));
    const std::string absolute = (m_dir.Path() / "outside.avi").string();

    // reason is a piece of text that the refused Open must write to the log.
    struct Case {
        std::string path;
        int maxSide;
        const char* reason;
    } cases[] = {
        {"Data\\Video\\missing.avi", 4096, "no such file"},
        {"Data\\Video\\folder.avi", 4096, "no such file"},
        {"Data\\Video\\..\\..\\..\\outside.avi", 4096, "leaves the game folder"},
        {absolute, 4096, "leaves the game folder"},
        {"Data\\Video\\list.ffconcat", 4096, "not a video container"},
        {"Data\\Video\\list.m3u8", 4096, "not a video container"},
        {"Data\\Video\\empty.avi", 4096, "not a video container"},
        {"Data\\Video\\noise.avi", 4096, "not a video container"},
        {"Data\\Video\\sound.avi", 4096, "no video stream"},
        {"Data\\Video\\huge.avi", 4096, "size 5000x5000"},
        {"Data\\Video\\giant.avi", 4096, "size 40000x40000"},
        {"Data\\Video\\clip.avi", 64, "size 64x48 does not fit a 64-texel texture"}, // the device's own limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        VideoDecoder decoder;
        // Every refusal also leaves Advance and CopyFrame returning false.
        EXPECT_FALSE(decoder.Open(c.path, c.maxSide, true));
        EXPECT_FALSE(decoder.IsOpen());
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        EXPECT_FALSE(decoder.Advance(1.0, 8));
        uint8_t pixel[4];
        EXPECT_FALSE(decoder.CopyFrame(VideoPixels::X8R8G8B8, pixel, 4));
    }
    VideoDecoder decoder;
    // A 64-wide frame needs a texture side of 128 (the power of two above 64). That is more than
    // the 64 allowed above but fits within 128.
    EXPECT_TRUE(decoder.Open("Data\\Video\\clip.avi", 128, true)); // the same file fits a larger device
}

TEST_F(VideoDecoderTest, DamagedFilesPlayWhatSurvivesAndEnd)
{
    for (auto codec : {VideoFixture::Codec::RawBgr24, VideoFixture::Codec::Mjpeg}) {
        VideoFixture fixture;
        fixture.codec = codec;
        fixture.soundRate = 8000;
        Write("clip.avi", fixture);
        const std::string whole = m_dir.Read("game/Data/Video/clip.avi");
        ASSERT_GT(whole.size(), 2000u);
        std::string scrambled = whole;
        // A fixed seed damages the same bytes on every run.
        srand(7);
        // Bytes from a third of the way in up to 200 before the end are overwritten, with gaps of
        // 1 to 23 bytes.
        for (size_t i = whole.size() / 3; i < whole.size() - 200; i += 1 + rand() % 23)
            scrambled[i] = static_cast<char>(rand());
        // The three damaged copies are the first 60 percent, the scrambled copy, and only the
        // first 600 bytes.
        const std::string damaged[] = {whole.substr(0, whole.size() * 6 / 10), scrambled, whole.substr(0, 600)};
        for (const std::string& bytes : damaged) {
            SCOPED_TRACE(bytes.size());
            WriteBytes("damaged.avi", bytes);
            VideoDecoder decoder;
            if (!decoder.Open("Data\\Video\\damaged.avi", 4096, true))
                continue; // refusing a header that cannot be read is as good as playing it
            std::vector<uint8_t> texels(64 * 48 * 4);
            int calls = 0;
            // The limit of 100 calls stops the loop if a damaged file never reaches its end.
            for (double clock = 0.0; !decoder.AtEnd() && calls < 100; clock += 0.1, ++calls) {
                if (decoder.Advance(clock, 8)) {
                    EXPECT_TRUE(decoder.CopyFrame(VideoPixels::X8R8G8B8, texels.data(), 64 * 4));
                }
            }
            EXPECT_TRUE(decoder.AtEnd());
            // Damage may shorten the clip but must never make it longer than the intact 1 s.
            EXPECT_LE(decoder.Duration(), 1.0 + 1e-9);
        }
    }
}

TEST(VideoTextureSide, IsThePowerOfTwoAboveTheSize)
{
    struct Case {
        int size, side;
    } cases[] = {{1, 2}, {2, 4}, {3, 4}, {48, 64}, {64, 128}, {240, 256}, {256, 512}, {320, 512},
                 {4095, 4096}, {0, 0}, {-5, 0}, {1 << 30, 0}, {(1 << 29) + 1, 1 << 30}};
    // The side is the power of two strictly above the size: 64 gives 128. Zero or a negative size
    // gives 0. 1 << 30 gives 0 because 1 << 31 overflows int.
    for (const Case& c : cases)
        EXPECT_EQ(VideoTextureSide(c.size), c.side) << c.size;
}

} // namespace
