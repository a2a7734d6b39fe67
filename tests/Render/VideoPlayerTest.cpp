#include "Render/VideoPlayer.h"

#include "Core/ConfigRegistry.h"
#include "Base/Log.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "NullDeviceFixture.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/VideoFixture/VideoFixture.h"
#include "Render/Render.h"
#include "Render/Texture.h"
#include "TestSupport/RecordingSoundSink.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb Colour(int frame)
{
    const uint32_t c = VideoFixtureColour(frame);
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

/// A game folder with videos, an in-memory device, a texture manager with its slots, recording sound, both players.
class VideoPlayerTest : public NullDeviceFixture {
protected:
    void SetUp() override
    {
        NullDeviceFixture::SetUp();
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(Game());
        Config::screenBPP = 32;
        Config::soundVolume = 0.5f;
        g_frameTime = 0.0f;
        m_manager = std::make_unique<TextureManager>();
        m_player = std::make_unique<VideoPlayer>();
        m_player1 = std::make_unique<VideoPlayer1>();
    }
    void TearDown() override
    {
        m_player.reset();
        m_player1.reset();
        m_manager.reset();
        g_frameTime = 0.0f;
        Config::screenBPP = 16;
        Config::soundVolume = 0.5f;
        GetPathResolver().SetRoot(m_oldRoot);
        NullDeviceFixture::TearDown();
    }

    fs::path Game() const { return m_dir.Path() / "game"; }
    void Write(const std::string& name, const VideoFixture& fixture = {})
    {
        ASSERT_TRUE(WriteVideoFixture(Game() / "Data" / "Video" / name, fixture));
        GetPathResolver().ClearCache();
    }
    void WriteBytes(const std::string& name, const std::string& bytes)
    {
        m_dir.Write("game/Data/Video/" + name, bytes);
        GetPathResolver().ClearCache();
    }
    static VideoFixture Sized(int width, int height, int frames = 1)
    {
        VideoFixture fixture;
        fixture.width = width;
        fixture.height = height;
        fixture.frames = frames;
        return fixture;
    }

    CountedPtr<CPTexture> Slot(const char* name) { return m_manager->GetTexture(name); }
    /// Texel (x, y) of an X8R8G8B8 slot texture.
    Rgb Texel(const char* slot, int x = 0, int y = 0)
    {
        GfxTexture* texture = Slot(slot)->Texture();
        EXPECT_NE(texture, nullptr);
        if (!texture)
            return {-1, -1, -1};
        const uint8_t* p = texture->LevelBytes(0, 0) + (static_cast<size_t>(y) * texture->Width() + x) * 4;
        return {p[2], p[1], p[0]};
    }
    /// Updates the player `times` times with `frameTime` seconds each.
    static void Play(VideoPlayer& player, int times, float frameTime)
    {
        g_frameTime = frameTime;
        for (int i = 0; i < times; ++i)
            player.Update();
    }

    TempDir m_dir;
    fs::path m_oldRoot;
    RecordingSoundFactory m_sound;
    std::unique_ptr<TextureManager> m_manager;
    std::unique_ptr<VideoPlayer> m_player;
    std::unique_ptr<VideoPlayer1> m_player1;
};

TEST_F(VideoPlayerTest, TheTextureIsThePowerOfTwoAboveTheDisplaySize)
{
    struct Case {
        int width, height, textureWidth, textureHeight;
    } cases[] = {{320, 240, 512, 256}, {256, 256, 512, 512}, {1, 1, 2, 2}, {64, 48, 128, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Write("clip.avi", Sized(c.width, c.height));
        ASSERT_EQ(S_OK, m_player->Open("clip.avi", true));
        EXPECT_EQ(m_player->FrameWidth(), c.width);
        EXPECT_EQ(m_player->FrameHeight(), c.height);
        EXPECT_EQ(m_player->TextureWidth(), c.textureWidth);
        ASSERT_NE(m_player->Texture(), nullptr);
        EXPECT_EQ(m_player->Texture()->Width(), static_cast<UINT>(c.textureWidth));
        EXPECT_EQ(m_player->Texture()->Height(), static_cast<UINT>(c.textureHeight));
        EXPECT_EQ(Slot("video")->Texture(), m_player->Texture());
        EXPECT_EQ(Slot("video")->Name(), "VIDEO");
    }
}

TEST_F(VideoPlayerTest, ReusesTheTextureOnlyForTheSameSizeAndColourDepth)
{
    Write("a.avi", Sized(64, 48));
    Write("b.avi", Sized(100, 60)); // another video, the same texture size
    Write("c.avi", Sized(320, 240));

    ASSERT_EQ(S_OK, m_player->Open("a.avi", true));
    GfxTexture* first = m_player->Texture();
    EXPECT_EQ(first->Format(), D3DFMT_X8R8G8B8);
    const size_t made = m_device->CountCalls("CreateTexture");
    ASSERT_EQ(S_OK, m_player->Open("b.avi", true));
    EXPECT_EQ(m_player->Texture(), first);
    EXPECT_EQ(m_device->CountCalls("CreateTexture"), made);

    struct Step {
        const char* file;
        int bpp;
        D3DFORMAT format;
    } steps[] = {{"b.avi", 16, D3DFMT_R5G6B5}, {"b.avi", 24, D3DFMT_R5G6B5}, {"b.avi", 32, D3DFMT_X8R8G8B8},
                 {"c.avi", 32, D3DFMT_X8R8G8B8}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bpp);
        GfxTexture* before = m_player->Texture();
        Config::screenBPP = step.bpp;
        ASSERT_EQ(S_OK, m_player->Open(step.file, true));
        EXPECT_NE(m_player->Texture(), before);
        EXPECT_EQ(m_player->Texture()->Format(), step.format);
        EXPECT_EQ(Slot("video")->Texture(), m_player->Texture());
    }
}

TEST_F(VideoPlayerTest, SoundIsOpenedOnlyWhenWantedAndAtTheSettingsVolume)
{
    VideoFixture withTrack;
    withTrack.soundRate = 22050;
    Write("clip.avi", withTrack);

    ASSERT_EQ(S_OK, m_player->Open("clip.avi", true));
    EXPECT_TRUE(m_player->NoSound());
    EXPECT_EQ(m_sound.Record().sinksMade, 0);

    struct Case {
        float setting;
        int32_t millibels;
    } cases[] = {{1.0f, 0}, {0.5f, -437}, {0.0f, -7000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Config::soundVolume = c.setting;
        SoundRecord& record = m_sound.Record();
        record.gains.clear();
        ASSERT_EQ(S_OK, m_player1->Open("clip.avi"));
        EXPECT_EQ(m_player1->Volume(), c.millibels);
        ASSERT_EQ(record.gains.size(), 1u);
        EXPECT_FLOAT_EQ(record.gains[0], static_cast<float>(std::pow(10.0, c.millibels / 2000.0)));
        EXPECT_EQ(record.sampleRate, 22050);
    }
    const int made = m_sound.Record().sinksMade;
    ASSERT_EQ(S_OK, m_player->Open("clip.avi", false));
    EXPECT_EQ(m_sound.Record().sinksMade, made + 1);

    // Settings out of range are taken at the nearest end.
    EXPECT_EQ(VideoPlayer::VolumeFromSetting(2.0f), 0);
    EXPECT_EQ(VideoPlayer::VolumeFromSetting(-1.0f), -7000);
    EXPECT_EQ(VideoPlayer::VolumeFromSetting(std::numeric_limits<float>::quiet_NaN()), -7000);
}

TEST_F(VideoPlayerTest, ShowsTheFrameOfTheFrameClock)
{
    Write("clip.avi");
    ASSERT_EQ(S_OK, m_player->Open("clip.avi", true));
    ASSERT_TRUE(m_player->Start());
    EXPECT_FALSE(m_player->Start()); // refused while running
    Play(*m_player, 5, 0.05f);
    EXPECT_EQ(Texel("video"), Colour(2));
    EXPECT_EQ(Texel("video", 63, 47), Colour(2));
    Play(*m_player, 1, 0.0f); // a paused game: no new frame
    EXPECT_EQ(Texel("video"), Colour(2));
    Play(*m_player, 1, 0.4f);
    EXPECT_EQ(Texel("video"), Colour(6));

    // Stopped and started again, the video starts over.
    m_player->Stop();
    EXPECT_TRUE(m_player->IsKilled());
    EXPECT_FALSE(m_player->IsRunning());
    ASSERT_TRUE(m_player->Start());
    EXPECT_FALSE(m_player->IsKilled());
    Play(*m_player, 1, 0.0f);
    EXPECT_EQ(Texel("video"), Colour(0));
}

TEST_F(VideoPlayerTest, ALoopingVideoStartsOverAtItsDuration)
{
    Write("clip.avi");
    ASSERT_EQ(S_OK, m_player1->Open("clip.avi"));
    m_player1->SetLoop(true);
    ASSERT_TRUE(m_player1->Start());
    Play(*m_player1, 21, 0.05f);
    EXPECT_NEAR(m_player1->Clock(), 0.05, 1e-4);
    EXPECT_EQ(Texel("video1"), Colour(0));
    EXPECT_FALSE(m_player1->Finished());
    EXPECT_FALSE(m_player1->IsKilled());
    Play(*m_player1, 1, 12.34f); // a huge step: the decoder catches up over two updates, then wraps once
    Play(*m_player1, 1, 0.0f);
    EXPECT_NEAR(m_player1->Clock(), 0.39, 1e-4);
    EXPECT_EQ(Texel("video1"), Colour(3));
}

TEST_F(VideoPlayerTest, AVideoWithoutLoopEndsItsTaskAndKeepsTheLastFrame)
{
    VideoFixture fixture;
    fixture.soundRate = 22050;
    Write("clip.avi", fixture);
    TaskKernel kernel;
    ASSERT_EQ(S_OK, m_player->Open("clip.avi", false));
    m_player->SetPriority(400);
    ASSERT_TRUE(kernel.AddTask(m_player.get()));
    EXPECT_TRUE(m_sound.Record().playing);
    g_frameTime = 0.1f;
    int passes = 0;
    while (m_player->IsRunning() && passes < 30) {
        kernel.Pass();
        ++passes;
    }
    EXPECT_EQ(passes, 11); // frames at 0.1 .. 0.9, the end at 1.0, dropped by the next pass
    EXPECT_FALSE(m_player->IsRunning());
    EXPECT_TRUE(m_player->Finished());
    EXPECT_TRUE(kernel.RunningTasks().empty());
    EXPECT_EQ(Texel("video"), Colour(9));
    EXPECT_FALSE(m_sound.Record().playing);

    // The whole sound track went to the sink, as it was.
    const auto& samples = m_sound.Record().samples;
    EXPECT_EQ(samples.size(), 2u * 22050);
    bool exact = true;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        exact = exact && samples[i] == 3000 && samples[i + 1] == -2000;
    EXPECT_TRUE(exact);
}

TEST_F(VideoPlayerTest, PlaysMjpegAndRgb565)
{
    VideoFixture fixture;
    fixture.codec = VideoFixture::Codec::Mjpeg;
    Write("clip.avi", fixture);
    ASSERT_EQ(S_OK, m_player->Open("clip.avi", true));
    ASSERT_TRUE(m_player->Start());
    Play(*m_player, 1, 0.3f);
    const Rgb texel = Texel("video", 20, 20), expected = Colour(3);
    EXPECT_NEAR(texel.r, expected.r, 6);
    EXPECT_NEAR(texel.g, expected.g, 6);
    EXPECT_NEAR(texel.b, expected.b, 6);

    Config::screenBPP = 16;
    Write("raw.avi");
    ASSERT_EQ(S_OK, m_player->Open("raw.avi", true));
    m_player->Stop();
    ASSERT_TRUE(m_player->Start());
    Play(*m_player, 1, 0.0f);
    const uint8_t* p = m_player->Texture()->LevelBytes(0, 0);
    const uint16_t packed = static_cast<uint16_t>(p[0] | (p[1] << 8));
    const Rgb c = Colour(0);
    EXPECT_NEAR(packed >> 11, c.r >> 3, 1);
    EXPECT_NEAR((packed >> 5) & 63, c.g >> 2, 1);
    EXPECT_NEAR(packed & 31, c.b >> 3, 1);
}

TEST_F(VideoPlayerTest, RefusedFilesLeaveTheSlotWithItsTexture)
{
    Write("clip.avi");
    ASSERT_TRUE(WriteVideoFixture(m_dir.Path() / "outside.avi", {}));
    WriteBytes("list.ffconcat", "ffconcat version 1.0\nfile 'clip.avi'\n");
    WriteBytes("list.m3u8", "#EXTM3U\n#EXTINF:1.0,\nclip.avi\n#EXT-X-ENDLIST\n");
    WriteBytes("huge.avi", HandMadeAviHeader(5000, 5000));
    WriteBytes("giant.avi", HandMadeAviHeader(40000, 40000));
    const std::string absolute = (m_dir.Path() / "outside.avi").string();

    for (VideoPlayer* player : {m_player.get(), static_cast<VideoPlayer*>(m_player1.get())}) {
        const bool first = player == m_player.get();
        const char* slot = first ? "video" : "video1";
        ASSERT_EQ(S_OK, player->Open("clip.avi", true));
        ASSERT_TRUE(player->Start());
        Play(*player, 1, 0.2f);
        GfxTexture* shown = Slot(slot)->Texture();
        ASSERT_EQ(Texel(slot), Colour(2));

        for (const std::string& name : {std::string("missing.avi"), std::string("..\\..\\..\\outside.avi"), absolute,
                                        std::string("list.ffconcat"), std::string("list.m3u8"),
                                        std::string("huge.avi"), std::string("giant.avi")}) {
            SCOPED_TRACE(name);
            LogCapture log;
            EXPECT_TRUE(Failed(player->Open(name, true)));
            EXPECT_TRUE(log.Contains(first ? "Render\\PAVIPlayer on line" : "Render\\PAVIPlayer1 on line"))
                << log.Text();
            EXPECT_EQ(Slot(slot)->Texture(), shown);
            EXPECT_EQ(Texel(slot), Colour(2));
        }
        // A player whose video was refused ends its task at the next update instead of playing on.
        Play(*player, 1, 0.1f);
        EXPECT_TRUE(player->IsKilled());
        player->Stop();
    }
    EXPECT_EQ(m_device->CountCalls("CreateTexture"), 2u);
}

TEST_F(VideoPlayerTest, TheSlotHoldsItsOwnReferenceToTheTexture)
{
    Write("small.avi", Sized(64, 48));
    Write("large.avi", Sized(320, 240));
    ASSERT_EQ(S_OK, m_player1->Open("small.avi"));
    ASSERT_TRUE(m_player1->Start());
    Play(*m_player1, 1, 0.0f);
    const size_t live = m_device->LiveResourceCount();

    // The player drops its texture for a larger one: the slot moves on to it, and the old one is freed once.
    ASSERT_EQ(S_OK, m_player1->Open("large.avi"));
    EXPECT_EQ(m_device->LiveResourceCount(), live);
    EXPECT_EQ(Slot("video1")->Texture()->Width(), 512u);

    // The player goes first: the slot's texture stays readable until the slot goes.
    m_player1.reset();
    EXPECT_EQ(m_device->LiveResourceCount(), live);
    EXPECT_EQ(Texel("video1"), Rgb({0, 0, 0}));
    m_manager.reset();
    EXPECT_EQ(m_device->LiveResourceCount(), live - 1);

    // The slot goes first: the player's own reference is still good.
    m_manager = std::make_unique<TextureManager>();
    ASSERT_EQ(S_OK, m_player->Open("small.avi", true));
    m_manager.reset();
    ASSERT_TRUE(m_player->Start());
    Play(*m_player, 1, 0.0f);
    EXPECT_EQ(m_player->Texture()->LevelBytes(0, 0)[0], Colour(0).b);
}

TEST_F(VideoPlayerTest, WithoutAnAudioDeviceTheVideoPlaysSilent)
{
    VideoFixture fixture;
    fixture.soundRate = 22050;
    Write("clip.avi", fixture);
    m_sound.Record().openSucceeds = false;
    ASSERT_EQ(S_OK, m_player1->Open("clip.avi"));
    ASSERT_TRUE(m_player1->Start());
    Play(*m_player1, 5, 0.05f);
    EXPECT_EQ(Texel("video1"), Colour(2));
    EXPECT_TRUE(m_sound.Record().samples.empty());
}

TEST_F(VideoPlayerTest, ReleaseAllLeavesNothingToPlay)
{
    Write("clip.avi");
    ASSERT_EQ(S_OK, m_player->Open("clip.avi", true));
    ASSERT_TRUE(m_player->Start());
    Play(*m_player, 1, 0.1f);
    m_player->ReleaseAll();
    Play(*m_player, 1, 0.1f);
    EXPECT_TRUE(m_player->IsKilled());
    EXPECT_EQ(Texel("video"), Colour(1)); // the texture stays, with the last frame
    EXPECT_EQ(S_OK, m_player->Init());
    EXPECT_EQ(GetVideoPlayer(), m_player.get());
    EXPECT_EQ(GetVideoPlayer1(), m_player1.get());
    EXPECT_EQ(m_player1->TypeName(), "VideoPlayer1");
}

} // namespace

namespace {

GfxDevice* MakeNullDevice() { return NullDevice::Create(); }

TEST(VideoPlayers, TheRendererMakesBothWhenItStartsAndReleasesThemWhenItStops)
{
    CPRender render(MakeNullDevice);
    EXPECT_EQ(GetVideoPlayer(), nullptr);
    ASSERT_TRUE(render.Start());
    ASSERT_NE(GetVideoPlayer(), nullptr);
    ASSERT_NE(GetVideoPlayer1(), nullptr);
    TaskKernel kernel;
    ASSERT_TRUE(kernel.AddTask(GetVideoPlayer()));
    render.Stop();
    EXPECT_EQ(GetVideoPlayer(), nullptr);
    EXPECT_EQ(GetVideoPlayer1(), nullptr);
    EXPECT_TRUE(kernel.RunningTasks().empty());
}

TEST(VideoPlayers, AreMadeAndReleasedAsAPairOutOfTheKernel)
{
    ASSERT_EQ(GetVideoPlayer(), nullptr);
    VideoPlayers players;
    players.Create();
    VideoPlayer* player = GetVideoPlayer();
    VideoPlayer1* player1 = GetVideoPlayer1();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player1, nullptr);
    players.Create(); // a second start keeps them
    EXPECT_EQ(GetVideoPlayer(), player);
    EXPECT_EQ(GetVideoPlayer1(), player1);

    TaskKernel kernel;
    player->SetPriority(400);
    ASSERT_TRUE(kernel.AddTask(player)); // started without a video
    ASSERT_TRUE(kernel.AddTask(player1));
    players.Release();
    EXPECT_EQ(GetVideoPlayer(), nullptr);
    EXPECT_EQ(GetVideoPlayer1(), nullptr);
    EXPECT_TRUE(kernel.RunningTasks().empty());
    players.Release(); // nothing left to release
    kernel.Pass();
}

} // namespace
