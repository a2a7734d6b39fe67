#pragma once
// Where the sample's sounds and music sit, in dB of full scale (1.0 is full scale), and the scaling that puts them
// there. The game plays each at a volume of its own: the effects at the whole sound volume (0 dB at the sample's
// 0.9), the music at the music volume (about -4 dB at the sample's 0.5), and the car's engine, skid and nitro
// loops at the race level's share of the sound volume (0.3 to 0.4 of it on the volume curve: 20 to 12 dB down at
// 0.9). So the loops are driven into soft saturation and made as loud as the format holds, the music a little
// louder than the effects, and each effect is scaled by its loudest moment: in a race the engine, the guns and
// the pickups then sit within a few dB of the menu's music, and no effect stands far out of the race.

#include "Platform/Audio/SoundFile.h"

#include <vector>

namespace soundwriters {

constexpr double kEffectLevel = -21;      ///< an effect's loudest 50 ms (RMS)
constexpr double kEffectWindow = 0.05;    ///< seconds
constexpr double kThemeLevel = -19.5;     ///< the menu's theme, RMS over the whole track
constexpr double kRaceMusicLevel = -21;   ///< the race's track, a little under the theme, for the engine's sake
constexpr double kLoopPeak = 0.97;        ///< the car's loops, after their saturation

/// RMS of the loudest `seconds` of interleaved `values` (`rate` frames a second), in dB of
/// full scale; the whole when it is shorter. -inf for silence.
double LoudestLevel(const std::vector<double>& values, int channels, int rate, double seconds);
/// RMS of the whole, in dB of full scale.
double Level(const std::vector<double>& values);
/// 16-bit samples of interleaved values, full scale (1.0) as 32,000; beyond it they are clipped.
SoundData ToSound(const std::vector<double>& values, int channels, int rate);
/// Multiplies every value so that `measured` dB of full scale becomes `wanted`.
void ScaleLevel(std::vector<double>& values, double measured, double wanted);

} // namespace soundwriters
