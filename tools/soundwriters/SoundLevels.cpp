/*
 * Measures RMS levels in dB of full scale, scales values to a wanted level and converts them to
 * 16-bit samples. Decibels gives -inf for empty or silent input, and ScaleLevel then leaves the
 * values as they are.
 */
#include "soundwriters/SoundLevels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace soundwriters {
namespace {

double Decibels(double sumOfSquares, size_t count)
{
    if (count == 0 || sumOfSquares <= 0)
        return -std::numeric_limits<double>::infinity();
    return 10 * std::log10(sumOfSquares / double(count));
}

} // namespace

double LoudestLevel(const std::vector<double>& values, int channels, int rate, double seconds)
{
    // The window is seconds times rate frames times channels values, capped at the whole length:
    // 0.05 s at 22,050 Hz mono gives 1,102 values.
    const size_t window = std::min(values.size(), static_cast<size_t>(seconds * rate) * size_t(std::max(channels, 1)));
    if (window == 0)
        return Decibels(0, 0);
    // A running sum over the window; the loudest window's sum of squares.
    double sum = 0;
    for (size_t i = 0; i < window; ++i)
        sum += values[i] * values[i];
    double loudest = sum;
    // Slides the window one value at a time, adding the newest square and dropping the oldest.
    for (size_t i = window; i < values.size(); ++i) {
        sum += values[i] * values[i] - values[i - window] * values[i - window];
        loudest = std::max(loudest, sum);
    }
    return Decibels(loudest, window);
}

double Level(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v * v;
    return Decibels(sum, values.size());
}

SoundData ToSound(const std::vector<double>& values, int channels, int rate)
{
    SoundData data;
    data.channels = channels;
    data.sampleRate = rate;
    data.samples.reserve(values.size());
    for (double v : values)
        data.samples.push_back(static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32000.0));
    return data;
}

void ScaleLevel(std::vector<double>& values, double measured, double wanted)
{
    if (!std::isfinite(measured))
        return;
    // A measured -27 dB and a wanted -21 dB give a factor of 10^(6/20), about 2.0.
    const double factor = std::pow(10.0, (wanted - measured) / 20);
    for (double& v : values)
        v *= factor;
}

} // namespace soundwriters
