#include "soundwriters/SampleSounds.h"

#include "Platform/Audio/SoundFile.h"
#include "soundwriters/SoundFileRefresh.h"
#include "soundwriters/SoundLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace fs = std::filesystem;

namespace soundwriters {
namespace {

constexpr int kRate = 22050;

/// One layer of a sound: a tone gliding from one frequency to another (equal: a steady tone), or noise.
struct Layer {
    enum Kind { Tone, Noise } kind;
    double startHz = 0, endHz = 0; ///< for noise: the low-pass cut-off at the start and the end
    double amplitude = 0.5;
    double attack = 0.005, decay = 0; ///< seconds; decay 0 holds the level to the end
};

/// A sound: its file, its length and its layers. A loop's tones are rounded to whole cycles so that its end
/// meets its start, and its noise is cross-faded over the seam. The layers' amplitudes weigh them against each
/// other; the sound's level is set afterwards (SoundLevels.h): a car's loop, which has a drive, is saturated by
/// it and scaled to full scale, any other sound scaled by its loudest moment.
struct Definition {
    const char* file;
    double seconds;
    bool loop;
    std::vector<Layer> layers;
    double drive = 0;
};

/// A tone gliding from one frequency to another, and noise low-passed at a cut-off moving from one to another.
Layer Tone(double fromHz, double toHz, double amplitude, double attack = 0.005, double decay = 0)
{
    return {Layer::Tone, fromHz, toHz, amplitude, attack, decay};
}
Layer Hiss(double fromHz, double toHz, double amplitude, double attack = 0.005, double decay = 0)
{
    return {Layer::Noise, fromHz, toHz, amplitude, attack, decay};
}

const std::vector<Definition>& Definitions()
{
    static const std::vector<Definition> definitions = {
        {"slam.wav", 0.45, false, {Hiss(1800, 300, 0.7, 0.002, 0.3), Tone(90, 45, 0.6, 0.002, 0.35)}},
        {"fast.wav", 0.5, false, {Tone(300, 1200, 0.5, 0.01, 0.45)}},
        {"chik.wav", 0.08, false, {Hiss(6000, 4000, 0.6, 0.001, 0.06)}},
        {"bonus_fast.wav", 0.4, false, {Tone(660, 1320, 0.45, 0.005, 0.35)}},
        {"bonus_slow.wav", 0.5, false, {Tone(880, 330, 0.45, 0.005, 0.45)}},
        {"bonus_minus.wav", 0.35, false, {Tone(220, 220, 0.5, 0.005, 0.3), Tone(233, 233, 0.3, 0.005, 0.3)}},
        {"bonus_plus.wav", 0.35, false, {Tone(523, 523, 0.4, 0.005, 0.3), Tone(784, 784, 0.3, 0.005, 0.3)}},
        {"enter_sumrak.wav", 1.2, false, {Tone(110, 55, 0.5, 0.2, 1.0), Hiss(400, 100, 0.3, 0.3, 0.9)}},
        {"undo_weapon.wav", 0.2, false, {Tone(700, 350, 0.45, 0.003, 0.18)}},
        {"change_weapon.wav", 0.2, false, {Tone(350, 700, 0.45, 0.003, 0.18), Hiss(5000, 5000, 0.15, 0.001, 0.05)}},
        // The shots' launches (Data\shots.txt) and the sparks where they hit.
        {"shot_gun.wav", 0.12, false, {Hiss(5000, 1500, 0.3, 0.001, 0.1), Tone(180, 90, 0.15, 0.001, 0.08)}},
        {"shot_hmgun.wav", 0.15, false, {Hiss(3500, 900, 0.35, 0.001, 0.13), Tone(120, 60, 0.2, 0.001, 0.1)}},
        {"shot_shotgun.wav", 0.3, false, {Hiss(2500, 400, 0.4, 0.001, 0.28), Tone(80, 40, 0.25, 0.001, 0.2)}},
        {"shot_rocket.wav", 0.6, false, {Hiss(600, 3000, 0.3, 0.02, 0.5), Tone(150, 300, 0.1, 0.02, 0.5)}},
        {"shot_plasma.wav", 0.35, false, {Tone(1200, 300, 0.225, 0.003, 0.3), Tone(1800, 450, 0.1, 0.003, 0.3)}},
        {"shot_gauss.wav", 0.4, false, {Tone(200, 2400, 0.225, 0.01, 0.3), Hiss(7000, 7000, 0.075, 0.001, 0.2)}},
        // The flame thrower's roar, launched with each flame: a new launch cuts the last one short, so that it
        // roars on for as long as the trigger is held.
        {"shot_flame.wav", 0.15, false, {Hiss(1200, 800, 0.45, 0.01), Tone(70, 60, 0.2, 0.01)}},
        {"shot_super.wav", 1.0, false, {Tone(90, 30, 0.3, 0.01, 0.9), Hiss(6000, 500, 0.25, 0.005, 0.9)}},
        {"hit.wav", 0.15, false, {Hiss(8000, 2000, 0.5, 0.001, 0.12)}},
        // Loops: the engine's hum, the tyres' squeal, the nitro's hiss (the car's, driven), the lightning's crackle.
        // The engine idles at half its pitch: its harmonics reach up to where small speakers play them even then,
        // so the hum is heard over the music.
        {"main.wav", 1.0, true,
         {Tone(110, 110, 0.3), Tone(220, 220, 0.3), Tone(330, 330, 0.2), Tone(440, 440, 0.15), Tone(660, 660, 0.1),
          Hiss(1400, 1400, 0.15)},
         4.0},
        {"vizg.wav", 0.5, true, {Tone(1210, 1210, 0.25), Tone(1830, 1830, 0.15), Hiss(3000, 3000, 0.1)}, 2.0},
        {"nitro.wav", 1.0, true, {Hiss(2500, 2500, 0.5)}, 2.0},
        {"korvath.wav", 0.8, true, {Hiss(8000, 8000, 0.45), Tone(60, 60, 0.3)}},
    };
    return definitions;
}

/// A deterministic noise source, so that every build writes the same files.
struct Noise {
    uint32_t state = 0x9E3779B9u;
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483648.0 - 1.0;
    }
};

std::vector<double> Render(const Definition& definition)
{
    const auto frames = static_cast<size_t>(definition.seconds * kRate);
    // Loops render a little more and fade the extra into their start.
    const size_t fade = definition.loop ? frames / 8 : 0;
    std::vector<double> out(frames + fade, 0.0);
    Noise noise;
    for (const Layer& layer : definition.layers) {
        double phase = 0, low = 0;
        double startHz = layer.startHz, endHz = layer.endHz;
        if (definition.loop && layer.kind == Layer::Tone)
            startHz = endHz = std::max(1.0, std::round(startHz * definition.seconds)) / definition.seconds;
        for (size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double along = std::min(1.0, t / definition.seconds);
            const double hz = startHz + (endHz - startHz) * along;
            double level = layer.attack > 0 ? std::min(1.0, t / layer.attack) : 1.0;
            if (layer.decay > 0)
                level *= std::exp(-3.0 * t / layer.decay);
            double value;
            if (layer.kind == Layer::Tone) {
                phase += 2 * std::numbers::pi * hz / kRate;
                value = std::sin(phase);
            } else {
                const double k = 1.0 - std::exp(-2 * std::numbers::pi * hz / kRate); // one-pole low-pass
                low += k * (noise.Next() - low);
                value = low * 2.0;
            }
            out[i] += layer.amplitude * (definition.loop ? 1.0 : level) * value;
        }
    }
    if (definition.loop) {
        for (size_t i = 0; i < fade; ++i) {
            const double w = double(i) / fade;
            out[i] = out[i] * w + out[frames + i] * (1 - w);
        }
        out.resize(frames);
    } else if (!out.empty()) {
        // The last milliseconds fade out, so that a sound cut at its end does not click.
        const size_t tail = std::min<size_t>(out.size(), kRate / 200);
        for (size_t i = 0; i < tail; ++i)
            out[out.size() - 1 - i] *= double(i) / tail;
    }
    return out;
}

/// Puts a rendered sound at its level: a car's loop saturated by its drive and scaled to full scale, any other
/// sound scaled by its loudest moment.
void SetLevel(const Definition& definition, std::vector<double>& values)
{
    if (definition.drive > 0) {
        double peak = 0;
        for (double& v : values) {
            v = std::tanh(definition.drive * v);
            peak = std::max(peak, std::fabs(v));
        }
        ScaleLevel(values, 20 * std::log10(peak), 20 * std::log10(kLoopPeak));
    } else {
        ScaleLevel(values, LoudestLevel(values, 1, kRate, kEffectWindow), kEffectLevel);
    }
}

/// The theme: a bass line and an arpeggio over four chords, two bars each, 20 seconds, the arpeggio panned.
SoundData Theme()
{
    constexpr int rate = 44100;
    constexpr double seconds = 20.0;
    const auto frames = static_cast<size_t>(seconds * rate);
    const double roots[] = {110.0, 87.31, 130.81, 98.0}; // A, F, C, G
    const double chord[] = {1.0, 1.2599, 1.4983, 2.0};
    std::vector<double> stereo(frames * 2, 0.0);
    const double beat = 0.25; // seconds per arpeggio note
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const int bar = static_cast<int>(t / 2.5) % 4;
        const double root = roots[bar];
        const int step = static_cast<int>(t / beat);
        const double inNote = t - step * beat;
        const double note = root * 2.0 * chord[step % 4];
        const double arp = std::sin(2 * std::numbers::pi * note * t) * std::exp(-6.0 * inNote) * 0.3;
        const double bass =
            (std::sin(2 * std::numbers::pi * root * t) + 0.3 * std::sin(4 * std::numbers::pi * root * t)) * 0.25;
        const double pan = 0.5 + 0.4 * std::sin(2 * std::numbers::pi * t / 5.0);
        // The first and last 20 ms ramp, so that a loop of the track starts and ends quietly.
        const double edge = std::min({1.0, t / 0.02, (seconds - t) / 0.02});
        stereo[2 * i] = (bass + arp * (1 - pan)) * edge;
        stereo[2 * i + 1] = (bass + arp * pan) * edge;
    }
    ScaleLevel(stereo, Level(stereo), kThemeLevel);
    return ToSound(stereo, 2, rate);
}

} // namespace

bool WriteSampleSounds(const fs::path& game, std::string& error)
{
    const fs::path sounds = game / "Data" / "Sounds";
    const fs::path music = game / "Data" / "Music";
    std::error_code failed;
    fs::create_directories(sounds, failed);
    fs::create_directories(music, failed);
    for (const Definition& definition : Definitions()) {
        std::vector<double> values = Render(definition);
        SetLevel(definition, values);
        if (!WriteIfChanged(sounds / definition.file, SoundFileFormat::Wave16, ToSound(values, 1, kRate), error))
            return false;
    }
    return WriteIfChanged(music / "theme.ogg", SoundFileFormat::OggVorbis, Theme(), error);
}

} // namespace soundwriters
