/*
 * Tests the video sound sink: the conversion from millibels to amplitude, playback measured
 * through an OpenAL loopback device, a bound on queued buffers, a single log report when no device
 * opens, and replacement of the factory behind CreateVideoSound. Tests that need loopback skip
 * when the extension is missing. A sink whose Open failed accepts later calls and does nothing.
 */
#include "Platform/Video/AudioLoopback.h"
#include "Platform/Video/VideoSound.h"

#include "Base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

/// The mean of one channel over the second half of what was rendered (past any fade-in of the gain).
double SettledLevel(const std::vector<int16_t>& samples, int channel)
{
    const size_t frames = samples.size() / 2;
    double sum = 0.0;
    for (size_t i = frames / 2; i < frames; ++i)
        sum += samples[2 * i + channel];
    // Samples are interleaved left and right. With 4096 samples (2048 frames), frames 1024 to 2047
    // are summed and divided by 1024.
    return sum / static_cast<double>(frames - frames / 2);
}

std::vector<int16_t> Constant(size_t frames, int16_t left, int16_t right)
{
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        samples[2 * i] = left;
        samples[2 * i + 1] = right;
    }
    return samples;
}

TEST(VideoSound, MillibelsBecomeAmplitudes)
{
    struct Case {
        int32_t millibels;
        double gain;
    } cases[] = {{0, 1.0}, {-2000, 0.1}, {-437, 0.60465}, {-7000, 0.000316228}, {600, 1.99526}};
    // The expected gain is 10^(millibels / 2000): -2000 gives 0.1 and 600 gives about 1.995. The
    // tolerance is relative to each gain.
    for (const Case& c : cases)
        EXPECT_NEAR(VideoSoundSink::GainFromMillibels(c.millibels), c.gain, c.gain * 1e-4) << c.millibels;
}

TEST(VideoSound, StreamsStereoAtItsGainIntoTheCurrentContext)
{
    AudioLoopback loopback(22050);
    if (!loopback.IsOpen())
        GTEST_SKIP() << "OpenAL without the loopback extension";
    VideoSound sound;
    ASSERT_TRUE(sound.Open(22050));
    sound.SetVolume(-2000); // a tenth of the amplitude
    const auto chunk = Constant(2205, 10000, -6000);
    for (int i = 0; i < 10; ++i)
        sound.Queue(chunk.data(), 2205);
    EXPECT_EQ(sound.QueuedBuffers(), 10);
    // Queued buffers stay silent until Play.
    EXPECT_NEAR(SettledLevel(loopback.Render(4096), 0), 0.0, 1.0); // queued, not yet playing
    sound.Play();
    const auto played = loopback.Render(8192);
    // With a gain of 0.1, the inputs 10000 and -6000 settle at 1000 and -600.
    EXPECT_NEAR(SettledLevel(played, 0), 1000.0, 20.0);
    EXPECT_NEAR(SettledLevel(played, 1), -600.0, 20.0);

    sound.Stop();
    // Stop also removes every queued buffer, so later rendering is silent.
    EXPECT_EQ(sound.QueuedBuffers(), 0);
    EXPECT_NEAR(SettledLevel(loopback.Render(4096), 0), 0.0, 1.0);

    // Sound that comes while playing restarts a source that ran dry.
    sound.Play();
    sound.Queue(chunk.data(), 2205);
    EXPECT_NEAR(SettledLevel(loopback.Render(2048), 0), 1000.0, 20.0);
}

TEST(VideoSound, KeepsItsQueueBounded)
{
    AudioLoopback loopback(22050);
    if (!loopback.IsOpen())
        GTEST_SKIP() << "OpenAL without the loopback extension";
    VideoSound sound;
    ASSERT_TRUE(sound.Open(22050));
    const auto chunk = Constant(64, 1, 1);
    // A thousand queued chunks must not all stay queued; the count is held between 1 and 128.
    for (int i = 0; i < 1000; ++i)
        sound.Queue(chunk.data(), 64);
    EXPECT_GT(sound.QueuedBuffers(), 0);
    EXPECT_LE(sound.QueuedBuffers(), 128);
}

TEST(VideoSound, WithoutADeviceItFailsAndSaysSoOnce)
{
    // The report is made once per program, so it is reset here to make this test see it whatever
    // ran before.
    VideoSound::ForgetMissingDeviceReport();
    LogCapture log;
    VideoSound first("no such device"), second("no such device");
    EXPECT_FALSE(first.Open(22050));
    EXPECT_FALSE(second.Open(22050));
    const auto& text = log.Text();
    const size_t at = text.find("no audio device");
    ASSERT_NE(at, std::string::npos);
    // The search resumes past the first report and must find no second one.
    EXPECT_EQ(text.find("no audio device", at + 1), std::string::npos);
    // A closed sink takes every call quietly.
    const auto chunk = Constant(16, 1, 1);
    first.SetVolume(-100);
    first.Queue(chunk.data(), 16);
    first.Play();
    first.Stop();
    EXPECT_EQ(first.QueuedBuffers(), 0);
    // Open still fails afterwards, here with a rate of 0.
    EXPECT_FALSE(first.Open(0));
}

TEST(VideoSound, TheFactoryCanBeReplacedAndRestored)
{
    struct Silent : VideoSoundSink {
        bool Open(int) override { return true; }
        void SetGain(float) override {}
        void Queue(const int16_t*, size_t) override {}
        void Play() override {}
        void Stop() override {}
    };
    SetVideoSoundFactory([] { return std::make_unique<Silent>(); });
    EXPECT_NE(dynamic_cast<Silent*>(CreateVideoSound().get()), nullptr);
    // An empty factory restores the default, which creates a VideoSound.
    SetVideoSoundFactory({});
    EXPECT_NE(dynamic_cast<VideoSound*>(CreateVideoSound().get()), nullptr);
}

} // namespace
