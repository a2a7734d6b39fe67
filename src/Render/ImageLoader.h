#pragma once
// Turns image files held in memory into textures: TGA, PNG, JPEG and BMP through stb_image, DDS (DXT1/3/5 decoded
// in software, uncompressed 32-bit, mip levels, six-face cubes) through our own reader. Images keep the file's size
// and become B, G, R, A bytes with the top row first; mip levels the file lacks are built on the CPU (2x2 box).

#include "Platform/Gfx/GfxDevice.h"

#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage {
    D3DFORMAT format = D3DFMT_A8R8G8B8; ///< A8R8G8B8, or X8R8G8B8 (alpha bytes 255) for images without alpha
    bool cube = false;                  ///< six faces: +X, -X, +Y, -Y, +Z, -Z
    uint32_t width = 0, height = 0;
    uint32_t levels = 0;                ///< levels present per face
    std::vector<std::vector<uint8_t>> pixels; ///< face * levels + level; 4 bytes a pixel, rows packed

    int Faces() const { return cube ? 6 : 1; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    std::vector<uint8_t>& Level(int face, uint32_t level) { return pixels[size_t(face) * levels + level]; }
};

/// Decodes a whole file. `maxSize` bounds the width and height (larger images are refused before any pixel is
/// decoded). False with a reason in `error` for a truncated or malformed file.
bool DecodeImage(const uint8_t* bytes, size_t size, uint32_t maxSize, DecodedImage& image, std::string* error);
/// Reads a DDS file (called by DecodeImage for files that start with "DDS ").
bool DecodeDds(const uint8_t* bytes, size_t size, uint32_t maxSize, DecodedImage& image, std::string* error);

/// Extends every face to `levels` levels (at most the full chain), each new level a 2x2 box average of the one above.
void BuildMipLevels(DecodedImage& image, uint32_t levels);

/// Creates a managed texture of the image's size and format with `levels` levels (0: the full chain, 1: the top
/// level only), building the missing levels; a cube image gives a cube texture when `cube` is asked, and a plain
/// one of its first face otherwise. A cube asked of an image that is none fails with D3DXERR_INVALIDDATA.
HRESULT CreateTextureFromImage(GfxDevice* device, DecodedImage& image, uint32_t levels, bool cube,
                               GfxTexture** texture, GfxCubeTexture** cubeTexture);
