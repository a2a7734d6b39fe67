// Sounds played into the loopback device and measured: volume, panning, distance, pitch and play position, with
// the game's fixed listener (top (0, 0, 1), front (0, -1, 0)).

#include "Sound/DeviceSound.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Platform/Video/AudioLoopback.h"
#include "Sound/DeviceSoundSystem.h"
#include "Sound/SoundTestSupport.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace soundtest;

namespace {

// Each test gets a fresh folder with a three-second tone and a 22,050 Hz loopback device. It also
// gets a system whose listener sits at the origin with the fixed orientation. Members are built
// before SetUp runs, so m_savedVolume holds Config::soundVolume from before SetUp sets it to 1.0.
class DeviceSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_loopback.IsOpen());
        Config::soundVolume = 1.0f;
        // Three seconds is 66,150 frames, far more than the 6,144 that one Measure renders.
        m_folder.WriteSound("Data/Sounds/tone.wav", Sine(440, 3.0));
        m_system = std::make_unique<DeviceSoundSystem>();
        ASSERT_EQ(m_system->Init(nullptr), 1);
        m_system->SetListenerPosition({0, 0, 0}, {0, 0, 0});
        m_system->SetListenerOrientation({0, 0, 1}, {0, -1, 0});
    }
    void TearDown() override
    {
        m_system.reset();
        // Config::soundVolume is global, and SetSoundVolume writes it, so it is put back for the
        // tests that follow.
        Config::soundVolume = m_savedVolume;
    }

    DeviceSound* Load(bool is3D)
    {
        // A failed load fails the test through EXPECT_TRUE and returns null. So does a loaded
        // sound that is not a DeviceSound.
        auto sound = m_system->LoadSound("tone.wav", is3D, false);
        EXPECT_TRUE(sound);
        return dynamic_cast<DeviceSound*>(sound.Get());
    }
    /// What plays after the first 2,048 frames (changes of gain ramp in over those).
    std::vector<int16_t> Measure(int frames = 4096)
    {
        m_loopback.Render(2048);
        return m_loopback.Render(frames);
    }
    /// A looping 3D tone at `position` with the given minimum distance, measured and stopped again.
    std::vector<int16_t> MeasureAt(Vector3 position, float minDistance)
    {
        DeviceSound* sound = Load(true);
        // The minimum distance is as given and the maximum is 1000. Position and zero velocity are
        // set before Play.
        m_system->SetSoundDistances(sound, minDistance, 1000);
        m_system->SetSoundPosition(sound, position, {0, 0, 0});
        sound->Play(0, CNSound::kLooping);
        auto samples = Measure();
        sound->Stop();
        return samples;
    }

    GameFolder m_folder;
    AudioLoopback m_loopback{22050};
    std::unique_ptr<DeviceSoundSystem> m_system;
    float m_savedVolume = Config::soundVolume;
};

} // namespace

TEST_F(DeviceSounds, HalfVolumeIsTheCurvesGain)
{
    DeviceSound* sound = Load(false);
    sound->SetVolume(1);
    sound->Play(0, CNSound::kLooping);
    const double full = Rms(Measure());
    sound->SetVolume(0.5f);
    // Volume 0.5 maps to -437 millibels. Converted to amplitude, 10^(-437/2000) is about 0.605,
    // which is the RMS ratio checked below.
    EXPECT_EQ(sound->Millibels(), -437);
    const double half = Rms(Measure());
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(half / full, 0.605, 0.01);
}

TEST_F(DeviceSounds, PositiveXIsOnTheRight)
{
    const struct {
        float x;
        int louder, quieter;
    } cases[] = {{5, 1, 0}, {-5, 0, 1}};
    for (const auto& c : cases) {
        const auto samples = MeasureAt({c.x, 0, 0}, 1);
        EXPECT_GT(Rms(samples, c.louder), 2 * Rms(samples, c.quieter)) << c.x;
        EXPECT_GT(Rms(samples, c.louder), 100) << c.x;
    }
}

TEST_F(DeviceSounds, TwiceTheDistanceHalvesTheLevel)
{
    // Both points lie on the listener's front axis, beyond the minimum distance of 1. The expected
    // ratio of 2.0 is inverse-distance gain: 1/2 at distance 2 against 1/4 at distance 4.
    const double near = Rms(MeasureAt({0, -2, 0}, 1));
    const double far = Rms(MeasureAt({0, -4, 0}, 1));
    ASSERT_GT(far, 100);
    EXPECT_NEAR(near / far, 2.0, 0.1);
}

TEST_F(DeviceSounds, MinimumDistanceZeroIsNotAttenuated)
{
    const double atOne = Rms(MeasureAt({1, 0, 0}, 1));
    // With minimum distance 0, a tone 50 units away must play within 1% of one at distance 1 with
    // minimum 1, which is the unattenuated level.
    const double farAtZero = Rms(MeasureAt({50, 0, 0}, 0));
    ASSERT_GT(atOne, 100);
    EXPECT_NEAR(farAtZero / atOne, 1.0, 0.01);
}

TEST_F(DeviceSounds, FrequencyScaleDoublesThePitchUntilTheNextPlay)
{
    DeviceSound* sound = Load(false);
    sound->Play(0, CNSound::kLooping);
    const int base = ZeroCrossings(Measure());
    sound->SetFrequencyScale(2);
    // Scale 2 on the 22,050 Hz file gives 44,100. The next Play sets the frequency back to 22,050.
    EXPECT_EQ(sound->Frequency(), 44100);
    const int doubled = ZeroCrossings(Measure());
    EXPECT_NEAR(double(doubled) / base, 2.0, 0.04);
    sound->Play(0, CNSound::kLooping);
    EXPECT_EQ(sound->Frequency(), 22050);
    const int again = ZeroCrossings(Measure());
    EXPECT_NEAR(double(again) / base, 1.0, 0.02);
    // There are two zero crossings per cycle. 440 cycles/s over 4096/22050 s gives 2 × 440 × 4096
    // / 22050 ≈ 163.
    EXPECT_NEAR(base, 2 * 440.0 * 4096 / 22050, 3); // 440 Hz
}

TEST_F(DeviceSounds, FrequencyScaleTruncatesAndRefusesWhatTheDeviceCannotPlay)
{
    DeviceSound* sound = Load(false);
    sound->SetFrequencyScale(1.5f);
    // 1.5 × 22,050 is exactly 33,075. Each refused factor below leaves that value and logs a line
    // containing NSound.
    EXPECT_EQ(sound->Frequency(), 33075);
    LogCapture log;
    const float refused[] = {1000.0f, 0.001f, std::numeric_limits<float>::infinity(), -2.0f};
    for (float factor : refused) {
        sound->SetFrequencyScale(factor);
        EXPECT_EQ(sound->Frequency(), 33075) << factor;
    }
    EXPECT_TRUE(log.Contains("NSound"));
    sound->SetFrequencyScale(std::nanf("")); // NaN gives 0: the file's own rate
    EXPECT_EQ(sound->Frequency(), 0);
    sound->SetFrequencyScale(0);
    EXPECT_EQ(sound->Frequency(), 0);
}

TEST_F(DeviceSounds, StopPausesAndPlayResumes)
{
    DeviceSound* sound = Load(false);
    // Flags 0 plays the tone once, without looping.
    sound->Play(0, 0);
    m_loopback.Render(4096);
    sound->Stop();
    EXPECT_FALSE(sound->IsPlaying());
    const int64_t stoppedAt = sound->PlayPosition();
    // After 4,096 rendered frames the position is at least 4,000. Stop keeps the position rather
    // than rewinding, and nothing is heard afterwards.
    EXPECT_GE(stoppedAt, 4000);
    EXPECT_LT(Rms(Measure(1024)), kSilence);
    EXPECT_EQ(sound->PlayPosition(), stoppedAt);

    sound->Play(0, 0);
    m_loopback.Render(1000);
    const int64_t resumed = sound->PlayPosition();
    // Play after Stop resumes from the stopped position. 1,000 rendered frames move it by 900 to
    // 1,199 frames.
    EXPECT_GE(resumed, stoppedAt + 900);
    EXPECT_LT(resumed, stoppedAt + 1200);
    sound->Play(0, 0); // a playing sound keeps playing from where it is
    EXPECT_GE(sound->PlayPosition(), resumed);
    EXPECT_TRUE(sound->IsPlaying());

    sound->Stop();
    // Only Rewind brings the position back to 0.
    sound->Rewind();
    EXPECT_EQ(sound->PlayPosition(), 0);
}

TEST_F(DeviceSounds, VolumesOutsideTheCurveAreRefused)
{
    DeviceSound* sound = Load(false);
    sound->SetVolume(0.25f);
    LogCapture log;
    sound->SetVolume(1000);
    sound->SetVolume(std::nanf(""));
    sound->SetVolume(-5);
    // -2214 is the value set for 0.25 before the capture. The values 1000, NaN and -5 are each
    // refused and leave it unchanged.
    EXPECT_EQ(sound->Millibels(), -2214);
    EXPECT_TRUE(log.Contains("DXError if NSound"));
}

TEST_F(DeviceSounds, GlobalVolumeReachesEveryLiveSoundButNotSetVolume)
{
    DeviceSound* a = Load(false);
    DeviceSound* b = Load(true);
    // SetSoundVolume writes Config::soundVolume and applies it to both loaded sounds, flat and 3D
    // alike. A later SetVolume overrides it for that sound alone, and a new load starts from the
    // global value.
    m_system->SetSoundVolume(0.5f);
    EXPECT_EQ(Config::soundVolume, 0.5f);
    EXPECT_EQ(a->Millibels(), -437);
    EXPECT_EQ(b->Millibels(), -437);
    a->SetVolume(1);
    EXPECT_EQ(a->Millibels(), 0);
    EXPECT_EQ(Load(false)->Millibels(), -437); // a new sound takes the global volume
}

TEST_F(DeviceSounds, EveryLoadMakesANewSoundWithTheLoadersDistances)
{
    DeviceSound* first = Load(true);
    DeviceSound* second = Load(true);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsLive() && second->IsLive());
    // A new 3D load starts with distances 1 and 1000. TypeName is CNSound_ followed by the file's
    // backslashed path under Data\Sounds.
    EXPECT_EQ(first->MinDistance(), 1.0f);
    EXPECT_EQ(first->MaxDistance(), 1000.0f);
    EXPECT_EQ(first->TypeName(), "CNSound_Data\\Sounds\\tone.wav");
}

TEST_F(DeviceSounds, PositionLeavesAFlatSoundAtTheListener)
{
    DeviceSound* sound = Load(false);
    // A flat sound ignores its position: at x = 50 the two channels stay within 1 of each other
    // and loud.
    m_system->SetSoundPosition(sound, {50, 0, 0}, {0, 0, 0});
    sound->Play(0, CNSound::kLooping);
    const auto samples = Measure();
    EXPECT_NEAR(Rms(samples, 0), Rms(samples, 1), 1);
    EXPECT_GT(Rms(samples, 0), 1000);
}

TEST_F(DeviceSounds, RefusedFilesGiveNoSoundAndNameTheFile)
{
    // Stereo is refused only for a 3D load. The Ogg file, the RIFF text with no real content, the
    // missing file and the path above the folder are all refused regardless.
    m_folder.WriteSound("Data/Sounds/stereo.wav", Sine(440, 0.1, 22050, 2));
    m_folder.WriteSound("Data/Sounds/music.ogg", Sine(440, 0.1), SoundFileFormat::OggVorbis);
    m_folder.WriteText("Data/Sounds/junk.wav", "RIFF but not really");
    const struct {
        const char* file;
        bool is3D;
    } cases[] = {{"stereo.wav", true}, {"music.ogg", false}, {"junk.wav", false}, {"missing.wav", false},
                 {"../../../outside.wav", false}};
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(m_system->LoadSound(c.file, c.is3D, true)) << c.file;
        EXPECT_TRUE(log.Contains("DXError if NSound")) << c.file;
    }
    EXPECT_TRUE(m_system->LoadSound("stereo.wav", false, true)); // stereo is fine when flat
    // UnplayableWaves gives each file's name, bytes and reason; the log must contain both the name
    // and the reason.
    for (const auto& c : UnplayableWaves()) {
        m_folder.WriteText(std::string("Data/Sounds/") + c.name, c.bytes);
        LogCapture log;
        EXPECT_FALSE(m_system->LoadSound(c.name, false, true)) << c.name;
        EXPECT_TRUE(log.Contains(c.name) && log.Contains(c.reason)) << log.Text();
    }
    // After all those refusals, a normal load still plays.
    DeviceSound* tone = Load(false);
    ASSERT_TRUE(tone);
    tone->Play(0, 0);
    EXPECT_GT(Rms(Measure()), 1000) << "a normal sound still plays";
}

TEST_F(DeviceSounds, StopEverySoundStopsNamedAndLiveSoundsAndRewindsTheNamed)
{
    m_folder.WriteText("Data/Sounds/Sounds.dat", "named;tone.wav;2d\n");
    // A new system is made because the fixture's system was built before Sounds.dat existed and so
    // knows no names.
    m_system = std::make_unique<DeviceSoundSystem>();
    m_system->Init(nullptr);
    auto named = m_system->GetSound("named");
    ASSERT_TRUE(named);
    DeviceSound* loose = Load(true);
    named->Play(0, 0);
    loose->Play(0, 0);
    m_loopback.Render(3000);
    SoundSystem* engineSide = GetSoundSystem(); // the race's stop reaches it through the engine's interface
    ASSERT_EQ(engineSide, m_system.get());
    engineSide->StopEverySound();
    EXPECT_FALSE(named->IsPlaying());
    EXPECT_FALSE(loose->IsPlaying());
    // StopEverySound rewinds the named sound to 0 but leaves the loaded one where it stopped,
    // about 3,000 frames in.
    EXPECT_EQ(dynamic_cast<DeviceSound*>(named.Get())->PlayPosition(), 0);
    EXPECT_GE(loose->PlayPosition(), 2900);
}

TEST_F(DeviceSounds, IdleSoundsLendTheirSourcesWhenNoneIsLeft)
{
    std::vector<DeviceSound*> sounds;
    for (int i = 0; i < 300; ++i) // more than the loopback device's 256 sources
        sounds.push_back(Load(false));
    for (DeviceSound* sound : sounds)
        ASSERT_TRUE(sound && sound->IsLive());
    // After 300 loads, sounds[0] holds no source. Play takes one from an idle sound, and the -437
    // mB volume set while it had none carries over, as the 0.605 ratio checks.
    EXPECT_FALSE(sounds[0]->HasSource());
    sounds[0]->SetVolume(0.5f);
    EXPECT_TRUE(sounds[0]->Play(0, CNSound::kLooping));
    EXPECT_TRUE(sounds[0]->HasSource());
    EXPECT_EQ(sounds[0]->Millibels(), -437);
    const double half = Rms(Measure());
    sounds[0]->SetVolume(1);
    EXPECT_NEAR(half / Rms(Measure()), 0.605, 0.01); // the settings came along with the new source
}

TEST_F(DeviceSounds, PlayingSoundsKeepTheirSources)
{
    LogCapture log;
    int made = 0;
    // Every sound loops, so none is idle to lend its source. Loading stops at the first null,
    // which must come between 200 and 300 loads and be logged.
    for (; made < 300; ++made) {
        CountedPtr<CNSound> sound = m_system->LoadSound("tone.wav", false, true);
        if (!sound)
            break;
        sound->Play(0, CNSound::kLooping);
    }
    EXPECT_LT(made, 300);
    EXPECT_GT(made, 200);
    EXPECT_TRUE(log.Contains("no sound source is left"));
}
