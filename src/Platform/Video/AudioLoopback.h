#pragma once
// An OpenAL context that renders into memory instead of a sound card (headless tests and tools measure sound
// with it). While it lives its context is the current one, so every source made meanwhile plays into it.

#include <cstdint>
#include <vector>

class AudioLoopback {
public:
    /// Stereo S16 at `sampleRate`; IsOpen() tells whether the loopback extension was there.
    explicit AudioLoopback(int sampleRate = 22050);
    ~AudioLoopback();
    AudioLoopback(const AudioLoopback&) = delete;
    AudioLoopback& operator=(const AudioLoopback&) = delete;

    bool IsOpen() const { return m_context != nullptr; }
    /// Mixes the next `frames` frames of everything playing; interleaved left, right.
    std::vector<int16_t> Render(int frames);

private:
    void* m_device = nullptr;  ///< ALCdevice
    void* m_context = nullptr; ///< ALCcontext
    void* m_previous = nullptr; ///< the context that was current before
};
