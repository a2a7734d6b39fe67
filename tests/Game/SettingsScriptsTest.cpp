#include "Core/ConfigRegistry.h"
#include "Core/Music.h"
#include "Core/Timer.h"
#include "GameTestSupport.h"
#include "Platform/Video/AudioLoopback.h"
#include "Sound/DeviceSound.h"
#include "Sound/DeviceSoundSystem.h"
#include "Sound/SoundTestSupport.h"

class SettingsScripts : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        m_saved = {Config::soundVolume, Config::musicVolume, Config::mouse, g_timeScale};
        m_difficulty = Config::cam_speed;
        m_weather = Config::weather;
    }
    void TearDown() override
    {
        Config::soundVolume = m_saved[0];
        Config::musicVolume = m_saved[1];
        Config::mouse = m_saved[2];
        g_timeScale = m_saved[3];
        Config::cam_speed = m_difficulty;
        Config::weather = m_weather;
        GameTest::TearDown();
    }

private:
    std::vector<float> m_saved;
    int32_t m_difficulty = 0;
    int32_t m_weather = 0;
};

TEST_F(SettingsScripts, ValuesGoToTheSettings)
{
    LogCapture outside;
    ASSERT_EQ(Run("SetSoundVolume(0.25); SetMusicVolume(1.5); SetMouse(-0.5); SetDifficulty(2.9);"
                  "s = GetSoundVolume(); m = GetMusicVolume(); x = GetMouse()"),
              "");
    EXPECT_EQ(Global("s"), "0.25");
    EXPECT_EQ(Global("m"), "1.5"); // outside 0 to 1 passes as it is, said in the log
    EXPECT_TRUE(outside.Contains("SetMusicVolume: 1.5 is outside 0..1"));
    EXPECT_FALSE(outside.Contains("SetSoundVolume"));
    EXPECT_EQ(Global("x"), "-0.5");
    EXPECT_EQ(Config::cam_speed, 2);
    LogCapture log;
    ASSERT_EQ(Run("SetSoundVolume(0/0); SetMusicVolume(1/0); SetMouse(-1/0); SetTemp(0/0)"), "");
    EXPECT_EQ(Config::soundVolume, 0.25f);
    EXPECT_EQ(Config::musicVolume, 1.5f);
    EXPECT_EQ(Config::mouse, -0.5f);
    EXPECT_EQ(g_timeScale, 1.0f);
    EXPECT_TRUE(log.Contains("SetTemp"));
}

TEST_F(SettingsScripts, WeatherDifficultyAndBrightness)
{
    Config::weather = 0;
    Data().easyMode = true;
    ASSERT_EQ(Run("w = IsWeather(); d = GetDifficult(); b = GetBrightness(); r = GetCurrentResolution()"), "");
    EXPECT_EQ(Global("w"), "false");
    EXPECT_EQ(Global("d"), "1");
    EXPECT_EQ(Global("b"), std::to_string(Config::plane).substr(0, 3));
    EXPECT_EQ(Global("r"), std::to_string(Config::screenWidth));
}

TEST_F(SettingsScripts, TimeScaleHalvesFrameSteps)
{
    int64_t now = 0;
    CPGlobalTimer timer([&now] { return now; });
    ASSERT_TRUE(timer.Start());
    now += 40'000'000;
    timer.Update();
    EXPECT_FLOAT_EQ(g_frameTime, 0.04f);
    ASSERT_EQ(Run("SetTemp(0.5); t = GetTemp()"), "");
    EXPECT_EQ(Global("t"), "0.5");
    now += 40'000'000;
    timer.Update();
    EXPECT_FLOAT_EQ(g_frameTime, 0.02f) << "every later frame steps by half its time";
}

namespace {
class RecordingMusic final : public CPMusic {
public:
    bool Play(const std::string& name, bool loop) override
    {
        log += "Play(" + name + "," + (loop ? "1" : "0") + ") ";
        return true;
    }
    bool Start() override
    {
        log += "Start ";
        return CPMusic::Start();
    }
    void Stop() override { log += "Stop "; }
    bool SetVolume(float value) override
    {
        volume = value;
        return true;
    }
    std::string TrackName() const override { return "track.ogg"; }
    void Update() override {}
    int32_t TaskKind() const override { return 3; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string log;
    float volume = -1;
};
} // namespace

TEST_F(SettingsScripts, MusicWithoutLoopIsPlayedThenStarted)
{
    RecordingMusic music;
    ASSERT_EQ(Run("PlayMusicNoLoop('theme.ogg'); PlayMusicNoLoop({}); StopPlayingMusic()"), "");
    EXPECT_EQ(music.log, "Play(theme.ogg,0) Start Stop ");
}

TEST_F(SettingsScripts, MusicNameAndVolumeComeFromTheMusicTask)
{
    ASSERT_EQ(Run("n = GetMusicName()"), "");
    EXPECT_EQ(Global("n"), "") << "no music task";
    RecordingMusic music;
    ASSERT_EQ(Run("n = GetMusicName(); SetMusicVolume(0.75)"), "");
    EXPECT_EQ(Global("n"), "track.ogg");
    EXPECT_EQ(music.volume, 0.75f) << "the playing track hears the change at once";
    EXPECT_EQ(Config::musicVolume, 0.75f);
}

TEST_F(SettingsScripts, VolumesReachWhatPlaysAndStopSoundsSilencesEverySound)
{
    AudioLoopback loopback(22050);
    ASSERT_TRUE(loopback.IsOpen());
    std::string error;
    std::filesystem::create_directories(m_folder.Path() / "Data/Sounds");
    ASSERT_TRUE(WriteSoundFile(m_folder.Path() / "Data/Sounds/tone.wav", SoundFileFormat::Wave16,
                               soundtest::Sine(440, 2.0), error))
        << error;
    Write("Data/Sounds/Sounds.dat", "named;tone.wav;2d\n");
    GetPathResolver().ClearCache();
    const float globalVolume = GetGlobalSoundVolume();
    {
        RecordingMusic music;
        DeviceSoundSystem system;
        ASSERT_EQ(system.Init(nullptr), 1);
        CountedPtr<CNSound> named = system.GetSound("named");
        CountedPtr<CNSound> loaded = system.LoadSound("tone.wav", false, true);
        auto* namedSound = dynamic_cast<DeviceSound*>(named.Get());
        auto* loadedSound = dynamic_cast<DeviceSound*>(loaded.Get());
        ASSERT_TRUE(namedSound && loadedSound);
        named->Play(0, CNSound::kLooping);
        loaded->Play(0, CNSound::kLooping);
        loopback.Render(4096);

        ASSERT_EQ(Run("SetSoundVolume(0.25); v = GetSoundVolume(); SetMusicVolume(0.5)"), "");
        EXPECT_EQ(Global("v"), "0.25");
        EXPECT_EQ(namedSound->Millibels(), -2214);
        EXPECT_EQ(loadedSound->Millibels(), -2214);
        EXPECT_EQ(music.volume, 0.5f);
        EXPECT_EQ(Config::musicVolume, 0.5f);

        ASSERT_EQ(Run("StopSounds()"), "");
        EXPECT_FALSE(named->IsPlaying());
        EXPECT_FALSE(loaded->IsPlaying());
        EXPECT_EQ(namedSound->PlayPosition(), 0) << "the named sounds start again from the top";
        EXPECT_GT(loadedSound->PlayPosition(), 0) << "the others stop where they are";
        loopback.Render(1024);
        EXPECT_LT(soundtest::Rms(loopback.Render(2048)), soundtest::kSilence);
    }
    SetAllSoundsVolume(globalVolume);
    ASSERT_EQ(Run("StopSounds()"), "") << "without a sound system nothing happens";
}
