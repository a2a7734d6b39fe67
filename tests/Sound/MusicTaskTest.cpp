// The music task on the loopback device, its stream fed by the test: looping, the end of a track, volume.

#include "Sound/MusicTask.h"

#include "Base/Log.h"
#include "Platform/Video/AudioLoopback.h"
#include "Sound/SoundTestSupport.h"

#include <memory>

using namespace soundtest;

namespace {

// The task feeds its stream manually, so the stream only advances when Update runs. Run calls
// Update once per 1,024-frame slice, and each stop notice is collected in m_stops by track name.
class MusicTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_loopback.IsOpen());
        // short.ogg is 0.2 s of stereo Ogg and second.wav is 0.3 s of mono WAV, both at the
        // device's 22,050 Hz.
        m_folder.WriteSound("Data/Music/short.ogg", Sine(440, 0.2, 22050, 2), SoundFileFormat::OggVorbis);
        m_folder.WriteSound("Data/Music/second.wav", Sine(330, 0.3, 22050, 1));
        m_music.SetStopNotice([this](const std::string& track) { m_stops.push_back(track); });
    }

    /// Renders `seconds` in slices of 1,024 frames with one pass of the task before each; the RMS of each slice.
    std::vector<double> Run(double seconds)
    {
        std::vector<double> levels;
        // One second gives 22 slices: done takes 0, 1024, ..., 21,504, all below 22,050.
        for (int done = 0; done < seconds * 22050; done += 1024) {
            m_music.Update();
            levels.push_back(Rms(m_loopback.Render(1024)));
        }
        return levels;
    }

    GameFolder m_folder;
    AudioLoopback m_loopback{22050};
    MusicTask m_music{MusicStream::Feeding::Manual};
    std::vector<std::string> m_stops;
};

} // namespace

TEST_F(MusicTaskTest, LoopedTrackStartsOnTheNextPassAndSoundsThroughout)
{
    ASSERT_TRUE(m_music.Play("short.ogg", true));
    // Play alone does not start the stream; the first Update inside Run does.
    EXPECT_FALSE(m_music.Stream()->IsRunning());
    const auto levels = Run(1.0);
    EXPECT_TRUE(m_music.Stream()->IsRunning());
    // The first slice may be rendered before the source starts; from then on there is no gap.
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_GT(levels[i], 1000) << "slice " << i;
    EXPECT_TRUE(m_stops.empty());
}

TEST_F(MusicTaskTest, UnloopedTrackReportsItsEndOnce)
{
    ASSERT_TRUE(m_music.Play("short.ogg", false));
    // Start runs the stream at once, so slice 1 already sounds. The 0.2 s track ends long before
    // the 22nd slice, and its notice arrives exactly once, with no repeat in the later 0.2 s run.
    EXPECT_TRUE(m_music.Start());
    const auto levels = Run(1.0);
    EXPECT_GT(levels[1], 1000);
    EXPECT_LT(levels.back(), kSilence);
    EXPECT_EQ(m_stops, std::vector<std::string>{"short.ogg"});
    EXPECT_FALSE(m_music.IsPlaying());
    Run(0.2);
    EXPECT_EQ(m_stops.size(), 1u);
}

TEST_F(MusicTaskTest, UnloopedTrackNeverStartedEndsAtTheNextPass)
{
    ASSERT_TRUE(m_music.Play("second.wav", false));
    // The track was never started, so the first Update alone ends it and sends the notice.
    m_music.Update();
    EXPECT_EQ(m_stops, std::vector<std::string>{"second.wav"});
}

TEST_F(MusicTaskTest, StopSilencesWithoutReportAndKeepsTheName)
{
    ASSERT_TRUE(m_music.Play("short.ogg", false));
    m_music.Start();
    Run(0.05);
    // Stop sends no notice and does not clear TrackName.
    m_music.Stop();
    const auto levels = Run(0.5);
    EXPECT_LT(levels.back(), kSilence);
    EXPECT_TRUE(m_stops.empty());
    EXPECT_EQ(m_music.TrackName(), "short.ogg");
}

TEST_F(MusicTaskTest, ANewTrackReplacesThePlayingOneWithoutReport)
{
    ASSERT_TRUE(m_music.Play("short.ogg", true));
    Run(0.1);
    // Playing a new track while another plays replaces it without a notice.
    ASSERT_TRUE(m_music.Play("second.wav", true));
    Run(0.1);
    EXPECT_TRUE(m_stops.empty());
    EXPECT_EQ(m_music.TrackName(), "second.wav");
}

TEST_F(MusicTaskTest, VolumeSetBeforePlayIsAppliedByIt)
{
    // Without a track, SetVolume returns false but keeps the value. Play then applies it as gain
    // 0.6046, the amplitude of -437 mB. The refused values 1000 and NaN leave that gain and are
    // logged.
    EXPECT_FALSE(m_music.SetVolume(0.5f)); // no track yet: only kept
    ASSERT_TRUE(m_music.Play("short.ogg", true));
    EXPECT_NEAR(m_music.Stream()->Gain(), 0.6046, 0.0001);
    LogCapture log;
    EXPECT_FALSE(m_music.SetVolume(1000));
    EXPECT_FALSE(m_music.SetVolume(std::nanf("")));
    EXPECT_NEAR(m_music.Stream()->Gain(), 0.6046, 0.0001);
    EXPECT_TRUE(log.Contains("DXError if PMusic"));
}

TEST_F(MusicTaskTest, UnplayableTracksAreLoggedAndNeverReported)
{
    m_folder.WriteText("Data/Music/junk.ogg", "not a sound file at all");
    // A missing file, an unreadable file and a path above the folder each fail Play and leave
    // nothing playing, so the Update after each sends no notice.
    for (const char* name : {"missing.ogg", "junk.ogg", "../../../x.ogg"}) {
        LogCapture log;
        EXPECT_FALSE(m_music.Play(name, false)) << name;
        EXPECT_TRUE(log.Contains("DXError if PMusic")) << name;
        EXPECT_FALSE(m_music.IsPlaying());
        m_music.Update();
    }
    EXPECT_TRUE(m_stops.empty());
}

TEST_F(MusicTaskTest, TracksBeyondTheDeviceAreLoggedAndTheNextTrackPlays)
{
    // Each unplayable wave is refused with a log naming the file and the reason. Afterwards a good
    // track still plays to the end of 0.3 s.
    for (const auto& c : UnplayableWaves()) {
        m_folder.WriteText(std::string("Data/Music/") + c.name, c.bytes);
        LogCapture log;
        EXPECT_FALSE(m_music.Play(c.name, true)) << c.name;
        EXPECT_TRUE(log.Contains("DXError if PMusic")) << c.name;
        EXPECT_TRUE(log.Contains(c.name)) << c.name;
        EXPECT_TRUE(log.Contains(c.reason)) << c.name;
        EXPECT_FALSE(m_music.IsPlaying());
        m_music.Update();
    }
    EXPECT_TRUE(m_stops.empty());
    ASSERT_TRUE(m_music.Play("short.ogg", true));
    const auto levels = Run(0.3);
    EXPECT_GT(levels.back(), 1000);
}

TEST_F(MusicTaskTest, StartFailsWhenTheTrackCannotRun)
{
    // With no track loaded, Start returns true.
    EXPECT_TRUE(m_music.Start()) << "nothing to run is no failure";
    ASSERT_TRUE(m_music.Play("short.ogg", false));
    {
        // The track's device is no longer the current one: its source cannot play.
        AudioLoopback other{22050};
        ASSERT_TRUE(other.IsOpen());
        LogCapture log;
        EXPECT_FALSE(m_music.Start());
        EXPECT_TRUE(log.Contains("DXError if PMusic"));
        EXPECT_FALSE(m_music.Stream()->IsRunning());
    }
    // Once the second loopback is gone, the same track starts and runs.
    EXPECT_TRUE(m_music.Start()) << "back on its device the track runs";
    EXPECT_TRUE(m_music.Stream()->IsRunning());
}
