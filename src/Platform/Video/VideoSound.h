#pragma once
// Where a video's sound goes: 16-bit signed stereo samples, streamed. VideoSound plays them on one OpenAL source;
// tests install a recording sink through the factory instead.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// A stream of interleaved S16 stereo sample frames at one rate.
class VideoSoundSink {
public:
    virtual ~VideoSoundSink() = default;

    /// Prepares the stream at `sampleRate` Hz; false when there is nowhere to play it (the video then plays silent).
    virtual bool Open(int sampleRate) = 0;
    /// Linear gain, 1 for full volume.
    virtual void SetGain(float gain) = 0;
    /// Appends `frames` frames (2 samples each); sound that does not fit the bounded queue is dropped.
    virtual void Queue(const int16_t* samples, size_t frames) = 0;
    /// Starts (or keeps) playing what is queued and whatever comes later.
    virtual void Play() = 0;
    /// Stops and drops everything queued.
    virtual void Stop() = 0;

    /// Volume in hundredths of a decibel (0 full, negative quieter).
    void SetVolume(int32_t millibels) { SetGain(GainFromMillibels(millibels)); }
    /// 10^(mB/2000): hundredths of a decibel as a linear amplitude.
    static float GainFromMillibels(int32_t millibels);
};

/// The sink on OpenAL. It plays in the current context when one exists (the game's sound system made it);
/// otherwise it opens the named device (empty: the default) and a context of its own, shared by every VideoSound.
class VideoSound : public VideoSoundSink {
public:
    explicit VideoSound(std::string deviceName = {});
    ~VideoSound() override;
    VideoSound(const VideoSound&) = delete;
    VideoSound& operator=(const VideoSound&) = delete;

    bool Open(int sampleRate) override;
    void SetGain(float gain) override;
    void Queue(const int16_t* samples, size_t frames) override;
    void Play() override;
    void Stop() override;

    /// Buffers waiting on the source (tests read it).
    int QueuedBuffers() const;

    /// "No audio device" is logged once per process; tests forget that it was.
    static void ForgetMissingDeviceReport();

private:
    void Close();
    void Recycle();

    std::string m_deviceName;
    bool m_usesOwnContext = false; ///< holds one use of the context this class opened
    unsigned m_source = 0;         ///< the AL source, 0 when closed
    void* m_context = nullptr;     ///< the ALCcontext the source was made in
    int m_sampleRate = 0;
    float m_gain = 1.0f;
    bool m_playing = false;
};

/// Makes the sink for a video's sound; tests replace it, an empty factory restores the OpenAL one.
using VideoSoundFactory = std::function<std::unique_ptr<VideoSoundSink>()>;
void SetVideoSoundFactory(VideoSoundFactory factory);
std::unique_ptr<VideoSoundSink> CreateVideoSound();
