// DDS files: a 4-byte magic, a 124-byte header, then each face's mip levels in order. Compressed blocks (DXT1, 3, 5)
// are decoded here to B, G, R, A bytes, so both devices receive plain pixels.

#include "Render/ImageLoader.h"

#include <algorithm>
#include <cstring>

namespace {

// Counted after the 4-byte magic, so the data starts at byte 128.
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kMipMapCount = 0x20000;  // header flag: the mip count field is valid
constexpr uint32_t kFourCC = 0x4;           // pixel format flags
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kCubeMap = 0x200;        // caps2
// The six face bits of caps2; a cube must set them all.
constexpr uint32_t kAllFaces = 0xFC00;      // +X, -X, +Y, -Y, +Z, -Z

// Little-endian reads; the top byte is widened to uint32_t first so shifting it by 24 cannot
// overflow int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// First character in the low byte, matching U32 of the fourcc field as stored in the file.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum class Kind { Dxt1, Dxt3, Dxt5, Rgb32 };

/// The four colours of a block as B, G, R, A. DXT1 blocks with c0 <= c1 have three colours and transparent black.
void BlockColours(const uint8_t* block, bool dxt1, uint8_t colours[4][4])
{
    const uint16_t c[2] = {U16(block), U16(block + 2)};
    int rgb[2][3];
    for (int i = 0; i < 2; ++i) {
        const int r = (c[i] >> 11) & 31, g = (c[i] >> 5) & 63, b = c[i] & 31;
        // 5- and 6-bit channels widen by repeating their top bits, so 31 becomes 255 and 0 stays
        // 0: r = 16 gives 128 | 4 = 132.
        rgb[i][0] = (r << 3) | (r >> 2);
        rgb[i][1] = (g << 2) | (g >> 4);
        rgb[i][2] = (b << 3) | (b >> 2);
    }
    // DXT3 and DXT5 always use four colours; DXT1 only when c0 > c1 as unsigned 16-bit values.
    const bool four = !dxt1 || c[0] > c[1];
    for (int k = 0; k < 3; ++k) {
        int mix[4];
        mix[0] = rgb[0][k];
        mix[1] = rgb[1][k];
        if (four) {
            // Thirds between the ends: ends 0 and 255 give 85 and 170.
            mix[2] = (2 * rgb[0][k] + rgb[1][k]) / 3;
            mix[3] = (rgb[0][k] + 2 * rgb[1][k]) / 3;
        } else {
            // The midpoint; index 3 is black, given alpha 0 below.
            mix[2] = (rgb[0][k] + rgb[1][k]) / 2;
            mix[3] = 0;
        }
        for (int i = 0; i < 4; ++i)
            colours[i][2 - k] = static_cast<uint8_t>(mix[i]); // stored B, G, R
    }
    for (int i = 0; i < 4; ++i)
        colours[i][3] = 255;
    if (!four)
        colours[3][3] = 0;
}

/// Decodes one level of blocks into width x height B, G, R, A pixels.
void DecodeBlocks(const uint8_t* data, Kind kind, uint32_t width, uint32_t height, std::vector<uint8_t>& out)
{
    // Sized to the exact picture; blocks that overhang the right or bottom edge write only the
    // pixels inside it.
    out.assign(size_t(width) * height * 4, 0);
    // Block counts round up with at least one block: a 5 x 2 level takes 2 x 1 blocks, the same
    // count LevelBytes charges.
    const uint32_t bw = std::max(1u, (width + 3) / 4), bh = std::max(1u, (height + 3) / 4);
    const size_t blockBytes = kind == Kind::Dxt1 ? 8 : 16;
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* block = data + (size_t(by) * bw + bx) * blockBytes;
            // DXT3 and DXT5 blocks hold 8 alpha bytes first, then a DXT1-style colour block.
            const uint8_t* colourBlock = kind == Kind::Dxt1 ? block : block + 8;
            uint8_t colours[4][4];
            BlockColours(colourBlock, kind == Kind::Dxt1, colours);
            uint8_t alpha[16];
            if (kind == Kind::Dxt3) {
                for (int i = 0; i < 16; ++i)
                    alpha[i] = static_cast<uint8_t>(((block[i / 2] >> ((i & 1) * 4)) & 15) * 17);
            } else if (kind == Kind::Dxt5) {
                const int a0 = block[0], a1 = block[1];
                int table[8] = {a0, a1};
                // a0 > a1 gives six steps between the ends, otherwise four plus 0 and 255: a0 =
                // 255 and a1 = 0 make table[2] = 6 × 255 / 7 = 218.
                if (a0 > a1) {
                    for (int i = 1; i < 7; ++i)
                        table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                } else {
                    for (int i = 1; i < 5; ++i)
                        table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                    table[6] = 0;
                    table[7] = 255;
                }
                // 48 bits of 3-bit indices, one per pixel, the first pixel in the lowest bits.
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i)
                    bits |= uint64_t(block[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i)
                    alpha[i] = static_cast<uint8_t>(table[(bits >> (3 * i)) & 7]);
            }
            // 2 bits a pixel, row by row from the top-left, the first pixel in the lowest bits.
            const uint32_t indices = U32(colourBlock + 4);
            for (int i = 0; i < 16; ++i) {
                const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x >= width || y >= height)
                    continue;
                uint8_t* px = &out[(size_t(y) * width + x) * 4];
                std::memcpy(px, colours[(indices >> (2 * i)) & 3], 4);
                // DXT1 keeps the colour's alpha, 0 only for index 3 of a three-colour block.
                if (kind != Kind::Dxt1)
                    px[3] = alpha[i];
            }
        }
    }
}

// The position of the mask's lowest set bit, so (v & mask) >> shift puts the channel at bit 0:
// 0x00FF0000 gives 16; an empty mask gives 0.
int Shift(uint32_t mask)
{
    if (!mask)
        return 0;
    int s = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

/// What a DDS header says: the picture's size, levels, kind and faces, and the bytes its data takes.
struct DdsLayout {
    uint32_t width = 0, height = 0, levels = 0;
    Kind kind = Kind::Dxt1;
    bool cube = false, alpha = false;
    uint32_t masks[4] = {}; ///< R, G, B, A, for 32-bit pixels

    int Faces() const { return cube ? 6 : 1; }
    /// The bytes of one level `w` x `h` pixels.
    size_t LevelBytes(uint32_t w, uint32_t h) const
    {
        // Raw levels take 4 bytes a pixel; compressed ones take whole 4 x 4 blocks of 8 bytes
        // (DXT1) or 16: a 6 x 6 DXT5 level takes 2 × 2 × 16 = 64 bytes.
        return kind == Kind::Rgb32 ? size_t(w) * h * 4
                                   : size_t(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4) *
                                         (kind == Kind::Dxt1 ? 8 : 16);
    }
    /// The bytes of every face's levels.
    uint64_t DataBytes() const
    {
        uint64_t total = 0;
        for (uint32_t l = 0; l < levels; ++l)
            total += LevelBytes(std::max(1u, width >> l), std::max(1u, height >> l));
        // Summed in 64 bits, so a large claimed size and level count cannot wrap before the
        // file-size check.
        return total * uint64_t(Faces());
    }
};

/// Reads and checks the magic and the header, which need the first 128 bytes only.
bool ReadDdsHeader(const uint8_t* bytes, size_t size, uint32_t maxSize, DdsLayout& layout, std::string* error)
{
    // The length is checked before the magic or any field is read.
    if (size < 4 + kHeaderSize || std::memcmp(bytes, "DDS ", 4) != 0) {
        *error = "DDS header truncated";
        return false;
    }
    const uint8_t* h = bytes + 4;
    if (U32(h) != kHeaderSize) {
        *error = "DDS header size is not 124";
        return false;
    }
    const uint32_t flags = U32(h + 4), height = U32(h + 8), width = U32(h + 12);
    // Without the mip-count flag the file holds one level; a count of 0 also becomes 1.
    uint32_t levels = (flags & kMipMapCount) ? U32(h + 24) : 1;
    levels = std::max(levels, 1u);
    const uint8_t* pf = h + 72;
    const uint32_t pfFlags = U32(pf + 4), fourcc = U32(pf + 8), bits = U32(pf + 12);
    const uint32_t masks[4] = {U32(pf + 16), U32(pf + 20), U32(pf + 24), U32(pf + 28)}; // R, G, B, A
    const uint32_t caps2 = U32(h + 108);
    // Zero or oversized sides are refused before the mip chain or pixel count is derived from
    // them.
    if (width == 0 || height == 0 || width > maxSize || height > maxSize) {
        *error = "DDS size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
        return false;
    }
    // More levels than the chain down to 1 x 1 are refused, which also bounds the loop in
    // DataBytes.
    if (levels > FullMipChain(width, height)) {
        *error = "DDS mip count " + std::to_string(levels) + " past the chain";
        return false;
    }
    Kind kind;
    if ((pfFlags & kFourCC) && fourcc == FourCC('D', 'X', 'T', '1'))
        kind = Kind::Dxt1;
    else if ((pfFlags & kFourCC) && fourcc == FourCC('D', 'X', 'T', '3'))
        kind = Kind::Dxt3;
    else if ((pfFlags & kFourCC) && fourcc == FourCC('D', 'X', 'T', '5'))
        kind = Kind::Dxt5;
    else if ((pfFlags & kRgb) && bits == 32 && masks[0] && masks[1] && masks[2])
        kind = Kind::Rgb32;
    else {
        *error = "DDS pixel format not supported";
        return false;
    }
    const bool cube = (caps2 & kCubeMap) != 0;
    // A cube needs all six face bits and square faces.
    if (cube && ((caps2 & kAllFaces) != kAllFaces || width != height)) {
        *error = "DDS cube map without all six square faces";
        return false;
    }
    // Judged by the rule of every format: the pixels decoded, of all six faces of a cube.
    const uint64_t pixels = uint64_t(width) * height * (cube ? 6 : 1);
    if (pixels > kMostDecodedPixels) {
        *error = "DDS size " + std::to_string(width) + "x" + std::to_string(height) + (cube ? " (six faces)" : "") +
                 " out of range: " + std::to_string(pixels) + " pixels, more than " +
                 std::to_string(kMostDecodedPixels);
        return false;
    }
    layout.width = width;
    layout.height = height;
    layout.levels = levels;
    layout.kind = kind;
    layout.cube = cube;
    // Compressed kinds are always given alpha; 32-bit data only when flagged and given a non-zero
    // alpha mask.
    layout.alpha = kind != Kind::Rgb32 || ((pfFlags & kAlphaPixels) && masks[3]);
    std::copy(masks, masks + 4, layout.masks);
    return true;
}

} // namespace

bool ReadDdsSize(const uint8_t* head, size_t headSize, uint64_t fileSize, uint32_t maxSize, uint32_t& width,
                 uint32_t& height, std::string* error)
{
    DdsLayout layout;
    if (!ReadDdsHeader(head, headSize, maxSize, layout, error))
        return false;
    // The bytes after the 128-byte header must hold every face's levels.
    if (fileSize - (4 + kHeaderSize) < layout.DataBytes()) {
        *error = "DDS data short of its levels";
        return false;
    }
    width = layout.width;
    height = layout.height;
    return true;
}

bool DecodeDds(const uint8_t* bytes, size_t size, uint32_t maxSize, DecodedImage& image, std::string* error)
{
    // Reset first, so any failure leaves an empty image.
    image = DecodedImage();
    DdsLayout layout;
    if (!ReadDdsHeader(bytes, size, maxSize, layout, error))
        return false;
    const Kind kind = layout.kind;
    const bool alpha = layout.alpha;
    const uint32_t* masks = layout.masks;
    image.format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image.cube = layout.cube;
    image.width = layout.width;
    image.height = layout.height;
    image.levels = layout.levels;
    // One pixel buffer per face and level, filled in the file's order: every level of the first
    // face, then the next face.
    image.pixels.resize(size_t(image.Faces()) * layout.levels);

    size_t offset = 4 + kHeaderSize;
    for (int f = 0; f < image.Faces(); ++f) {
        for (uint32_t l = 0; l < layout.levels; ++l) {
            const uint32_t w = image.LevelWidth(l), hgt = image.LevelHeight(l);
            const size_t need = layout.LevelBytes(w, hgt);
            // Each level's bytes are checked before any is read, so a short file fails here and
            // leaves an empty image.
            if (size - offset < need) {
                *error = "DDS data short of its levels";
                image = DecodedImage();
                return false;
            }
            std::vector<uint8_t>& out = image.Level(f, l);
            if (kind == Kind::Rgb32) {
                out.resize(size_t(w) * hgt * 4);
                // R, G, B, A masks to the B, G, R, A bytes; a channel without a mask (and alpha where the file has
                // none) reads 255.
                int shifts[4];
                uint32_t used[4], fill = 0;
                for (int c = 0; c < 4; ++c) {
                    // Alpha keeps its mask only when the layout has alpha; any channel without a
                    // mask reads 255 through the fill.
                    const bool kept = masks[c] && (c != 3 || alpha);
                    used[c] = kept ? masks[c] : 0;
                    shifts[c] = Shift(used[c]);
                    if (!kept)
                        fill |= 0xFFu << (8 * (c == 3 ? 3 : 2 - c));
                }
                for (size_t i = 0; i < size_t(w) * hgt; ++i) {
                    const uint32_t v = U32(bytes + offset + i * 4);
                    // Each channel is masked, shifted to bit 0 and cut to 8 bits, then placed with
                    // red at 16, green at 8, blue at 0 and alpha at 24: mask 0x00FF0000 and v =
                    // 0x12345678 give red 0x34.
                    const uint32_t pixel = fill | (((v & used[0]) >> shifts[0]) & 0xFF) << 16 |
                                           (((v & used[1]) >> shifts[1]) & 0xFF) << 8 |
                                           (((v & used[2]) >> shifts[2]) & 0xFF) |
                                           (((v & used[3]) >> shifts[3]) & 0xFF) << 24;
                    // Copied as bytes, so on a little-endian machine the word lands as B, G, R, A.
                    std::memcpy(&out[i * 4], &pixel, 4);
                }
            } else {
                DecodeBlocks(bytes + offset, kind, w, hgt, out);
            }
            // Moves past this level, raw or compressed, to the next in face-major order.
            offset += need;
        }
    }
    return true;
}
