#pragma once
// The program's sound device on OpenAL: the default playback device with 1,024 sources, whose context is made
// current so that every source of the program (sound effects, music, videos' sound) plays into it. Wave files
// become AL buffers here, one per file, shared by every sound made from it.
// Positions are given in the game's left-handed space; x is negated on the way to OpenAL's right-handed one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

struct AudioVector {
    float x = 0, y = 0, z = 0;
};

/// One decoded wave file in an AL buffer.
struct AudioClip {
    unsigned buffer = 0; ///< the AL buffer
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
};

/// The output a sound device is asked for, or gave.
struct AudioFormat {
    int frequency = 22050;
    int channels = 2;  ///< 2 (stereo), 4, 6, 7 or 8 (7.1); 0 in what a device gave: its own layout, not told
    bool hrtf = false; ///< head-related filtering of positioned sounds (stereo only)
};

class AudioDevice {
public:
    /// The device name that opens a loopback device: it renders into nothing, but takes any layout (tests).
    static constexpr const char* kLoopback = "loopback";

    /// Plays into the current context when one exists (a loopback a test opened); otherwise opens `deviceName`
    /// (empty: the default device) with `wanted` and makes its context current. What the device cannot give it
    /// replaces by what it can (stereo, no filtering) and tells in Notes(). IsOpen() is false without a device;
    /// `error` then says why.
    AudioDevice(const AudioFormat& wanted, const std::string& deviceName, std::string& error);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool IsOpen() const { return m_context != nullptr; }
    /// What the device plays.
    const AudioFormat& Obtained() const { return m_obtained; }
    /// One line for each wish the device refused, empty when it gave everything asked.
    const std::string& Notes() const { return m_notes; }

    void SetListenerPosition(const AudioVector& position, const AudioVector& velocity);
    void SetListenerOrientation(const AudioVector& front, const AudioVector& top);

    /// The clip of a wave file, decoded on its first load and again when the file changed; null with `error`
    /// set when the file is refused (see ReadWaveFile) or no buffer can be made. Clips are kept by the file's
    /// identity (one for every path that reads the file, links included), so a file is decoded once.
    /// A file to decode whose samples would take more than `mostBytes` is refused; a kept clip is not.
    std::shared_ptr<const AudioClip> LoadClip(const std::filesystem::path& path, std::string& error,
                                              int64_t mostBytes = INT64_MAX);
    /// Bytes of samples that the live clips hold together (the kept ones and the old ones sources still play).
    size_t ClipBytes() const { return *m_clipBytes; }

private:
    struct CachedClip;
    bool Open(const AudioFormat& wanted, const std::string& deviceName, std::string& error);
    void ReadObtained(const AudioFormat& wanted);

    AudioFormat m_obtained;
    std::string m_notes;
    void* m_device = nullptr;  ///< ALCdevice, null when the context was already current
    void* m_context = nullptr; ///< ALCcontext
    std::unordered_map<std::string, std::unique_ptr<CachedClip>> m_clips;
    /// Shared with each clip's deleter, as a clip may outlive the device.
    std::shared_ptr<std::atomic<size_t>> m_clipBytes = std::make_shared<std::atomic<size_t>>(0);
};

/// One AL source, with the semantics of a sound buffer: Play resumes where Pause left it and leaves a playing
/// source alone; gain and pitch are plain factors.
class AudioSource {
public:
    /// Made in the current context; Valid() is false when no source is left.
    AudioSource();
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    bool Valid() const { return m_source != 0; }
    /// Keeps `clip` alive while the source holds it.
    void SetClip(std::shared_ptr<const AudioClip> clip);
    /// Flat: at the listener, no attenuation. Positioned: inverse distance clamped between the two distances.
    void SetPositioned(bool positioned);
    void SetPosition(const AudioVector& position);
    void SetVelocity(const AudioVector& velocity);
    void SetDistances(float minDistance, float maxDistance);
    void SetGain(float gain);
    void SetPitch(float pitch);

    void Play(bool loop);
    void Pause();
    void Rewind();
    bool IsPlaying() const;
    /// Neither playing nor holding a play position that a later Play would resume from.
    bool IsIdle() const;
    /// Play position in frames.
    int64_t Offset() const;

private:
    unsigned m_source = 0;
    void* m_context = nullptr; ///< the ALCcontext the source lives in
    std::shared_ptr<const AudioClip> m_clip;
};
