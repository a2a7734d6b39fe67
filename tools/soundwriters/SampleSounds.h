#pragma once
// The sample game's sounds and music, synthesized from small definitions (tones, chirps, noise) and written with
// the platform's sound-file writer: the effects that Data\Sounds\Sounds.dat lists, the cars' and the lightning's
// seamless loops, and the theme in Data\Music.

#include <filesystem>
#include <string>

namespace soundwriters {

/// Writes GAME/Data/Sounds/*.wav (16-bit mono, 22,050 Hz) and GAME/Data/Music/theme.ogg (20 s, stereo).
bool WriteSampleSounds(const std::filesystem::path& game, std::string& error);

} // namespace soundwriters
