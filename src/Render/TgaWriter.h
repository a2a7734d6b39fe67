#pragma once
// Writes TGA images: the fallback texture "error.tga" that the sample builder puts in Data\Textures, and small
// pictures that tools and tests make.

#include <cstdint>
#include <vector>

/// An uncompressed 32-bit TGA (top row first) of B, G, R, A pixels.
std::vector<uint8_t> EncodeTga(uint32_t width, uint32_t height, const uint8_t* bgra);
/// The fallback texture: 64x64, magenta and black squares of 8 pixels, magenta at the top left.
std::vector<uint8_t> MakeErrorTexture();
