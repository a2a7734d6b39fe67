#pragma once
// The sample's fonts and interface pictures, drawn at build time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// The looks of the menu texture (0xAARRGGBB), each a 16x16 cell of its top row from the left.
constexpr uint32_t kMenuPanel = 0xFF203060;
constexpr uint32_t kMenuNormal = 0xFF3060C0;
constexpr uint32_t kMenuOver = 0xFFC0A030;
constexpr uint32_t kMenuPressed = 0xFFC03030;
constexpr uint32_t kMenuCursor = 0xFF30C030;
constexpr uint32_t kMenuMarker = 0xFFE0E0E0;
constexpr uint32_t kMenuWarn = 0xFFE07020;
constexpr uint32_t kMenuDim = 0xFF404048;
constexpr uint32_t kMenuGood = 0xFF30C0C0;

/// Writes the fonts "small" (256x160, 16-pixel cells) and "large" (512x320, 32-pixel cells): their textures in
/// Data/Textures and glyph files in Data/Fonts.
bool WriteSampleFonts(const std::filesystem::path& game, std::string& error);
/// menu.tga: 256x16, the nine looks above.
std::vector<uint8_t> MenuTexture();
/// flare.tga: 512x512, white discs and rings in the alpha.
std::vector<uint8_t> FlareTexture();
