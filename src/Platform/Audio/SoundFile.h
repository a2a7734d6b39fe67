#pragma once
// Sound files decoded by libsndfile into 16-bit samples: wave files for the sound effects (read whole, within the
// limits a sound buffer has), any supported format (WAV, OGG, FLAC, MP3) streamed for the music, and the writers
// that the sample builder and the tests make their files with.

#include "Platform/FileSystem/ReadOnlyFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

/// Interleaved 16-bit samples.
struct SoundData {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int16_t> samples;

    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

/// One open sound file, read front to back as 16-bit frames.
class SoundFile {
public:
    SoundFile() = default;
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    /// False with `error` set when the file cannot be opened or decoded, or is no regular file (a pipe or a device
    /// is refused at once, never waited on).
    bool Open(const std::filesystem::path& path, std::string& error);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_sampleRate; }
    /// Frames the header announces (a file cut short holds fewer).
    int64_t Frames() const { return m_frames; }
    /// Whether the container is RIFF WAVE.
    bool IsWave() const { return m_isWave; }

    /// Reads up to `frames` frames; fewer at the end, 0 at the end, -1 on a decoding error.
    int64_t Read(int16_t* out, int64_t frames);
    /// Back to the first frame.
    bool Rewind();

    /// Floating-point samples pass through a buffer of at most this many frames, however many a Read asks for:
    /// a file read whole takes little more than its 16-bit result.
    static constexpr int64_t kConversionFrames = 4096;
    /// Samples the conversion buffer has room for.
    size_t ConversionCapacity() const { return m_floats.capacity(); }

private:
    int64_t ReadFloats(int16_t* out, int64_t frames);

    std::unique_ptr<ReadOnlyFile> m_source; ///< the descriptor the decoder reads
    void* m_file = nullptr;                 ///< SNDFILE
    int m_channels = 0;
    int m_sampleRate = 0;
    int64_t m_frames = 0;
    bool m_isWave = false;
    bool m_isFloat = false;       ///< samples decoded as floats, converted to 16 bits by Read
    std::vector<float> m_floats; ///< the conversion buffer
};

/// Whether the sound device can play what an open file's header announces: 1 or 2 channels at 100 to 200,000 Hz.
/// Checked before anything is sized by the header. False with `error` naming the file and what is wrong.
bool IsPlayableHeader(const SoundFile& file, const std::filesystem::path& path, std::string& error);

/// Reads a wave file whole for a sound buffer: RIFF WAVE with a playable header, 1 frame to 256 MiB of 16-bit
/// samples. False with `error` naming the file and what is wrong. A file cut short gives what it holds.
/// `mostBytes` bounds the samples further (what a caller has left for them): a header that announces more is
/// refused before anything is sized by it.
bool ReadWaveFile(const std::filesystem::path& path, SoundData& out, std::string& error,
                  int64_t mostBytes = INT64_MAX);

enum class SoundFileFormat { Wave16, OggVorbis };

/// Writes samples as a file (16-bit PCM wave, or Ogg Vorbis at `quality` 0 to 1).
bool WriteSoundFile(const std::filesystem::path& path, SoundFileFormat format, const SoundData& data,
                    std::string& error, double quality = 0.4);
