/*
 * MusicTask holds at most one streamed track. Play replaces it, Start runs it, and Update, called
 * repeatedly, feeds the stream and handles its end. The volume is kept in m_volume even without a
 * stream, so Play and Start apply it to whatever track is loaded.
 */
#include "Sound/MusicTask.h"

#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Video/VideoSound.h"
#include "Script/ScriptManager.h"
#include "Sound/VolumeCurve.h"

#include <cmath>

namespace {

void Report(int line, const char* error, const std::string& description)
{
    ReportDXError("PMusic", line, error, description.c_str());
}

} // namespace

MusicTask::MusicTask(MusicStream::Feeding feeding) : m_feeding(feeding) {}

MusicTask::~MusicTask()
{
    ReleaseStream();
}

void MusicTask::ReleaseStream()
{
    m_stream.reset();
}

bool MusicTask::Play(const std::string& name, bool loop)
{
    // The old stream is dropped first, so a failed Play leaves no track, while the name and loop
    // flag are still recorded.
    ReleaseStream();
    m_playing = false;
    m_track = name;
    m_loop = loop;
    const std::string gamePath = "Data\\Music\\" + name;
    const auto path = GetPathResolver().ResolveFile(gamePath);
    if (!path) {
        Report(__LINE__, "FileNotFound", gamePath + ": the music file is missing or refused");
        return false;
    }
    auto stream = std::make_unique<MusicStream>(m_feeding);
    std::string error;
    if (!stream->Open(*path, error)) {
        Report(__LINE__, "CannotRender", gamePath + ": " + error);
        return false;
    }
    stream->SetLooping(loop);
    m_stream = std::move(stream);
    m_playing = true;
    SetVolume(m_volume);
    return true;
}

bool MusicTask::Start()
{
    SetRunning(true);
    bool ran = true;
    // With no track loaded, Start still succeeds.
    if (m_playing && m_stream && !m_stream->Run()) {
        Report(__LINE__, "RunFailed", "Data\\Music\\" + m_track + ": the track cannot be played");
        ran = false;
    }
    SetVolume(m_volume);
    return ran;
}

void MusicTask::Update()
{
    if (!m_playing || !m_stream)
        return;
    m_stream->Feed();
    // Stopping on completion makes IsRunning false, so the end is handled below in this same call.
    if (m_stream->TakeCompletion())
        m_stream->Stop();
    if (m_stream->IsRunning())
        return;
    if (m_loop) {
        m_stream->Stop();
        m_stream->Run();
        return;
    }
    m_playing = false;
    // m_playing was cleared just above, so the end is reported only once.
    if (m_stopNotice)
        m_stopNotice(m_track);
    else
        SendToNamedScript("main", "stop_music", m_track);
}

void MusicTask::Stop()
{
    SetRunning(false);
    if (m_playing && m_stream)
        m_stream->Stop();
    m_playing = false;
}

bool MusicTask::SetVolume(float volume)
{
    // A NaN would play at full volume; it is refused like the other volumes the device cannot take.
    const int32_t millibels = std::isnan(volume) ? 1 : VolumeToMillibels(volume);
    if (!IsValidMillibels(millibels)) {
        Report(__LINE__, "InvalidParam", "music volume outside 0..1");
        return false;
    }
    // The volume is kept even when there is no stream, and it returns false then.
    m_volume = volume;
    if (!m_stream)
        return false;
    m_stream->SetGain(VideoSoundSink::GainFromMillibels(millibels));
    return true;
}
