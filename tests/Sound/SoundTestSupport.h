#pragma once
// Sound fixtures: tones written as wave files into a temporary game folder, and measures of what the loopback
// device rendered (interleaved left, right).

#include "Platform/Audio/SoundFile.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

/// A sine of `hz` at `rate`, `channels` channels carrying the same tone.
inline SoundData Sine(double hz, double seconds, int rate = 22050, int channels = 1, double amplitude = 0.5)
{
    SoundData data;
    data.channels = channels;
    data.sampleRate = rate;
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<int16_t>(std::sin(2 * 3.14159265358979 * hz * double(i) / rate) *
                                                amplitude * 32767);
        for (int c = 0; c < channels; ++c)
            data.samples.push_back(value);
    }
    return data;
}

/// What a hand-made wave file's header says, whatever a device could play.
struct WaveHeader {
    uint16_t format = 1; ///< 1 whole-number PCM, 3 floating point
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
};

/// A wave file's bytes: `header`, then `data`, whose size the data chunk claims to be `claimedBytes` (0: its own).
inline std::string WaveBytes(const WaveHeader& header, const std::string& data, uint32_t claimedBytes = 0)
{
    std::string bytes;
    auto put = [&bytes](uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const uint32_t blockAlign = uint32_t(header.channels) * header.bits / 8;
    const uint32_t dataBytes = claimedBytes ? claimedBytes : static_cast<uint32_t>(data.size());
    bytes += "RIFF";
    put(36 + uint64_t(dataBytes), 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(header.format, 2);
    put(header.channels, 2);
    put(header.rate, 4);
    put(uint64_t(header.rate) * blockAlign, 4);
    put(blockAlign, 2);
    put(header.bits, 2);
    bytes += "data";
    put(dataBytes, 4);
    return bytes + data;
}

/// 32-bit float samples as a wave file's data.
inline std::string FloatData(const std::vector<float>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
}

/// A small wave file whose header no sound device plays, and what its refusal names.
struct UnplayableWave {
    const char* name;
    std::string bytes;
    const char* reason;
};

/// 16 KB each: a rate that would size a buffer of gigabytes, one that would of megabytes, a channel count no
/// device plays.
inline std::vector<UnplayableWave> UnplayableWaves()
{
    const std::string floats = FloatData(std::vector<float>(4096, 0.25f));
    return {
        {"huge-rate.wav", WaveBytes({3, 2, 400000000, 32}, floats), "400000000 Hz"},
        {"fast-rate.wav", WaveBytes({3, 2, 10000000, 32}, floats), "10000000 Hz"},
        {"many-channels.wav", WaveBytes({1, 1000, 22050, 16}, std::string(16000, '\0')), "1000 channels"},
    };
}

/// The level under which a slice counts as silent: the device dithers its 16-bit output by about one step.
constexpr double kSilence = 5;

/// Root mean square of one channel (0 left, 1 right) of interleaved stereo.
inline double Rms(const std::vector<int16_t>& stereo, int channel)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2, ++count)
        sum += double(stereo[i]) * stereo[i];
    return count ? std::sqrt(sum / count) : 0;
}

/// Both channels together.
inline double Rms(const std::vector<int16_t>& stereo)
{
    return std::sqrt((Rms(stereo, 0) * Rms(stereo, 0) + Rms(stereo, 1) * Rms(stereo, 1)) / 2);
}

/// Sign changes of the sum of both channels.
inline int ZeroCrossings(const std::vector<int16_t>& stereo)
{
    int crossings = 0;
    int previous = 0;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        const int value = stereo[i] + stereo[i + 1];
        if (value == 0)
            continue;
        const int sign = value > 0 ? 1 : -1;
        if (previous != 0 && sign != previous)
            ++crossings;
        previous = sign;
    }
    return crossings;
}

/// A temporary game folder that the path resolver serves while it lives.
class GameFolder {
public:
    GameFolder() { GetPathResolver().SetRoot(m_dir.Path()); }
    ~GameFolder() { GetPathResolver().SetRoot(std::filesystem::current_path()); }

    const TempDir& Dir() const { return m_dir; }
    std::filesystem::path Path(const std::string& relative) const { return m_dir.Path() / relative; }

    void WriteSound(const std::string& relative, const SoundData& data,
                    SoundFileFormat format = SoundFileFormat::Wave16) const
    {
        const auto path = Path(relative);
        std::filesystem::create_directories(path.parent_path());
        std::string error;
        ASSERT_TRUE(WriteSoundFile(path, format, data, error)) << error;
        GetPathResolver().ClearCache();
    }
    void WriteText(const std::string& relative, const std::string& text) const
    {
        m_dir.Write(relative, text);
        GetPathResolver().ClearCache();
    }

private:
    TempDir m_dir;
};

} // namespace soundtest
