#pragma once
// The music task on the audio device: one track of Data\Music at a time, streamed, looped or reported to the
// script "main" with "stop_music" when it ends.

#include "Core/Music.h"
#include "Platform/Audio/MusicStream.h"

#include <functional>
#include <memory>
#include <string>

class MusicTask final : public CPMusic {
public:
    explicit MusicTask(MusicStream::Feeding feeding = MusicStream::Feeding::Thread);
    ~MusicTask() override;

    bool Play(const std::string& name, bool loop) override;
    /// Runs the loaded track (not the task base's Start: a running task may start its track again).
    bool Start() override;
    /// The end of the track: starts a looping track over, reports another one once.
    void Update() override;
    /// Stops the track and goes back to its start; the task stays in the kernel.
    void Stop() override;
    int32_t TaskKind() const override { return 3; }
    bool SetVolume(float volume) override;
    std::string TrackName() const override { return m_track; }

    /// Whether a track is loaded and the task is in charge of it.
    bool IsPlaying() const { return m_playing; }
    float Volume() const { return m_volume; }
    /// The stream of the loaded track, or null (tests feed it).
    MusicStream* Stream() const { return m_stream.get(); }
    /// Lets go of the track (the sound device is about to close).
    void ReleaseStream();
    /// Where the end of a track that does not loop is told; empty: "stop_music" to the script "main".
    void SetStopNotice(std::function<void(const std::string& track)> notice) { m_stopNotice = std::move(notice); }

    int32_t ObjectSize() const override { return sizeof(*this); }

private:
    MusicStream::Feeding m_feeding;
    std::unique_ptr<MusicStream> m_stream;
    bool m_loop = false;
    std::string m_track;
    bool m_playing = false;
    float m_volume = 1.0f;
    std::function<void(const std::string& track)> m_stopNotice;
};
