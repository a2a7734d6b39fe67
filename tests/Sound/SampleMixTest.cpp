// The sample game's mix as its player hears it: the sounds and music that the sample builder synthesizes, played
// on the loopback device through the sound system and the music task at the volumes the game gives them with the
// sample's own settings (sample/config.cfg), and measured in dB of full scale. The menu's theme sets the scale: the
// race's track, the car's engine in each view, the guns and the pickups sit near it, and no effect's peak stands
// far above the race it is heard in.

#include "Core/ConfigRegistry.h"
#include "Core/Sound.h"
#include "Platform/Video/AudioLoopback.h"
#include "Sound/DeviceSoundSystem.h"
#include "Sound/MusicTask.h"
#include "Sound/SoundTestSupport.h"
#include "soundwriters/SampleRaceMusic.h"
#include "soundwriters/SampleSounds.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

using namespace soundtest;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;      // the device's rate with the sample's settings (the default frequency)
constexpr double kNear = 6;       // dB a sound of the race may lie from the menu's music
constexpr double kAbove = 12;     // dB an effect's peak may stand over the race
constexpr double kWindow = 0.05;  // seconds: a short sound's level is that of its loudest 50 ms
constexpr int kSlice = 1024;      // frames rendered between two passes of the music task

// The player's car's sounds play at a share of the sound volume, the race level's for each view (chase, far, nose).
constexpr float kCarShares[] = {0.3f, 0.35f, 0.4f};
// The engine's pitch standing and at its top speed.
constexpr float kIdlePitch = 0.5f, kTopPitch = 3.0f;

double Decibels(double value)
{
    return 20 * std::log10(std::max(value, 1e-3) / 32768);
}

/// RMS of every sample, both channels, in dB of full scale.
double Level(const std::vector<int16_t>& stereo)
{
    return Decibels(Rms(stereo));
}

/// The RMS of the loudest window of `seconds`.
double LoudestLevel(const std::vector<int16_t>& stereo, double seconds)
{
    const size_t window = std::min(stereo.size(), static_cast<size_t>(seconds * kRate) * 2);
    double sum = 0, loudest = 0;
    for (size_t i = 0; i < stereo.size(); ++i) {
        sum += double(stereo[i]) * stereo[i];
        if (i >= window)
            sum -= double(stereo[i - window]) * stereo[i - window];
        loudest = std::max(loudest, sum);
    }
    return Decibels(window ? std::sqrt(loudest / double(window)) : 0);
}

double PeakLevel(const std::vector<int16_t>& stereo)
{
    int peak = 0;
    for (int16_t v : stereo)
        peak = std::max(peak, std::abs(int(v)));
    return Decibels(peak);
}

/// A float setting of a config.cfg text ("name = value" lines).
float Setting(const std::string& config, const std::string& name)
{
    std::istringstream lines(config);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && line.substr(0, line.find_first_of(" =")) == name)
            return std::stof(line.substr(equals + 1));
    }
    ADD_FAILURE() << "sample/config.cfg sets no " << name;
    return 0;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SampleMix : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_loopback.IsOpen());
        std::string error;
        ASSERT_TRUE(soundwriters::WriteSampleSounds(m_folder.Dir().Path(), error)) << error;
        ASSERT_TRUE(soundwriters::WriteSampleRaceMusic(m_folder.Dir().Path(), error)) << error;
        const fs::path sample = fs::path(VX_SOURCE_DIR) / "sample";
        m_folder.WriteText("Data/Sounds/Sounds.dat", ReadFile(sample / "Data/Sounds/Sounds.dat"));
        const std::string config = ReadFile(sample / "config.cfg");
        Config::soundVolume = Setting(config, "soundVolume");
        Config::musicVolume = Setting(config, "musicVolume");
        // As the application does: the music task first, then the sound system, which gives it its volume.
        m_music = std::make_unique<MusicTask>(MusicStream::Feeding::Manual);
        m_system = std::make_unique<DeviceSoundSystem>();
        ASSERT_EQ(m_system->Init(nullptr), 1);
        m_system->SetListenerPosition({0, 0, 0}, {0, 0, 0});
        m_system->SetListenerOrientation({0, 0, 1}, {0, -1, 0});
    }
    void TearDown() override
    {
        m_system.reset();
        m_music.reset();
        Config::soundVolume = m_savedSound;
        Config::musicVolume = m_savedMusic;
    }

    /// Renders `seconds` with a pass of the music task before each slice.
    std::vector<int16_t> Render(double seconds)
    {
        std::vector<int16_t> out;
        for (int done = 0; done < seconds * kRate; done += kSlice) {
            m_music->Update();
            const std::vector<int16_t> slice = m_loopback.Render(kSlice);
            out.insert(out.end(), slice.begin(), slice.end());
        }
        return out;
    }

    /// A track of Data\Music played whole, looped as the menu plays its theme.
    std::vector<int16_t> Track(const std::string& name, double seconds)
    {
        EXPECT_TRUE(m_music->Play(name, true)) << name;
        EXPECT_TRUE(m_music->Start());
        Render(0.1); // the gain and the first buffers settle
        return Render(seconds);
    }

    /// A car's loop as the race plays it for the player's car: looping at the share of the sound volume.
    CountedPtr<CNSound> CarLoop(const std::string& file, float share, float pitch)
    {
        CountedPtr<CNSound> sound = m_system->LoadSound(file, false, true);
        EXPECT_TRUE(sound) << file;
        if (sound) {
            sound->SetVolume(Config::soundVolume * share);
            sound->SetFrequencyScale(pitch);
            sound->Play(0, CNSound::kLooping);
        }
        return sound;
    }

    /// An effect played once at the sound volume, from its start to a little past its end.
    std::vector<int16_t> Effect(const std::string& file)
    {
        CountedPtr<CNSound> sound = m_system->LoadSound(file, false, true);
        EXPECT_TRUE(sound) << file;
        if (!sound)
            return {};
        sound->Play(0, 0);
        std::vector<int16_t> out;
        do {
            const std::vector<int16_t> slice = m_loopback.Render(kSlice);
            out.insert(out.end(), slice.begin(), slice.end());
        } while (sound->IsPlaying() && out.size() < 10u * kRate * 2);
        return out;
    }

    GameFolder m_folder;
    AudioLoopback m_loopback{kRate};
    std::unique_ptr<MusicTask> m_music;
    std::unique_ptr<DeviceSoundSystem> m_system;
    float m_savedSound = Config::soundVolume, m_savedMusic = Config::musicVolume;
};

} // namespace

TEST_F(SampleMix, TheRaceSitsNearTheMenusMusicAndNoEffectStandsFarAboveIt)
{
    const double menu = Level(Track("theme.ogg", 20));
    const double raceMusic = Level(Track("race.ogg", 16));
    EXPECT_NEAR(raceMusic, menu, kNear) << "the race's track against the menu's theme";

    // The engine in each view, standing and at top speed.
    for (float share : kCarShares)
        for (float pitch : {kIdlePitch, kTopPitch}) {
            CountedPtr<CNSound> engine = CarLoop("main.wav", share, pitch);
            Render(0.1);
            const double level = Level(m_loopback.Render(kRate));
            if (engine)
                engine->Stop();
            EXPECT_NEAR(level, menu, kNear) << "the engine at the share " << share << ", pitch " << pitch;
        }

    // The race as it is heard between the events: its track and the engine standing in the chase view.
    CountedPtr<CNSound> engine = CarLoop("main.wav", kCarShares[0], kIdlePitch);
    const double race = Level(Track("race.ogg", 16));
    if (engine)
        engine->Stop();
    m_music->Stop();
    Render(0.1);

    // The tyres' squeal and the nitro's hiss, in the view that hears them loudest: cues under the race.
    for (const char* file : {"vizg.wav", "nitro.wav"}) {
        CountedPtr<CNSound> loop = CarLoop(file, kCarShares[2], 1);
        Render(0.1);
        const std::vector<int16_t> heard = m_loopback.Render(kRate);
        if (loop)
            loop->Stop();
        EXPECT_LE(PeakLevel(heard), race + kAbove) << file << " over the race at " << race << " dB";
    }

    // Every effect: the guns' launches and hits, the pickups, the crashes, the lightning, the menus' clicks.
    for (const auto& entry : fs::directory_iterator(m_folder.Path("Data/Sounds"))) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".wav" || file == "main.wav" || file == "vizg.wav" || file == "nitro.wav")
            continue;
        const std::vector<int16_t> effect = Effect(file);
        EXPECT_NEAR(LoudestLevel(effect, kWindow), menu, kNear) << file;
        EXPECT_LE(PeakLevel(effect), race + kAbove) << file << " over the race at " << race << " dB";
    }
}
