#pragma once
// One music track streamed from a sound file (WAV, OGG, FLAC, MP3) into one AL source: four queued buffers of
// half a second, refilled by a feeder thread so that a long frame (a level loading) cannot starve it. The engine
// polls it from the main thread. Like a media graph, a track that ended raises its completion once and stays
// "running" until it is stopped; a looping track wraps without a gap and never completes.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SoundFile;

class MusicStream {
public:
    /// Thread: a feeder thread refills the buffers. Manual: nothing does until Feed is called (tests).
    enum class Feeding { Thread, Manual };

    explicit MusicStream(Feeding feeding = Feeding::Thread);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    /// Opens a track, stopped at its start, in the current AL context; false with `error` set when the file
    /// cannot be decoded, its header is not playable (IsPlayableHeader), or no context or source exists.
    bool Open(const std::filesystem::path& path, std::string& error);
    void Close();
    bool IsOpen() const;

    void SetLooping(bool loop);
    void SetGain(float gain);
    /// The gain the source has (1 before a track is open).
    float Gain() const;
    /// Plays from the current position; false when no track is open, its device is not the current one, or the
    /// source refuses to play.
    bool Run();
    /// Stops and goes back to the start.
    void Stop();
    /// From Run until Stop, whether or not the track has ended.
    bool IsRunning() const;
    /// True once after the track has played to its end (or failed to decode further).
    bool TakeCompletion();

    /// One refill pass: queues what was played again, restarts a starved source, notices the end.
    void Feed();

    static constexpr int kBuffers = 4;

private:
    void FeedLocked();
    void RewindLocked();
    void FeederLoop();

    mutable std::mutex m_mutex;
    std::unique_ptr<SoundFile> m_file;
    unsigned m_source = 0;
    unsigned m_buffers[kBuffers] = {};
    std::vector<unsigned> m_free; ///< buffers not queued
    void* m_context = nullptr;    ///< the ALCcontext the source lives in
    std::vector<int16_t> m_chunk;
    bool m_loop = false;
    bool m_running = false;
    bool m_decoded = false;   ///< the decoder reached the end (or an error)
    bool m_completed = false; ///< the end was reported
    bool m_pending = false;   ///< a completion not yet taken
    float m_gain = 1.0f;

    std::thread m_feeder;
    std::condition_variable m_wake;
    bool m_quit = false;
};
