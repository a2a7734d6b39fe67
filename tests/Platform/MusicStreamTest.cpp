// Music streamed into the loopback device, fed by the test.

#include "Platform/Audio/MusicStream.h"

#include "Platform/Video/AudioLoopback.h"
#include "Sound/SoundTestSupport.h"

#include <chrono>
#include <thread>

using namespace soundtest;

namespace {

class MusicStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_loopback.IsOpen()); }

    std::filesystem::path Write(const char* name, const SoundData& data, SoundFileFormat format)
    {
        std::string error;
        EXPECT_TRUE(WriteSoundFile(m_dir.Path() / name, format, data, error)) << error;
        return m_dir.Path() / name;
    }
    /// Renders in slices of 1,024 frames, feeding before each; the RMS of each slice.
    std::vector<double> Play(MusicStream& stream, double seconds, int* completions)
    {
        std::vector<double> levels;
        for (int done = 0; done < seconds * 22050; done += 1024) {
            stream.Feed();
            *completions += stream.TakeCompletion();
            levels.push_back(Rms(m_loopback.Render(1024)));
        }
        return levels;
    }

    TempDir m_dir;
    AudioLoopback m_loopback{22050};
};

} // namespace

TEST_F(MusicStreamTest, EndRaisesOneCompletionAndTheStreamStaysRunning)
{
    MusicStream stream(MusicStream::Feeding::Manual);
    std::string error;
    ASSERT_TRUE(stream.Open(Write("a.wav", Sine(440, 0.3, 22050, 2), SoundFileFormat::Wave16), error)) << error;
    stream.Run();
    int completions = 0;
    const auto levels = Play(stream, 1.0, &completions);
    EXPECT_GT(levels[2], 1000);
    EXPECT_LT(levels.back(), kSilence);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(stream.IsRunning());
    stream.Stop();
    EXPECT_FALSE(stream.IsRunning());
}

TEST_F(MusicStreamTest, LoopingWrapsWithoutAGapOrCompletion)
{
    MusicStream stream(MusicStream::Feeding::Manual);
    std::string error;
    ASSERT_TRUE(stream.Open(Write("a.ogg", Sine(440, 0.2, 22050, 2), SoundFileFormat::OggVorbis), error)) << error;
    stream.SetLooping(true);
    stream.Run();
    int completions = 0;
    const auto levels = Play(stream, 1.0, &completions);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_GT(levels[i], 1000) << "slice " << i;
    EXPECT_EQ(completions, 0);
}

TEST_F(MusicStreamTest, StopGoesBackToTheStart)
{
    MusicStream stream(MusicStream::Feeding::Manual);
    std::string error;
    ASSERT_TRUE(stream.Open(Write("a.wav", Sine(440, 0.3), SoundFileFormat::Wave16), error)) << error;
    stream.Run();
    int completions = 0;
    Play(stream, 0.2, &completions);
    stream.Stop();
    m_loopback.Render(1024); // the device fades a stopped source out over a few milliseconds
    EXPECT_LT(Rms(m_loopback.Render(1024)), kSilence);
    stream.Run();
    const auto levels = Play(stream, 0.4, &completions);
    // From the start again: 0.3 s of sound, not the 0.1 s that was left.
    EXPECT_GT(levels[5], 1000);
    EXPECT_EQ(completions, 1);
}

TEST_F(MusicStreamTest, FilesThatCannotBeStreamedAreRefused)
{
    MusicStream stream(MusicStream::Feeding::Manual);
    std::string error;
    m_dir.Write("junk.ogg", "OggS but nothing after");
    EXPECT_FALSE(stream.Open(m_dir.Path() / "junk.ogg", error));
    EXPECT_FALSE(stream.Open(m_dir.Path() / "missing.ogg", error));
    EXPECT_FALSE(stream.Open(Write("six.wav", Sine(440, 0.05, 22050, 6), SoundFileFormat::Wave16), error));
    EXPECT_NE(error.find("6 channels"), std::string::npos) << error;
    EXPECT_FALSE(stream.IsOpen());
}

TEST_F(MusicStreamTest, HeadersBeyondTheDeviceAreRefusedBeforeAChunkIsSized)
{
    for (const auto& c : UnplayableWaves()) {
        MusicStream stream(MusicStream::Feeding::Manual);
        std::string error;
        EXPECT_FALSE(stream.Open(m_dir.Write(c.name, c.bytes), error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_FALSE(stream.IsOpen());
    }
}

TEST_F(MusicStreamTest, TheFeederThreadKeepsATrackPlaying)
{
    MusicStream stream; // fed by its own thread
    std::string error;
    ASSERT_TRUE(stream.Open(Write("a.ogg", Sine(440, 0.2, 22050, 2), SoundFileFormat::OggVorbis), error)) << error;
    stream.SetLooping(true);
    stream.Run();
    // Three seconds: more than the four queued buffers hold, so only the feeder's refills keep it sounding. The
    // loopback would render faster than real time; each slice waits for its own length.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_GT(Rms(m_loopback.Render(2205)), 1000) << "slice " << i;
    }
}
