#pragma once
// Decodes a video file from inside the game folder, frame by frame on a clock the caller advances, and converts
// the newest frame into texture pixels. Only local files and a fixed list of container formats are opened, and
// a header whose size could not become a texture is refused before anything is allocated for it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

/// Pixel layouts a frame can be written in: X8R8G8B8 (bytes B, G, R, 255) or R5G6B5, both little-endian.
enum class VideoPixels { X8R8G8B8, R5G6B5 };

/// The side of the power-of-two texture that holds `size` texels: the smallest power of two greater than it
/// (so a power of two doubles), at least 2; 0 when `size` is not positive or the side would pass 2^30.
int VideoTextureSide(int size);

class VideoDecoder {
public:
    /// Receives decoded sound: `frames` interleaved S16 stereo frames at AudioSampleRate().
    using AudioCallback = std::function<void(const int16_t* samples, size_t frames)>;

    /// The largest texture side any video may need, whatever the device offers.
    static constexpr int kMaxTextureSide = 4096;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// Opens a game path ("Data\Video\intro.avi") through the path resolver. Refused, with a logged reason:
    /// paths leaving the game folder, missing files, containers off the list (playlists, concat lists), files
    /// without a decodable video stream, and sizes <= 0 or needing a texture side above `maxTextureSide`
    /// (itself capped at kMaxTextureSide). Without `withSound` the sound track is neither decoded nor reported.
    bool Open(std::string_view gamePath, int maxTextureSide, bool withSound);
    void Close();
    bool IsOpen() const;

    /// The display size (not the coded size with its padding).
    int Width() const;
    int Height() const;
    /// Seconds from one frame to the next, from the stream's frame rate.
    double FrameDuration() const;
    /// 0 when the file has no sound track or it was not asked for; else the rate of the sound handed out.
    int AudioSampleRate() const;
    void SetAudioCallback(AudioCallback callback);

    /// Reads and decodes until the next frame is due after `clock` seconds, decoding at most `maxFrames` frames
    /// and a bounded number of packets; packets that fail to decode are skipped. True when a newer frame
    /// became current (the frames passed over on the way are dropped).
    bool Advance(double clock, int maxFrames);
    /// Whether a frame was decoded since the open or the last rewind.
    bool HasFrame() const;
    /// Time of the current frame in seconds from the start.
    double FrameTime() const;
    /// The end of the file was reached and its last frame is current.
    bool AtEnd() const;
    /// The last frame's time plus one frame; known once AtEnd() (0 when the file held no decodable frame).
    double Duration() const;
    /// Back to the first frame, for looping; false when the file cannot seek.
    bool Rewind();

    /// Writes the current frame, Width() x Height() pixels, into rows of `pitch` bytes at `pixels`.
    bool CopyFrame(VideoPixels format, uint8_t* pixels, int pitch);

private:
    struct State;
    std::unique_ptr<State> m_state; ///< null while closed
    AudioCallback m_callback;
};
