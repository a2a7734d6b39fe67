#pragma once
// Turns image files held in memory into textures: TGA, PNG, JPEG and BMP through stb_image, DDS (DXT1/3/5 decoded
// in software, uncompressed 32-bit, mip levels, six-face cubes) through our own reader. Images keep the file's size
// and become B, G, R, A bytes with the top row first; mip levels the file lacks are built on the CPU (2x2 box).
// Files of any other format, those stb_image reads too among them, are refused before it is asked anything.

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

/// Pixels a picture may decode to, whatever its format and sides (a cube's six faces together): a few kilobytes of
/// PNG, JPEG, run-length TGA or DDS header can name a picture of the device's largest side, a gigabyte once decoded.
/// A 4096 x 4096 picture, four times a 2048 x 2048 texture.
constexpr uint64_t kMostDecodedPixels = uint64_t(1) << 24;
/// Scans a progressive JPEG may hold. A decoder walks every block of a scan's components once per scan, even when
/// the scan holds no data, so the count bounds the decode's time by the picture's size: encoders' usual scripts write
/// 6 scans for grey, 10 for colour and 18 for four components; 32 of the costliest kind add about a second to a
/// 4096 x 4096 decode on a loaded machine. A sequential JPEG codes each component in one scan, so it holds at most
/// as many scans as components.
constexpr int kMostProgressiveJpegScans = 32;

/// The scans' walks of a JPEG's components, added up (a scan of three components walks three). Encoders' usual
/// progressions walk 6 for grey, 14 for colour and about 20 for four components; twice the last leaves room for
/// other encoders' progressions, while a four-component picture of 32 scans of all its components walked 128.
constexpr int kMostJpegComponentScans = 40;

/// Decodes a whole file. `maxSize` bounds the width and height and kMostDecodedPixels their product (larger images
/// are refused before any pixel is decoded); a JPEG of more scans than it can need, a PNG whose data inflates past
/// its picture or whose samples ask for more work than the largest plain picture, or a picture past what is left of
/// the frame's picture work (PictureWork.h), is refused before its work is done. False with a reason in `error` for
/// a truncated or malformed file.
bool DecodeImage(const uint8_t* bytes, size_t size, uint32_t maxSize, DecodedImage& image, std::string* error);
/// Reads a DDS file (called by DecodeImage for files that start with "DDS ").
bool DecodeDds(const uint8_t* bytes, size_t size, uint32_t maxSize, DecodedImage& image, std::string* error);

/// The bytes of an image file's start that ReadImageSize needs at most: every header, and the marker segments a
/// JPEG may put before its frame header (thumbnails and colour profiles of up to 64 KB each).
constexpr size_t kImageHeadBytes = size_t(256) << 10;
/// The size of the image in a file of `fileSize` bytes, read from its first bytes (`head`, all of them for a file of
/// up to kImageHeadBytes): what DecodeImage would decode, without its pixels. False with a reason for what no load
/// would take: no image, a size past `maxSize` or kMostDecodedPixels, a file shorter than the pixels its header names
/// (where the header tells: a DDS, an uncompressed TGA or BMP, or a file read whole), or a JPEG whose scans in `head`
/// are already more than it may hold. A PNG's data is not inflated here.
bool ReadImageSize(const uint8_t* head, size_t headSize, uint64_t fileSize, uint32_t maxSize, uint32_t& width,
                   uint32_t& height, std::string* error);
/// The work units (PictureWork.h) DecodeImage would take for the picture in a file of `fileSize` bytes, as far as its
/// first bytes (`head`) tell, by the rule DecodeImage takes by: of a longer file, a PNG's data and a JPEG's scans past
/// the head are not counted, so a count past what is left of the frame's allowance is one DecodeImage would refuse.
/// False as ReadImageSize.
bool ReadImageWork(const uint8_t* head, size_t headSize, uint64_t fileSize, uint32_t maxSize, uint64_t& units,
                   std::string* error);
/// ReadImageSize of a DDS file.
bool ReadDdsSize(const uint8_t* head, size_t headSize, uint64_t fileSize, uint32_t maxSize, uint32_t& width,
                 uint32_t& height, std::string* error);

/// Extends every face to `levels` levels (at most the full chain), each new level a 2x2 box average of the one above.
void BuildMipLevels(DecodedImage& image, uint32_t levels);

/// Creates a managed texture of the image's size and format with `levels` levels (0: the full chain, 1: the top
/// level only), building the missing levels; a cube image gives a cube texture when `cube` is asked, and a plain
/// one of its first face otherwise. A cube asked of an image that is none fails with D3DXERR_INVALIDDATA.
HRESULT CreateTextureFromImage(GfxDevice* device, DecodedImage& image, uint32_t levels, bool cube,
                               GfxTexture** texture, GfxCubeTexture** cubeTexture);
