#pragma once
// Writes small video files whose every pixel and sample is known in advance: tests, benchmarks and demos play
// them back and compare. Also makes bare AVI headers that claim any size, for testing refusals.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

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
};

/// The default colour of frame k: distinct for k = 0..15, no channel at 0 or 255.
uint32_t VideoFixtureColour(int frame);

/// Writes the file as an AVI; false (and a logged reason) when an encoder or the file fails.
bool WriteVideoFixture(const std::filesystem::path& file, const VideoFixture& fixture);

/// The bytes of an AVI with one raw 24-bit video stream that claims `width` x `height` and holds one tiny
/// frame chunk: made by hand, since no encoder writes a header for a size it cannot hold.
std::string HandMadeAviHeader(int width, int height);
