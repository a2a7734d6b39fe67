/*
 * Checks the script functions that read and write the saved settings, the time scale, music and
 * sounds. Each test runs script text through Run and reads the results back with Global or
 * straight from the Config values. The fixture saves the settings these scripts touch before each
 * test and restores them after, so tests may change them freely. The round-trip test pairs each
 * setter call with one ConfigRegistry that writes config.cfg and a second that reads it back as a
 * fresh start would. The last test plays device sounds through an audio loopback and checks their
 * attenuation, how they stop, and that the output goes silent.
 */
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
        // Saved after the base setup, so what is kept is the state every test starts from; the
        // four floats share one vector, and TearDown reads them back in the same index order.
        m_saved = {Config::soundVolume, Config::musicVolume, Config::mouse, g_timeScale};
        m_difficulty = Config::cam_speed;
        m_weather = Config::weather;
    }
    void TearDown() override
    {
        // Restores before the base teardown, undoing whatever a script set, including the time
        // scale that SetTemp changes.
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
    ASSERT_EQ(Run("SetSoundVolume(0.25); SetMusicVolume(0.75); SetMouse(-0.5); SetDifficulty(2.9);"
                  "s = GetSoundVolume(); m = GetMusicVolume(); x = GetMouse()"),
              "");
    EXPECT_EQ(Global("s"), "0.25");
    EXPECT_EQ(Global("m"), "0.75");
    EXPECT_EQ(outside.Text(), "");
    EXPECT_EQ(Global("x"), "-0.5");
    // SetDifficulty writes cam_speed and drops the fraction, so 2.9 becomes 2.
    EXPECT_EQ(Config::cam_speed, 2);
    LogCapture log;
    // NaN and both infinities are refused by every setter here, so each setting keeps the value
    // from the first run and the time scale stays 1; the log names SetTemp among the refusals.
    ASSERT_EQ(Run("SetSoundVolume(0/0); SetMusicVolume(1/0); SetMouse(-1/0); SetTemp(0/0)"), "");
    EXPECT_EQ(Config::soundVolume, 0.25f);
    EXPECT_EQ(Config::musicVolume, 0.75f);
    EXPECT_EQ(Config::mouse, -0.5f);
    EXPECT_EQ(g_timeScale, 1.0f);
    EXPECT_TRUE(log.Contains("SetTemp"));
}

TEST_F(SettingsScripts, WhatAScriptSetsIsWhatTheNextStartKeeps)
{
    // A setter judges its value by the rule that reads config.cfg: a value the file's line would be refused for
    // (out of the setting's range or its type's), or no number, leaves the setting as it is, said in the log. So
    // the file written at the end never holds a line that the next start refuses. Each row: the call, the setting
    // it writes, and what the setting holds after it (the value before, 0.25 or -0.5 or 2, where refused) and what
    // the log says; rows without either only keep the round trip.
    const struct {
        const char* call;
        const char* setting;
        const char* holds;
        const char* said;
    } rows[] = {
        {"SetSoundVolume(16)", "soundVolume", "0.25", "SetSoundVolume: 16 is outside the setting's range, 0 to 1; "
                                                      "the setting keeps 0.25"},
        {"SetSoundVolume(2)", "soundVolume", "0.25", "outside the setting's range"},
        {"SetSoundVolume(1e9)", "soundVolume", "0.25", "outside the setting's range"},
        {"SetSoundVolume('0x10')", "soundVolume", "0.25", "SetSoundVolume: 16 is outside"},
        {"SetSoundVolume(-0.001)", "soundVolume", "0.25", "outside the setting's range"},
        {"SetSoundVolume('text')", "soundVolume", "0.25", "SetSoundVolume: the argument is not a number; the "
                                                          "setting keeps 0.25"},
        {"SetSoundVolume()", "soundVolume", "0.25", "SetSoundVolume: the argument is not a number"},
        {"SetSoundVolume(0/0)", "soundVolume", "0.25", "SetSoundVolume: nan is not a number"},
        {"SetMusicVolume(1.5)", "musicVolume", "0.25", "SetMusicVolume: 1.5 is outside the setting's range"},
        {"SetMusicVolume(-1/0)", "musicVolume", "0.25", "out of the range of a float setting"},
        {"SetMusicVolume({})", "musicVolume", "0.25", "SetMusicVolume: the argument is not a number"},
        {"SetMouse(-5)", "mouse", "-0.5", "SetMouse: -5 is below the setting's least value, -1; the setting keeps "
                                          "-0.5"},
        {"SetMouse(1e39)", "mouse", "-0.5", "SetMouse: 1e+39 is out of the range of a float setting"},
        {"SetMouse(true)", "mouse", "-0.5", "SetMouse: the argument is not a number"},
        {"SetDifficulty(5e9)", "cam_speed", "2", "SetDifficulty: 5e+09 is out of the range of an integer setting"},
        {"SetDifficulty('hard')", "cam_speed", "2", "SetDifficulty: the argument is not a number"},
        // Taken, as the next start reads them.
        {"SetSoundVolume(1)", "soundVolume", "1", ""},
        {"SetSoundVolume(0.99999999)", "soundVolume", "1", ""},
        {"SetSoundVolume('0.5')", "soundVolume", "0.5", ""},
        {"SetMusicVolume(0)", "musicVolume", "0", ""},
        {"SetMouse(-1)", "mouse", "-1", ""},
        {"SetMouse(-0.9999999)", "mouse", "-1", ""},
        {"SetMouse(3e38)", "mouse", "3e+38", ""},
        {"SetDifficulty(2.9)", "cam_speed", "2", ""},
        {"SetDifficulty(-2147483648.5)", "cam_speed", "-2147483648", ""},
        {"SetSoundVolume(1e-40)", "soundVolume", nullptr, nullptr},
        {"SetMouse(-1e-45)", "mouse", nullptr, nullptr},
    };
    const std::string file = "config.cfg";
    // The rows for 1e-40 and -1e-45 lie below float's normal range and check only that the value
    // read back matches the one written.
    for (const auto& row : rows) {
        // Every row starts from the same known values, 0.25, -0.5 and 2, so a refused call can be
        // seen keeping them.
        Config::soundVolume = Config::musicVolume = 0.25f;
        Config::mouse = -0.5f;
        Config::cam_speed = 2;
        std::string written;
        {
            ConfigRegistry registry;
            LogCapture log;
            ASSERT_EQ(Run(row.call), "") << row.call;
            // An empty said requires an empty log; a null said skips the log check, just as a null
            // holds skips the value check.
            if (row.said && *row.said) {
                EXPECT_TRUE(log.Contains(row.said)) << row.call << "\n" << log.Text();
            } else if (row.said) {
                EXPECT_EQ(log.Text(), "") << row.call;
            }
            // Taken before writing, so the text the file should give back is the one this run
            // produced. For example, SetSoundVolume('0x10') reads the text as 16, which is
            // refused, so written stays 0.25.
            written = registry.Find(row.setting)->ToString();
            if (row.holds) {
                EXPECT_EQ(written, row.holds) << row.call;
            }
            ASSERT_EQ(registry.WriteFile(file), S_OK);
        }
        // The next start: the defaults, then the file.
        Config::soundVolume = Config::musicVolume = 0.5f;
        Config::mouse = 0;
        Config::cam_speed = 0;
        ConfigRegistry registry;
        LogCapture log;
        ASSERT_TRUE(registry.ReadFile(file));
        // An empty log means no line of the written file was refused. This holds even for values
        // like SetMouse(3e38) and SetDifficulty(-2147483648.5), which sit just inside the float
        // and int32 ranges.
        EXPECT_EQ(log.Text(), "") << row.call << ": the next start refused a line";
        EXPECT_EQ(registry.Find(row.setting)->ToString(), written) << row.call;
    }
}

TEST_F(SettingsScripts, WeatherDifficultyAndBrightness)
{
    Config::weather = 0;
    Data().easyMode = true;
    // easyMode set to true gives 1 from GetDifficult, and weather 0 gives false from IsWeather.
    ASSERT_EQ(Run("w = IsWeather(); d = GetDifficult(); b = GetBrightness(); r = GetCurrentResolution()"), "");
    EXPECT_EQ(Global("w"), "false");
    EXPECT_EQ(Global("d"), "1");
    // std::to_string prints six decimals, so this only holds while the script's text for plane is
    // exactly the first three characters, as 0.5 is of 0.500000.
    EXPECT_EQ(Global("b"), std::to_string(Config::plane).substr(0, 3));
    EXPECT_EQ(Global("r"), std::to_string(Config::screenWidth));
}

TEST_F(SettingsScripts, TimeScaleHalvesFrameSteps)
{
    int64_t now = 0;
    // The timer reads time from the lambda, so the test moves the clock by hand; 40'000'000 ticks
    // make a 0.04 second frame, so a second is 1'000'000'000 ticks.
    CPGlobalTimer timer([&now] { return now; });
    ASSERT_TRUE(timer.Start());
    now += 40'000'000;
    timer.Update();
    EXPECT_FLOAT_EQ(g_frameTime, 0.04f);
    // SetTemp sets the time scale, and 0.5 turns the next 40'000'000 tick step from 0.04 into 0.02
    // seconds.
    ASSERT_EQ(Run("SetTemp(0.5); t = GetTemp()"), "");
    EXPECT_EQ(Global("t"), "0.5");
    now += 40'000'000;
    timer.Update();
    EXPECT_FLOAT_EQ(g_frameTime, 0.02f) << "every later frame steps by half its time";
}

namespace {
// Records each Play, Start and Stop call in log and the last volume in volume. Start also runs the
// base Start, while Stop only records. The tests rely on an instance merely existing for the music
// scripts to reach it.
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
    // -1 lies outside the 0 to 1 range the setters accept, so a 0.5 or 0.75 seen here came from a
    // call.
    float volume = -1;
};
} // namespace

TEST_F(SettingsScripts, MusicWithoutLoopIsPlayedThenStarted)
{
    RecordingMusic music;
    // The table in place of a name plays nothing, so the log holds one Play and one Start before
    // Stop; the false loop flag shows as 0.
    ASSERT_EQ(Run("PlayMusicNoLoop('theme.ogg'); PlayMusicNoLoop({}); StopPlayingMusic()"), "");
    EXPECT_EQ(music.log, "Play(theme.ogg,0) Start Stop ");
}

TEST_F(SettingsScripts, MusicNameAndVolumeComeFromTheMusicTask)
{
    ASSERT_EQ(Run("n = GetMusicName()"), "");
    // With no RecordingMusic alive, GetMusicName gives empty text instead of an error.
    EXPECT_EQ(Global("n"), "") << "no music task";
    RecordingMusic music;
    ASSERT_EQ(Run("n = GetMusicName(); SetMusicVolume(0.75)"), "");
    EXPECT_EQ(Global("n"), "track.ogg");
    EXPECT_EQ(music.volume, 0.75f) << "the playing track hears the change at once";
    EXPECT_EQ(Config::musicVolume, 0.75f);
}

TEST_F(SettingsScripts, VolumesReachWhatPlaysAndStopSoundsSilencesEverySound)
{
    // Mixes at 22050 samples a second into buffers the test can measure.
    AudioLoopback loopback(22050);
    ASSERT_TRUE(loopback.IsOpen());
    std::string error;
    // A two-second 440 Hz tone is written and listed in Sounds.dat as named; clearing the cache
    // lets the resolver see the new files.
    std::filesystem::create_directories(m_folder.Path() / "Data/Sounds");
    ASSERT_TRUE(WriteSoundFile(m_folder.Path() / "Data/Sounds/tone.wav", SoundFileFormat::Wave16,
                               soundtest::Sine(440, 2.0), error))
        << error;
    Write("Data/Sounds/Sounds.dat", "named;tone.wav;2d\n");
    GetPathResolver().ClearCache();
    // Put back with SetAllSoundsVolume after the block, so later tests start from the same level.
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
        // Rendering moves both sounds past their start before StopSounds, so the two positions
        // checked later can differ.
        loopback.Render(4096);

        ASSERT_EQ(Run("SetSoundVolume(0.25); v = GetSoundVolume(); SetMusicVolume(0.5)"), "");
        EXPECT_EQ(Global("v"), "0.25");
        // A sound got by name and one loaded by file take the same attenuation from
        // SetSoundVolume.
        EXPECT_EQ(namedSound->Millibels(), -2214);
        EXPECT_EQ(loadedSound->Millibels(), -2214);
        EXPECT_EQ(music.volume, 0.5f);
        EXPECT_EQ(Config::musicVolume, 0.5f);

        ASSERT_EQ(Run("StopSounds()"), "");
        EXPECT_FALSE(named->IsPlaying());
        EXPECT_FALSE(loaded->IsPlaying());
        EXPECT_EQ(namedSound->PlayPosition(), 0) << "the named sounds start again from the top";
        EXPECT_GT(loadedSound->PlayPosition(), 0) << "the others stop where they are";
        // The first render lets the stop take effect; only the next 2048 samples are measured
        // against the silence level.
        loopback.Render(1024);
        EXPECT_LT(soundtest::Rms(loopback.Render(2048)), soundtest::kSilence);
    }
    // The block has already destroyed the sound system and music, so the last StopSounds finds no
    // sound system.
    SetAllSoundsVolume(globalVolume);
    ASSERT_EQ(Run("StopSounds()"), "") << "without a sound system nothing happens";
}
