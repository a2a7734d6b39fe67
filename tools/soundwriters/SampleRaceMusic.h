#pragma once
// The sample game's second music track, played during races: faster than the menu's theme, synthesized like it.

#include <filesystem>
#include <string>

namespace soundwriters {

/// Writes GAME/Data/Music/race.ogg (16 s, stereo) unless it holds that already.
bool WriteSampleRaceMusic(const std::filesystem::path& game, std::string& error);

} // namespace soundwriters
