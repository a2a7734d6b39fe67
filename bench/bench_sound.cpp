// Sounds on their hot paths. Shots load their sounds mid-race, so loading a wave file that was decoded before
// must stay under 20 us; the music's feeder decodes and queues a second of 44.1 kHz stereo in under 10 ms (under
// 1 % of a core). Each is measured beside a reference of the same run: copying the wave's samples, and decoding
// the same second with the sound-file reader alone.

#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/MusicStream.h"
#include "Platform/Audio/SoundFile.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Video/AudioLoopback.h"
#include "Sound/DeviceSound.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

SoundData Sine(double seconds, int rate, int channels)
{
    SoundData data{channels, rate, {}};
    for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
        for (int c = 0; c < channels; ++c)
            data.samples.push_back(static_cast<int16_t>(std::sin(i * 0.0627 * (c + 1)) * 16000));
    return data;
}

/// A game folder with a one-second shot sound and a one-second stereo track, and the loopback device.
struct Folder {
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "vortaxa-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        fs::create_directories(root / "Data" / "Sounds");
        std::string error;
        if (!WriteSoundFile(root / "Data" / "Sounds" / "shot.wav", SoundFileFormat::Wave16, Sine(1, 22050, 1), error) ||
            !WriteSoundFile(root / "track.ogg", SoundFileFormat::OggVorbis, Sine(1, 44100, 2), error))
            std::abort();
        GetPathResolver().SetRoot(root);
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    AudioLoopback loopback{22050};
};

Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

void BM_LoadDecodedWave(benchmark::State& state)
{
    TheFolder();
    std::string error;
    AudioDevice device(AudioFormat{}, {}, error);
    DeviceSound first(&device, "Data\\Sounds\\shot.wav", false); // decodes the file once
    for (auto _ : state) {
        DeviceSound sound(&device, "Data\\Sounds\\shot.wav", false);
        benchmark::DoNotOptimize(sound.IsLive());
    }
}
BENCHMARK(BM_LoadDecodedWave);

void BM_Reference_CopyWaveSamples(benchmark::State& state)
{
    const SoundData data = Sine(1, 22050, 1);
    std::vector<int16_t> copy(data.samples.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), data.samples.data(), data.samples.size() * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Reference_CopyWaveSamples);

void BM_DecodeAndQueueOneSecondOfOgg(benchmark::State& state)
{
    const fs::path track = TheFolder().root / "track.ogg";
    MusicStream stream(MusicStream::Feeding::Manual);
    std::string error;
    if (!stream.Open(track, error))
        std::abort();
    for (auto _ : state) {
        stream.Stop(); // back to the start, nothing queued
        stream.Run();  // decodes the whole second into two buffers and queues them
    }
}
BENCHMARK(BM_DecodeAndQueueOneSecondOfOgg)->Unit(benchmark::kMillisecond);

void BM_Reference_DecodeOneSecondOfOgg(benchmark::State& state)
{
    const fs::path track = TheFolder().root / "track.ogg";
    SoundFile file;
    std::string error;
    if (!file.Open(track, error))
        std::abort();
    std::vector<int16_t> samples(44100 * 2);
    for (auto _ : state) {
        file.Rewind();
        benchmark::DoNotOptimize(file.Read(samples.data(), 44100));
    }
}
BENCHMARK(BM_Reference_DecodeOneSecondOfOgg)->Unit(benchmark::kMillisecond);

} // namespace
