#pragma once
// The sample level's meshes and terrain textures, written by the sample builder beside the level file: scenery,
// gates, the visible track, the road physics grid and the two terrain maps (32-bit DDS). Their descriptions are
// text sources in sample/Data/Meshes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace levelwriter {

/// An uncompressed 32-bit DDS (one level, top row first) of B, G, R, A pixels.
std::vector<uint8_t> EncodeDds(uint32_t width, uint32_t height, const uint8_t* bgra);

/// Writes the meshes into GAME/Data/Meshes and "level1\color.dds", "level1\detail1.dds" into GAME/Data/Textures (only
/// files whose bytes change); false with `error` naming the file that cannot be written.
bool WriteSampleLevelAssets(const std::filesystem::path& game, std::string& error);

} // namespace levelwriter
