/*
 * Draws a 4-second intro film frame by frame and synthesises its stereo sound, then hands both to
 * VideoFixture to encode as an MJPEG AVI. DrawFrame goes in as a per-frame callback and receives a
 * BGR buffer and its row stride, while Score's samples are computed once and stored in the
 * fixture. WriteSampleIntro leaves an existing non-empty file alone and otherwise writes to a
 * ".new" sibling before renaming it into place.
 */
#include "samplebuilder/SampleIntro.h"

#include "Platform/VideoFixture/VideoFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fs = std::filesystem;

namespace {

// 100 frames at 25 a second make 4 s, and Score sizes its buffer from the same constants, so
// picture and sound end together.
constexpr int kWidth = 320, kHeight = 240, kFps = 25, kFrames = 100, kRate = 22050;

uint8_t Byte(double v)
{
    // Clamping before the cast keeps out-of-range doubles from an undefined float-to-integer
    // conversion.
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

/// Frame k: a sky from violet to orange, a sun rising behind the horizon, a grey road narrowing toward it with
/// white stripes rushing closer, and a white flash over the last half second.
void DrawFrame(int k, uint8_t* bgr, int stride)
{
    const double t = double(k) / kFps;
    const int horizon = kHeight / 2;
    // The sun starts 30 px below the horizon, where only ground is drawn, and rises 20 px a
    // second: it reaches the horizon at t = 1.5 and stands about 49 px above it in the last frame
    // (t = 3.96).
    const double sunY = horizon + 30 - 20 * t, sunX = kWidth / 2.0;
    // Zero until t = 3.5, then a linear ramp; the last frame (k = 99) reaches 0.92, so the screen
    // never turns fully white.
    const double flash = std::max(0.0, (t - 3.5) / 0.5);
    for (int y = 0; y < kHeight; ++y) {
        // Rows are addressed by stride, not 3 * width, so a padded buffer works.
        uint8_t* row = bgr + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            double r, g, b;
            if (y < horizon) {
                const double up = 1.0 - double(y) / horizon; // 1 at the top
                r = 250 - 170 * up, g = 140 - 110 * up, b = 60 + 90 * up;
                const double d = std::hypot(x - sunX, y - sunY);
                if (d < 22)
                    r = 255, g = 230, b = 120;
            } else {
                // Reaches 119/120 on the bottom row, so the road's half-width stays near 152 px,
                // inside the 160 px half-screen.
                const double depth = double(y - horizon) / (kHeight - horizon); // 0 at the horizon
                const double half = 4 + depth * 150;
                const double off = std::fabs(x - kWidth / 2.0);
                r = 40 + 30 * depth, g = 70 + 50 * depth, b = 30; // fields
                if (off < half) {
                    r = g = b = 70 + 40 * depth; // the road
                    // Stripes a fixed distance apart along the road, moving toward the eye.
                    const double distance = 1.0 / std::max(depth, 0.02) + 6 * t;
                    if (off < half * 0.04 && std::fmod(distance, 2.0) < 1.0)
                        r = g = b = 240;
                }
            }
            // The bytes are stored as B, G, R, each blended toward 255 by the flash.
            row[3 * x + 0] = Byte(b + (255 - b) * flash);
            row[3 * x + 1] = Byte(g + (255 - g) * flash);
            row[3 * x + 2] = Byte(r + (255 - r) * flash);
        }
    }
}

/// An engine's hum rising through three and a half seconds, then an A major chord, the hum panned left to right.
std::vector<int16_t> Score()
{
    // 100 / 25 * 22050 = 88200 sample frames.
    const size_t frames = static_cast<size_t>(kFrames / double(kFps) * kRate);
    std::vector<int16_t> stereo(frames * 2);
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double hz = 60 + 50 * std::min(t, 3.5);
        // The phase is accumulated rather than computed as 2πft, so the waveform stays continuous
        // while the pitch glides from 60 Hz to 235 Hz.
        phase += 2 * std::numbers::pi * hz / kRate;
        // The three harmonics peak below 1.75 * 0.25 = 0.44. They fade in over 0.2 s and fade out
        // over 0.25 s after t = 3.5.
        const double hum = (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)) * 0.25 *
                           std::min(1.0, t / 0.2) * (t < 3.5 ? 1.0 : std::max(0.0, 1 - (t - 3.5) * 4));
        double chord = 0;
        if (t >= 3.5)
            for (double f : {220.0, 277.18, 329.63, 440.0})
                chord += std::sin(2 * std::numbers::pi * f * t) * 0.12 * std::exp(-2.0 * (t - 3.5));
        // The hum goes entirely to the left channel at t = 0 and entirely to the right by t = 3.5;
        // the chord goes equally to both.
        const double pan = std::min(t / 3.5, 1.0);
        // This ramps the last 441 samples (0.02 s) down to silence, so the track ends without a
        // click.
        const double edge = std::min(1.0, (frames - double(i)) / (0.02 * kRate));
        stereo[2 * i] = static_cast<int16_t>(std::clamp((hum * (1 - pan) + chord) * edge, -1.0, 1.0) * 32000);
        stereo[2 * i + 1] = static_cast<int16_t>(std::clamp((hum * pan + chord) * edge, -1.0, 1.0) * 32000);
    }
    return stereo;
}

} // namespace

bool WriteSampleIntro(const fs::path& game, std::string& error)
{
    const fs::path file = game / "Data" / "Video" / "intro.avi";
    std::error_code failed;
    // A failed existence check leaves the result false, so the film is built again.
    if (fs::exists(file, failed) && fs::file_size(file, failed) > 0)
        return true;
    VideoFixture film;
    film.codec = VideoFixture::Codec::Mjpeg;
    film.width = kWidth;
    film.height = kHeight;
    film.frames = kFrames;
    film.fps = kFps;
    film.soundRate = kRate;
    film.draw = DrawFrame;
    film.sound = Score();
    film.quality = 6;
    // Only a complete write is renamed to intro.avi, so a partial file is never kept by the size
    // check above.
    const fs::path temporary = fs::path(file).concat(".new");
    if (!WriteVideoFixture(temporary, film)) {
        error = "cannot write " + file.string();
        return false;
    }
    fs::rename(temporary, file, failed);
    if (failed) {
        error = file.string() + ": " + failed.message();
        return false;
    }
    return true;
}
