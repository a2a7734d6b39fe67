#include "soundwriters/SampleRaceMusic.h"

#include "soundwriters/SoundFileRefresh.h"
#include "soundwriters/SoundLevels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fs = std::filesystem;

namespace soundwriters {
namespace {

/// A driving bass of eighth notes and a square-ish lead over E, D, C, D, a kick on every beat, 16 seconds.
SoundData RaceTrack()
{
    constexpr int rate = 44100;
    constexpr double seconds = 16.0;
    constexpr double beat = 0.4; // 150 beats a minute
    const auto frames = static_cast<size_t>(seconds * rate);
    const double roots[] = {82.41, 73.42, 65.41, 73.42}; // E, D, C, D
    const double lead[] = {4.0, 3.0, 4.0, 4.7568, 4.0, 3.0, 2.6697, 3.0};
    std::vector<double> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double root = roots[static_cast<int>(t / (8 * beat)) % 4];
        const double inEighth = std::fmod(t, beat / 2);
        const double inBeat = std::fmod(t, beat);
        const double bass = std::sin(2 * std::numbers::pi * root * t) * std::exp(-5.0 * inEighth) * 0.35;
        const double note = root * lead[static_cast<int>(t / (beat / 2)) % 8];
        const double tone = std::sin(2 * std::numbers::pi * note * t);
        const double square = (tone + std::sin(6 * std::numbers::pi * note * t) / 3) * std::exp(-3.0 * inEighth) * 0.12;
        const double kick = std::sin(2 * std::numbers::pi * (50 + 100 * std::exp(-30 * inBeat)) * inBeat) *
                            std::exp(-12.0 * inBeat) * 0.4;
        // Quiet ends, so that the track can follow itself or the theme without a click.
        const double edge = std::min({1.0, t / 0.02, (seconds - t) / 0.02});
        stereo[2 * i] = (bass + kick + square * 0.7) * edge;
        stereo[2 * i + 1] = (bass + kick + square * 1.3) * edge;
    }
    ScaleLevel(stereo, Level(stereo), kRaceMusicLevel);
    return ToSound(stereo, 2, rate);
}

} // namespace

bool WriteSampleRaceMusic(const fs::path& game, std::string& error)
{
    const fs::path music = game / "Data" / "Music";
    std::error_code failed;
    fs::create_directories(music, failed);
    return WriteIfChanged(music / "race.ogg", SoundFileFormat::OggVorbis, RaceTrack(), error);
}

} // namespace soundwriters
