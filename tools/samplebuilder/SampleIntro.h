#pragma once
// The sample game's intro film, drawn and scored here: a road at dusk running toward a rising sun, an engine
// sound climbing to a chord. Data\Video\intro.avi; main.lua plays it at start-up.

#include <filesystem>
#include <string>

/// Writes GAME/Data/Video/intro.avi (4 s, 320 x 240, 25 frames a second, stereo sound) unless it exists.
bool WriteSampleIntro(const std::filesystem::path& game, std::string& error);
