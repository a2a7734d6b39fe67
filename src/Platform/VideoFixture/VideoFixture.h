#pragma once
// Writes small video files whose every pixel and sample is known in advance: tests, benchmarks and demos play
// them back and compare, and the sample builder makes the sample game's intro film with it from the frames it
// draws and the sound it synthesizes. Also makes bare AVI headers that claim any size, for testing refusals.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct VideoFixture {
    enum class Codec { RawBgr24, Mjpeg };
    Codec codec = Codec::RawBgr24; ///< raw keeps colours exact; MJPEG is lossy and compressed
    int width = 64, height = 48;
    int frames = 10;
    int fps = 10;
    bool video = true;    ///< false: the file holds only the sound track
    int soundRate = 0;    ///< 0: no sound track; else stereo S16 PCM at this rate, one chunk per frame
    int16_t soundLeft = 3000, soundRight = -2000; ///< the constant sample value of each channel
    /// Colour 0xRRGGBB filling frame k; empty: VideoFixtureColour.
    std::function<uint32_t(int frame)> colour;
    /// In place of the solid colour: a gradient that moves from frame to frame, with noise, so that a
    /// compressed frame costs what a filmed one does.
    bool detailed = false;
    /// In place of the colour: draws frame k into `bgr`, 3 bytes a pixel (blue, green, red), rows `stride` bytes
    /// apart.
    std::function<void(int frame, uint8_t* bgr, int stride)> draw;
    /// In place of the constant samples: interleaved stereo samples at soundRate, a frame's share after each
    /// frame; silence once they run out.
    std::vector<int16_t> sound;
    int quality = 2; ///< MJPEG's quantiser: 2 is the finest, larger values make smaller files
};

/// The default colour of frame k: distinct for k = 0..15, no channel at 0 or 255.
uint32_t VideoFixtureColour(int frame);

/// Writes the file as an AVI; false (and a logged reason) when an encoder or the file fails.
bool WriteVideoFixture(const std::filesystem::path& file, const VideoFixture& fixture);

/// The bytes of an AVI with one raw 24-bit video stream that claims `width` x `height` and holds one tiny
/// frame chunk: made by hand, since no encoder writes a header for a size it cannot hold.
std::string HandMadeAviHeader(int width, int height);
