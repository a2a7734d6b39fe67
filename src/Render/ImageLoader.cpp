#include "Render/ImageLoader.h"

#include "Core/BoundedReader.h"
#include "Render/PictureWork.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

uint32_t DecodedImage::LevelWidth(uint32_t level) const { return std::max(1u, width >> std::min(level, 31u)); }
uint32_t DecodedImage::LevelHeight(uint32_t level) const { return std::max(1u, height >> std::min(level, 31u)); }

namespace {

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

/// Big-endian fields through the shared bounded reader: a read that does not fit fails.
bool Be16(BoundedReader& in, uint32_t& v)
{
    const uint8_t* p = in.Take(2);
    v = p ? uint32_t(p[0]) << 8 | p[1] : 0;
    return p != nullptr;
}
bool Be32(BoundedReader& in, uint32_t& v)
{
    const uint8_t* p = in.Take(4);
    v = p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 0;
    return p != nullptr;
}

/// Walks a PNG's chunks to IEND; bytes after it are ignored (editors append trailers).
bool CompletePng(const uint8_t* b, size_t size, std::string* error)
{
    BoundedReader in(b, size);
    in.Skip(8); // the signature
    for (;;) {
        if (in.Remaining() == 0) {
            *error = "PNG truncated (no IEND)";
            return false;
        }
        uint32_t length = 0;
        const uint8_t* name = nullptr;
        if (!Be32(in, length) || !(name = in.Take(4))) {
            *error = "PNG truncated (in a chunk header)";
            return false;
        }
        if (length > 0x7FFFFFFFu) {
            *error = "PNG chunk length out of range";
            return false;
        }
        // The data and the CRC.
        if (!in.Skip(length) || !in.Skip(4)) {
            *error = "PNG truncated (a chunk runs past the file)";
            return false;
        }
        if (std::memcmp(name, "IEND", 4) == 0)
            return true;
    }
}

/// The bytes a PNG's image data inflates to when it holds its picture exactly: a filter byte and the packed samples
/// of each row, of each of the seven passes of an interlaced picture. 0 for a header the decoder refuses anyway.
uint64_t PngRawBytes(const uint8_t* header)
{
    const uint64_t w = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    const uint64_t h = uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 | uint32_t(header[6]) << 8 | header[7];
    const uint32_t depth = header[8], colourType = header[9], interlaced = header[12];
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4}; // by colour type; 0 for none
    if (colourType > 6 || kChannels[colourType] == 0)
        return 0;
    const uint64_t bitsPerPixel = uint64_t(kChannels[colourType]) * depth;
    auto bytes = [&](uint64_t pw, uint64_t ph) { return pw && ph ? ph * (1 + (pw * bitsPerPixel + 7) / 8) : 0; };
    if (!interlaced)
        return bytes(w, h);
    static const int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int kXStep[7] = {8, 8, 4, 4, 2, 2, 1}, kYStep[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int p = 0; p < 7; ++p)
        total += bytes((w + kXStep[p] - 1 - kX0[p]) / kXStep[p], (h + kYStep[p] - 1 - kY0[p]) / kYStep[p]);
    return total;
}

/// Reads a deflate stream's bits, least significant first.
class DeflateBits {
public:
    DeflateBits(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    /// `count` (up to 16) bits, or -1 past the end.
    int32_t Take(int count)
    {
        while (m_held < count) {
            if (m_at == m_size)
                return -1;
            m_bits |= uint32_t(m_data[m_at++]) << m_held;
            m_held += 8;
        }
        const int32_t v = int32_t(m_bits & ((1u << count) - 1));
        m_bits >>= count;
        m_held -= count;
        return v;
    }
    void DropToByte()
    {
        m_bits = 0;
        m_held = 0;
    }
    const uint8_t* Here() const { return m_data + m_at; }
    size_t Left() const { return m_size - m_at; }
    void Skip(size_t bytes) { m_at += bytes; }

private:
    const uint8_t* m_data;
    size_t m_size, m_at = 0;
    uint32_t m_bits = 0;
    int m_held = 0;
};

/// A canonical Huffman code as deflate builds it from code lengths: how many codes of each length, and the symbols
/// in code order.
struct HuffmanCode {
    uint16_t counts[16] = {};
    uint16_t symbols[288] = {};

    /// False for lengths that over-subscribe the code (an incomplete code is allowed, as zlib allows a lone one).
    bool Build(const uint8_t* lengths, int n)
    {
        std::fill(std::begin(counts), std::end(counts), 0);
        for (int i = 0; i < n; ++i)
            ++counts[lengths[i]];
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = 2 * left - counts[len];
            if (left < 0)
                return false;
        }
        uint16_t offsets[16] = {};
        for (int len = 1; len < 15; ++len)
            offsets[len + 1] = uint16_t(offsets[len] + counts[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i])
                symbols[offsets[lengths[i]]++] = uint16_t(i);
        return true;
    }
    /// The next symbol, or -1 for a code not in the table or the stream's end.
    int Decode(DeflateBits& in) const
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            const int32_t bit = in.Take(1);
            if (bit < 0)
                return -1;
            code |= bit;
            const int count = counts[len];
            if (code - count < first)
                return symbols[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }
};

enum class Inflated { Fits, PastPicture, Damaged };

/// How many bytes a deflate stream inflates to, counted without writing them and stopped as soon as the count
/// passes `most`: the decoder grows its buffer for as much as the data inflates to, and a few megabytes of deflate
/// inflate to gigabytes. Only the codes are read, never the output, so the count costs a walk of the compressed
/// bytes, not a second inflate of the picture.
Inflated CountInflated(const uint8_t* data, size_t size, uint64_t most)
{
    static const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    DeflateBits in(data, size);
    HuffmanCode lit, dist;
    uint64_t out = 0;
    for (;;) {
        const int32_t last = in.Take(1), type = in.Take(2);
        if (last < 0 || type < 0 || type == 3)
            return Inflated::Damaged;
        if (type == 0) {
            in.DropToByte();
            if (in.Left() < 4)
                return Inflated::Damaged;
            const uint8_t* h = in.Here();
            const uint32_t len = h[0] | h[1] << 8, nlen = h[2] | h[3] << 8;
            if ((len ^ 0xFFFF) != nlen || in.Left() - 4 < len)
                return Inflated::Damaged;
            in.Skip(4 + size_t(len));
            out += len;
        } else {
            uint8_t lengths[320] = {};
            int nlit = 288, ndist = 30;
            if (type == 1) {
                std::fill(lengths, lengths + 144, 8);
                std::fill(lengths + 144, lengths + 256, 9);
                std::fill(lengths + 256, lengths + 280, 7);
                std::fill(lengths + 280, lengths + 288, 8);
                std::fill(lengths + 288, lengths + 318, 5);
            } else {
                const int32_t hlit = in.Take(5), hdist = in.Take(5), hclen = in.Take(4);
                if (hlit < 0 || hdist < 0 || hclen < 0 || hlit > 29 || hdist > 29)
                    return Inflated::Damaged;
                nlit = 257 + hlit;
                ndist = 1 + hdist;
                uint8_t codeLengths[19] = {};
                for (int i = 0; i < 4 + hclen; ++i) {
                    const int32_t v = in.Take(3);
                    if (v < 0)
                        return Inflated::Damaged;
                    codeLengths[kOrder[i]] = uint8_t(v);
                }
                HuffmanCode lengthCode;
                if (!lengthCode.Build(codeLengths, 19))
                    return Inflated::Damaged;
                for (int i = 0; i < nlit + ndist;) {
                    const int sym = lengthCode.Decode(in);
                    if (sym < 0)
                        return Inflated::Damaged;
                    if (sym < 16) {
                        lengths[i++] = uint8_t(sym);
                        continue;
                    }
                    int repeat = 0;
                    uint8_t value = 0;
                    if (sym == 16) {
                        if (i == 0)
                            return Inflated::Damaged;
                        value = lengths[i - 1];
                        repeat = 3 + in.Take(2);
                    } else {
                        repeat = sym == 17 ? 3 + in.Take(3) : 11 + in.Take(7);
                    }
                    if (repeat < 3 || i + repeat > nlit + ndist)
                        return Inflated::Damaged;
                    std::fill(lengths + i, lengths + i + repeat, value);
                    i += repeat;
                }
            }
            if (!lit.Build(lengths, nlit) || !dist.Build(lengths + nlit, ndist))
                return Inflated::Damaged;
            for (;;) {
                const int sym = lit.Decode(in);
                if (sym < 0 || sym > 285)
                    return Inflated::Damaged;
                if (sym < 256) {
                    ++out;
                } else if (sym == 256) {
                    break;
                } else {
                    const int32_t extra = in.Take(kLengthExtra[sym - 257]);
                    const int d = dist.Decode(in);
                    if (extra < 0 || d < 0 || d > 29 || in.Take(kDistanceExtra[d]) < 0)
                        return Inflated::Damaged;
                    out += kLengthBase[sym - 257] + uint32_t(extra);
                }
                if (out > most)
                    return Inflated::PastPicture;
            }
        }
        if (out > most)
            return Inflated::PastPicture;
        if (last)
            return Inflated::Fits;
    }
}

/// The facts of a complete PNG that bound its decoding: its header and image data.
struct PngFacts {
    const uint8_t* header = nullptr; ///< IHDR's 13 bytes
    bool headerless = false;         ///< a file of the phones' variant holds raw deflate
    std::vector<uint8_t> data;       ///< the IDAT chunks' data, joined (when asked for)
    uint64_t dataBytes = 0;          ///< the IDAT chunks' data's length, asked for or not
};

PngFacts ReadPngFacts(const uint8_t* b, size_t size, bool withData)
{
    PngFacts facts;
    BoundedReader in(b, size);
    in.Skip(8);
    for (;;) {
        uint32_t length = 0;
        const uint8_t* name = nullptr;
        if (!Be32(in, length) || !(name = in.Take(4)) || length > in.Remaining())
            return facts; // CompletePng has judged the structure
        const uint8_t* chunk = in.Take(length);
        in.Skip(4);
        if (std::memcmp(name, "IHDR", 4) == 0 && length >= 13 && !facts.header) {
            facts.header = chunk;
        } else if (std::memcmp(name, "CgBI", 4) == 0) {
            facts.headerless = true;
        } else if (std::memcmp(name, "IDAT", 4) == 0) {
            facts.dataBytes += length;
            if (withData)
                facts.data.insert(facts.data.end(), chunk, chunk + length);
        } else if (std::memcmp(name, "IEND", 4) == 0) {
            return facts;
        }
    }
}

/// The work of a PNG's decoding, counted as the bytes its data inflates to: the decoder inflates, unfilters and
/// converts every one of them. An interlaced picture counts them three times, as each of its seven passes is
/// unfiltered and converted into a picture of its own, then spread over the whole one.
uint64_t PngWorkBytes(const uint8_t* header) { return PngRawBytes(header) * (header[12] ? 3 : 1); }

/// The most PngWorkBytes a PNG may ask for: four bytes a pixel at the pixel cap, and a filter byte a row however
/// narrow. That admits an 8-bit RGBA picture of the largest size, a 16-bit one of half its pixels and an interlaced
/// one of a third. A 16-bit picture's extra precision is dropped on decoding anyway (textures hold 8
/// bits a channel) and interlacing only serves a slow download, so no honest texture of the largest size has
/// either, while together they made one picture cost four times the decoding of its plain 8-bit form.
constexpr uint64_t kMostPngWorkBytes = 5 * kMostDecodedPixels;

/// Whether a PNG's header asks for no more work than kMostPngWorkBytes.
bool PngWorkInRange(const uint8_t* header, std::string* error)
{
    if (!header)
        return true; // the decoder refuses a PNG without a header
    const uint64_t work = PngWorkBytes(header);
    if (work > kMostPngWorkBytes) {
        *error = "PNG of " + std::to_string(header[8]) + "-bit samples" + (header[12] ? ", interlaced," : "") +
                 " asks for " + std::to_string(work) + " bytes of decoding work, past the " +
                 std::to_string(kMostPngWorkBytes) + " of the largest plain 8-bit picture";
        return false;
    }
    return true;
}

/// Whether a complete PNG's image data inflates to no more than its picture holds (see CountInflated). Called once
/// the picture's size is known to be in range.
bool PngDataFitsPicture(const PngFacts& facts, std::string* error)
{
    const uint64_t raw = facts.header ? PngRawBytes(facts.header) : 0;
    if (raw == 0 || facts.data.size() > 0x7FFFFFFF)
        return true; // refused by the decoder
    const uint8_t* data = facts.data.data();
    size_t size = facts.data.size();
    if (!facts.headerless) {
        // The zlib header: deflate with a window of up to 32 KB, no preset dictionary, and its check bits.
        if (size < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[1] & 0x20) != 0 ||
            (uint32_t(data[0]) << 8 | data[1]) % 31 != 0) {
            *error = "PNG image data damaged (zlib header)";
            return false;
        }
        data += 2;
        size -= 2;
    }
    switch (CountInflated(data, size, raw)) {
    case Inflated::Fits:
        return true;
    case Inflated::PastPicture:
    case Inflated::Damaged:
        break;
    }
    *error = "PNG image data damaged, or inflating past its " + std::to_string(raw) + " bytes";
    return false;
}

/// Skips entropy-coded data up to the next marker (0xFF then a byte that is neither a stuffed 0 nor a restart
/// marker), leaving the reader on that 0xFF; false when the file ends first.
bool SkipEntropyCodedData(const uint8_t* b, size_t size, BoundedReader& in)
{
    for (;;) {
        const size_t at = in.Position();
        const void* found = std::memchr(b + at, 0xFF, size - at);
        if (!found)
            return false;
        const size_t ff = size_t(static_cast<const uint8_t*>(found) - b);
        size_t next = ff + 1;
        while (next < size && b[next] == 0xFF) // fill bytes before a marker's code
            ++next;
        if (next == size)
            return false;
        if (b[next] != 0x00 && (b[next] < 0xD0 || b[next] > 0xD7)) {
            in.Skip(next - 1 - at);
            return true;
        }
        in.Skip(next + 1 - at);
    }
}

/// Whether a marker code starts a frame header, and whether that frame is progressive.
bool IsFrameHeader(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }
bool IsProgressiveFrame(uint8_t code) { return code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE; }

/// What a JPEG's decoding walks: its components, and each scan's components added up.
struct JpegWork {
    int components = 0;
    int componentScans = 0;
};

/// Walks a JPEG's marker segments and entropy-coded data to the first end-of-image marker; bytes after it are
/// ignored (cameras and editors append thumbnails and trailers). The scans are counted on the way: the decoder walks
/// the picture once for each, so a file of many (empty) scans would cost seconds for a few kilobytes; and as each
/// scan walks every block of each component it names, so are their components. Of `head`, the first bytes of a
/// longer file, the end is not asked for and only what it holds is judged.
bool WalkJpeg(const uint8_t* b, size_t size, std::string* error, bool head, JpegWork* work)
{
    auto fail = [&](const char* why) {
        *error = why;
        return false;
    };
    auto truncated = [&](const char* why) { return head || fail(why); };
    BoundedReader in(b, size);
    in.Skip(2); // the start-of-image marker
    int scans = 0, mostScans = -1; // no bound before the frame header, which the decoder needs before any scan
    bool progressive = false;
    for (;;) {
        if (in.Remaining() == 0)
            return truncated("JPEG truncated (no end marker)");
        if (b[in.Position()] != 0xFF)
            return fail("JPEG damaged (no marker where a segment starts)");
        // Any number of 0xFF fill bytes may precede a marker's code.
        while (in.Remaining() >= 2 && b[in.Position() + 1] == 0xFF)
            in.Skip(1);
        const uint8_t* marker = in.Take(2);
        if (!marker)
            return truncated("JPEG truncated (no end marker)");
        const uint8_t code = marker[1];
        if (code == 0xD9)
            return true;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue; // markers without a segment
        uint32_t length = 0;
        if (!Be16(in, length))
            return truncated("JPEG truncated (in a segment header)");
        if (length < 2)
            return fail("JPEG damaged (segment length below 2)");
        if (IsFrameHeader(code) && length >= 8 && in.Remaining() >= 6 && mostScans < 0) {
            progressive = IsProgressiveFrame(code);
            work->components = b[in.Position() + 5];
            mostScans = progressive ? kMostProgressiveJpegScans : work->components;
        }
        if (code == 0xDA && mostScans >= 0 && ++scans > mostScans) {
            *error = progressive
                         ? "progressive JPEG of more than " + std::to_string(mostScans) + " scans"
                         : "JPEG of more scans than its " + std::to_string(mostScans) + " components";
            return false;
        }
        if (code == 0xDA && mostScans >= 0 && in.Remaining() >= 1)
            work->componentScans += b[in.Position()];
        if (!in.Skip(length - 2))
            return truncated("JPEG truncated (a segment runs past the file)");
        if (code == 0xDA && !SkipEntropyCodedData(b, size, in))
            return truncated("JPEG truncated (in the entropy-coded data)");
    }
}

/// WalkJpeg, and the scans' walks of the components bounded together (see kMostJpegComponentScans).
bool CompleteJpeg(const uint8_t* b, size_t size, std::string* error, bool head = false, JpegWork* work = nullptr)
{
    JpegWork counted;
    if (!work)
        work = &counted;
    if (!WalkJpeg(b, size, error, head, work))
        return false;
    if (work->componentScans > kMostJpegComponentScans) {
        *error = "JPEG whose scans walk its components " + std::to_string(work->componentScans) +
                 " times, more than " + std::to_string(kMostJpegComponentScans);
        return false;
    }
    return true;
}

/// The fields of a TGA's 18-byte header that the checks and the plain reader use.
struct TgaHeader {
    uint32_t mapType, type, width, height, bits, descriptor;
    size_t pixelsAt; ///< after the identification field and the colour map
};

TgaHeader ReadTgaHeader(const uint8_t* b)
{
    const uint32_t mapLength = Le16(b + 5), mapBits = b[7];
    return {b[1], b[2], Le16(b + 12), Le16(b + 14), b[16], b[17],
            18 + size_t(b[0]) + (b[1] ? size_t(mapLength) * ((mapBits + 7) / 8) : 0)};
}

bool IsPng(const uint8_t* b, size_t size) { return size >= 4 && std::memcmp(b, "\x89PNG", 4) == 0; }
bool IsJpeg(const uint8_t* b, size_t size) { return size >= 2 && b[0] == 0xFF && b[1] == 0xD8; }
bool IsBmp(const uint8_t* b, size_t size) { return size >= 2 && b[0] == 'B' && b[1] == 'M'; }

/// Whether a file not of DDS may be a picture the game reads: PNG, JPEG, BMP or TGA. The general decoder reads more
/// formats than those (HDR, PSD, GIF, PIC, PNM), which no texture comes in and whose work the picture work counts
/// as none of them costs: a run-length HDR of the largest size takes seconds and a buffer of floats four times its
/// pixels. So they are refused before the decoder is asked anything. A TGA has no signature, but the decoder takes a
/// file for one only when its second byte, the colour-map type, is 0 or 1, and each other format's signature has a
/// larger second byte.
bool GameFormat(const uint8_t* b, size_t size, std::string* error)
{
    if (IsPng(b, size) || IsJpeg(b, size) || IsBmp(b, size) || (size >= 2 && b[1] <= 1))
        return true;
    *error = "not a picture format the game reads (TGA, PNG, JPEG, BMP or DDS)";
    return false;
}

/// Whether an uncompressed BMP's or TGA's pixels lie inside a file of `fileSize` bytes, as its header (the first
/// `headSize` bytes) tells; a compressed one's the header cannot tell, and PNG and JPEG pass.
bool PixelsFit(const uint8_t* b, size_t headSize, uint64_t fileSize, std::string* error)
{
    auto fail = [&](const char* why) {
        *error = why;
        return false;
    };
    if (IsPng(b, headSize) || IsJpeg(b, headSize))
        return true;
    if (IsBmp(b, headSize)) {
        if (headSize < 54)
            return fail("BMP header truncated");
        const uint32_t offset = Le32(b + 10), w = Le32(b + 18), bits = Le16(b + 28), compression = Le32(b + 30);
        const int32_t h = static_cast<int32_t>(Le32(b + 22));
        if (compression == 0 || compression == 3) {
            const uint64_t row = ((uint64_t(w) * bits + 31) / 32) * 4;
            const uint64_t rows = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
            if (uint64_t(offset) + row * rows > fileSize)
                return fail("BMP pixels truncated");
        }
        return true;
    }
    // Anything else is taken for a TGA (the format has no magic).
    if (headSize < 18)
        return fail("TGA header truncated");
    const TgaHeader header = ReadTgaHeader(b);
    const uint64_t pixels = uint64_t(header.width) * header.height;
    if ((header.type == 1 || header.type == 2 || header.type == 3) &&
        header.pixelsAt + pixels * ((header.bits + 7) / 8) > fileSize)
        return fail("TGA pixels truncated");
    return true;
}

/// stb_image reads zeros past the end of a short file and reports success for TGA, BMP and JPEG; so the file's
/// structure is checked here first: a file that ends before its pixels do is refused.
bool Complete(const uint8_t* b, size_t size, std::string* error, JpegWork* jpeg = nullptr)
{
    auto fail = [&](const char* why) {
        *error = why;
        return false;
    };
    if (IsPng(b, size)) {
        if (size < 8 || std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0)
            return fail("PNG signature damaged");
        return CompletePng(b, size, error);
    }
    if (IsJpeg(b, size))
        return CompleteJpeg(b, size, error, false, jpeg);
    if (!PixelsFit(b, size, size, error))
        return false;
    if (IsBmp(b, size))
        return true;
    const TgaHeader header = ReadTgaHeader(b);
    const uint32_t type = header.type;
    size_t at = header.pixelsAt;
    const size_t bpp = (header.bits + 7) / 8;
    const uint64_t pixels = uint64_t(header.width) * header.height;
    if (type == 9 || type == 10 || type == 11) {
        uint64_t done = 0;
        while (done < pixels) {
            if (at >= size)
                return fail("TGA run-length data truncated");
            const uint8_t packet = b[at++];
            const uint32_t count = (packet & 0x7F) + 1u;
            const size_t bytes = (packet & 0x80) ? bpp : bpp * count;
            if (size - at < bytes)
                return fail("TGA run-length data truncated");
            at += bytes;
            done += count;
        }
    }
    return true;
}

/// Whether a picture of `w` x `h` pixels is one the game decodes: no side past `maxSize` and no more than
/// kMostDecodedPixels pixels. Every format is judged by this one rule.
bool SizeInRange(int64_t w, int64_t h, uint32_t maxSize, std::string* error)
{
    if (w <= 0 || h <= 0 || w > int64_t(maxSize) || h > int64_t(maxSize) ||
        uint64_t(w) * uint64_t(h) > kMostDecodedPixels) {
        *error = "image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
        return false;
    }
    return true;
}

/// The size the general decoder reads from a picture's header, when it is one the game decodes: no side past
/// `maxSize` and no more than kMostDecodedPixels pixels. A load and a look at the size judge by this one rule.
bool DecodableSize(const uint8_t* bytes, size_t size, uint32_t maxSize, int& w, int& h, int& channels,
                   std::string* error)
{
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels)) {
        *error = stbi_failure_reason() ? stbi_failure_reason() : "not an image";
        return false;
    }
    return SizeInRange(w, h, maxSize, error);
}

/// An uncompressed 32-bit TGA without a colour map, the textures' usual form (the map-type byte is never 0 in the
/// other formats' signatures).
bool IsPlainTga(const uint8_t* b, size_t size)
{
    if (size < 18)
        return false;
    const TgaHeader h = ReadTgaHeader(b);
    return h.mapType == 0 && h.type == 2 && h.bits == 32 && h.width != 0 && h.height != 0;
}

/// A plain TGA's pixels are already in the decoded order (blue, green, red, alpha): its rows are copied straight
/// out of the file, without the general decoder's picture in between. Read as that decoder reads it: the
/// right-to-left bit is ignored. The caller has checked that the pixels lie inside the file.
bool DecodePlainTga(const uint8_t* b, uint32_t maxSize, DecodedImage& image, std::string* error)
{
    const TgaHeader h = ReadTgaHeader(b);
    if (!SizeInRange(h.width, h.height, maxSize, error))
        return false;
    const size_t row = size_t(h.width) * 4;
    const uint8_t* pixels = b + h.pixelsAt;
    const bool topFirst = (h.descriptor & 0x20) != 0;
    image.format = D3DFMT_A8R8G8B8;
    image.width = h.width;
    image.height = h.height;
    image.levels = 1;
    image.pixels.resize(1);
    std::vector<uint8_t>& out = image.pixels[0];
    out.resize(row * h.height);
    for (uint32_t y = 0; y < h.height; ++y)
        std::memcpy(&out[size_t(y) * row], pixels + size_t(topFirst ? y : h.height - 1 - y) * row, row);
    return true;
}

/// The work units (PictureWork.h) of decoding a picture of `w` x `h` pixels from a file whose first `size` bytes are
/// `b`: the one rule a decode takes by and a loader's look ahead of its reading judges by. `jpeg` and `png` are what
/// those bytes hold of a JPEG's scans and a PNG's data; of a file's head, what lies past it is not counted, so the
/// head's count is never more than the whole file's.
uint64_t DecodeWork(const uint8_t* b, size_t size, uint64_t w, uint64_t h, const JpegWork& jpeg, const PngFacts* png)
{
    const uint64_t pixels = w * h;
    if (size >= 4 && std::memcmp(b, "DDS ", 4) == 0) {
        // Blocks are decoded a pixel at a time, each face of a cube.
        const bool cube = size >= 114 && (b[113] & 0x02) != 0;
        return 2 * pixels * (cube ? 6 : 1);
    }
    if (IsPlainTga(b, size))
        return pixels; // its rows copied
    if (IsPng(b, size)) {
        // Its data's bytes are walked once to count what they inflate to, then inflated, unfiltered and converted,
        // and its pixels converted once more to the texture's order.
        return 2 * pixels + (png && png->header ? PngWorkBytes(png->header) : 0) + (png ? png->dataBytes : 0);
    }
    if (IsJpeg(b, size)) {
        // Each component's samples are made from their blocks and turned into colour, each scan walks the blocks of
        // the components it names, and the decoder walks every byte of the file looking for the next marker, past
        // whatever its blocks needed (a tiny picture's scan can run on for megabytes).
        return pixels * (2 + uint64_t(jpeg.components)) + pixels / 64 * uint64_t(jpeg.componentScans) + size;
    }
    return 3 * pixels; // run-length TGA, BMP: decoded, then converted
}

} // namespace

bool DecodeImage(const uint8_t* bytes, size_t size, uint32_t maxSize, DecodedImage& image, std::string* error)
{
    image = DecodedImage();
    if (!bytes || size == 0) {
        *error = "empty file";
        return false;
    }
    if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) {
        uint32_t w = 0, h = 0;
        std::string sizeError;
        if (ReadDdsSize(bytes, size, size, maxSize, w, h, &sizeError) &&
            !TakePictureWork(DecodeWork(bytes, size, w, h, JpegWork(), nullptr), error))
            return false;
        return DecodeDds(bytes, size, maxSize, image, error);
    }
    if (size > 0x7FFFFFFF) {
        *error = "file too large";
        return false;
    }
    if (!GameFormat(bytes, size, error))
        return false;
    JpegWork jpeg;
    if (!Complete(bytes, size, error, &jpeg))
        return false;
    if (IsPlainTga(bytes, size)) {
        const TgaHeader h = ReadTgaHeader(bytes);
        if (!SizeInRange(h.width, h.height, maxSize, error) ||
            !TakePictureWork(DecodeWork(bytes, size, h.width, h.height, jpeg, nullptr), error))
            return false;
        return DecodePlainTga(bytes, maxSize, image, error);
    }
    // Ask for the size first, so a header naming a huge picture costs nothing.
    int w = 0, h = 0, channels = 0;
    if (!DecodableSize(bytes, size, maxSize, w, h, channels, error))
        return false;
    if (IsPng(bytes, size)) {
        PngFacts png = ReadPngFacts(bytes, size, true);
        if (!PngWorkInRange(png.header, error))
            return false;
        if (!TakePictureWork(DecodeWork(bytes, size, w, h, jpeg, &png), error) || !PngDataFitsPicture(png, error))
            return false;
    } else if (!TakePictureWork(DecodeWork(bytes, size, w, h, jpeg, nullptr), error)) {
        return false;
    }
    unsigned char* rgba = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
    if (!rgba) {
        *error = stbi_failure_reason() ? stbi_failure_reason() : "cannot decode";
        return false;
    }
    const bool alpha = channels == 2 || channels == 4;
    image.format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(h);
    image.levels = 1;
    image.pixels.resize(1);
    std::vector<uint8_t>& out = image.pixels[0];
    out.resize(size_t(w) * size_t(h) * 4);
    // R, G, B, A bytes to B, G, R, A, a pixel at a time.
    const uint32_t opaque = alpha ? 0 : 0xFF000000u;
    for (size_t i = 0; i < out.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, rgba + i, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16) | opaque;
        std::memcpy(&out[i], &v, 4);
    }
    stbi_image_free(rgba);
    return true;
}

bool ReadImageSize(const uint8_t* head, size_t headSize, uint64_t fileSize, uint32_t maxSize, uint32_t& width,
                   uint32_t& height, std::string* error)
{
    if (!head || headSize == 0) {
        *error = "empty file";
        return false;
    }
    if (headSize >= 4 && std::memcmp(head, "DDS ", 4) == 0)
        return ReadDdsSize(head, headSize, fileSize, maxSize, width, height, error);
    if (fileSize > 0x7FFFFFFF) {
        *error = "file too large";
        return false;
    }
    if (!GameFormat(head, headSize, error))
        return false;
    // A file read whole is checked as a load checks it; of a longer one, what its header tells, and a JPEG's scans
    // as far as the head holds them.
    if (headSize == fileSize ? !Complete(head, headSize, error) : !PixelsFit(head, headSize, fileSize, error))
        return false;
    if (headSize < fileSize && IsJpeg(head, headSize) && !CompleteJpeg(head, headSize, error, true))
        return false;
    int w = 0, h = 0, channels = 0;
    if (!DecodableSize(head, headSize, maxSize, w, h, channels, error))
        return false;
    if (IsPng(head, headSize) && !PngWorkInRange(ReadPngFacts(head, headSize, false).header, error))
        return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

bool ReadImageWork(const uint8_t* head, size_t headSize, uint64_t fileSize, uint32_t maxSize, uint64_t& units,
                   std::string* error)
{
    uint32_t width = 0, height = 0;
    if (!ReadImageSize(head, headSize, fileSize, maxSize, width, height, error))
        return false;
    JpegWork jpeg;
    if (IsJpeg(head, headSize) && !WalkJpeg(head, headSize, error, headSize < fileSize, &jpeg))
        return false;
    const bool dds = headSize >= 4 && std::memcmp(head, "DDS ", 4) == 0;
    PngFacts png;
    if (!dds && IsPng(head, headSize))
        png = ReadPngFacts(head, headSize, false);
    units = DecodeWork(head, headSize, width, height, jpeg, dds ? nullptr : &png);
    return true;
}

void BuildMipLevels(DecodedImage& image, uint32_t levels)
{
    levels = std::min(std::max(levels, 1u), FullMipChain(image.width, image.height));
    if (levels <= image.levels) {
        // Keep only what is asked for.
        std::vector<std::vector<uint8_t>> kept;
        for (int f = 0; f < image.Faces(); ++f)
            for (uint32_t l = 0; l < levels; ++l)
                kept.push_back(std::move(image.Level(f, l)));
        image.pixels = std::move(kept);
        image.levels = levels;
        return;
    }
    std::vector<std::vector<uint8_t>> chain(size_t(image.Faces()) * levels);
    for (int f = 0; f < image.Faces(); ++f) {
        for (uint32_t l = 0; l < levels; ++l) {
            std::vector<uint8_t>& dst = chain[size_t(f) * levels + l];
            if (l < image.levels) {
                dst = std::move(image.Level(f, l));
                continue;
            }
            const std::vector<uint8_t>& src = chain[size_t(f) * levels + l - 1];
            const uint32_t sw = image.LevelWidth(l - 1), sh = image.LevelHeight(l - 1);
            const uint32_t dw = image.LevelWidth(l), dh = image.LevelHeight(l);
            dst.resize(size_t(dw) * dh * 4);
            // A pixel's four bytes at once, two channels in each half of a 64-bit word: a level of a large picture
            // is tens of millions of samples, and this runs in every build, checked ones too.
            auto load = [&](uint32_t x, uint32_t y) {
                uint32_t v;
                std::memcpy(&v, &src[(size_t(y) * sw + x) * 4], 4);
                return (uint64_t(v) & 0x00FF00FF) | (uint64_t(v & 0xFF00FF00) << 24);
            };
            for (uint32_t y = 0; y < dh; ++y) {
                const uint32_t y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
                uint8_t* out = &dst[size_t(y) * dw * 4];
                for (uint32_t x = 0; x < dw; ++x) {
                    const uint32_t x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
                    // Each 16-bit lane sums four bytes (at most 1020) and the rounding term.
                    const uint64_t sum = load(x0, y0) + load(x1, y0) + load(x0, y1) + load(x1, y1) +
                                         0x0002000200020002ull;
                    const uint64_t mean = (sum >> 2) & 0x00FF00FF00FF00FFull;
                    const uint32_t v = uint32_t(mean & 0x00FF00FF) | (uint32_t(mean >> 24) & 0xFF00FF00);
                    std::memcpy(out + size_t(x) * 4, &v, 4);
                }
            }
        }
    }
    image.pixels = std::move(chain);
    image.levels = levels;
}

namespace {

template <class Texture, class Lock, class Unlock>
HRESULT FillLevels(Texture* texture, DecodedImage& image, int face, Lock lock, Unlock unlock)
{
    for (uint32_t l = 0; l < image.levels; ++l) {
        D3DLOCKED_RECT locked;
        if (HRESULT hr = lock(l, &locked); Failed(hr))
            return hr;
        const size_t row = size_t(image.LevelWidth(l)) * 4;
        const uint8_t* src = image.Level(face, l).data();
        auto* dst = static_cast<uint8_t*>(locked.pBits);
        for (uint32_t y = 0; y < image.LevelHeight(l); ++y)
            std::memcpy(dst + size_t(y) * static_cast<size_t>(locked.Pitch), src + y * row, row);
        unlock(l);
    }
    return D3D_OK;
}

} // namespace

HRESULT CreateTextureFromImage(GfxDevice* device, DecodedImage& image, uint32_t levels, bool cube,
                               GfxTexture** texture, GfxCubeTexture** cubeTexture)
{
    if (!device || image.width == 0 || image.height == 0 || image.pixels.empty())
        return D3DERR_INVALIDCALL;
    if (cube && !image.cube)
        return D3DXERR_INVALIDDATA;
    if (!cube && image.cube) {
        // A plain texture of a cube file: its first face.
        image.pixels.resize(image.levels);
        image.cube = false;
    }
    BuildMipLevels(image, levels == 0 ? FullMipChain(image.width, image.height) : levels);
    if (cube) {
        GfxCubeTexture* t = nullptr;
        HRESULT hr = device->CreateCubeTexture(image.width, image.levels, 0, image.format, D3DPOOL_MANAGED, &t);
        if (Failed(hr))
            return hr;
        for (int f = 0; f < 6 && !Failed(hr); ++f) {
            const auto faceId = static_cast<D3DCUBEMAP_FACES>(f);
            hr = FillLevels(
                t, image, f, [&](uint32_t l, D3DLOCKED_RECT* r) { return t->LockRect(faceId, l, r, nullptr, 0); },
                [&](uint32_t l) { t->UnlockRect(faceId, l); });
        }
        if (Failed(hr)) {
            t->Release();
            return hr;
        }
        *cubeTexture = t;
        return D3D_OK;
    }
    GfxTexture* t = nullptr;
    HRESULT hr = device->CreateTexture(image.width, image.height, image.levels, 0, image.format, D3DPOOL_MANAGED, &t);
    if (Failed(hr))
        return hr;
    hr = FillLevels(
        t, image, 0, [&](uint32_t l, D3DLOCKED_RECT* r) { return t->LockRect(l, r, nullptr, 0); },
        [&](uint32_t l) { t->UnlockRect(l); });
    if (Failed(hr)) {
        t->Release();
        return hr;
    }
    *texture = t;
    return D3D_OK;
}
