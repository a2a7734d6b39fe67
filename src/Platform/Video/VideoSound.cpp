#include "Platform/Video/VideoSound.h"

#include "Base/Log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <vector>

namespace {

// Sound queued beyond this is dropped, so a source that never drains (nothing pulls from the device) cannot make
// the queue grow without bound.
constexpr int kMaxQueuedBuffers = 128;

bool g_missingDeviceReported = false;

/// The context VideoSound opens when the program has none of its own; shared by both players.
struct OwnContext {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    int users = 0;
};
OwnContext g_own;

bool AcquireOwnContext(const std::string& deviceName)
{
    if (g_own.users > 0) {
        ++g_own.users;
        return true;
    }
    ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!device)
        return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    g_own = {device, context, 1};
    return true;
}

void ReleaseOwnContext()
{
    if (g_own.users <= 0 || --g_own.users > 0)
        return;
    if (alcGetCurrentContext() == g_own.context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_own.context);
    alcCloseDevice(g_own.device);
    g_own = {};
}

VideoSoundFactory& Factory()
{
    static VideoSoundFactory factory;
    return factory;
}

} // namespace

float VideoSoundSink::GainFromMillibels(int32_t millibels)
{
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

VideoSound::VideoSound(std::string deviceName) : m_deviceName(std::move(deviceName)) {}

VideoSound::~VideoSound() { Close(); }

void VideoSound::ForgetMissingDeviceReport() { g_missingDeviceReported = false; }

bool VideoSound::Open(int sampleRate)
{
    Close();
    if (sampleRate <= 0)
        return false;
    if (!alcGetCurrentContext()) {
        if (!AcquireOwnContext(m_deviceName)) {
            if (!g_missingDeviceReported) {
                g_missingDeviceReported = true;
                GetLogFile()->Print(1, "Video sound: no audio device, videos play silent\n");
            }
            return false;
        }
        m_usesOwnContext = true;
    }
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        LogError("Video sound: no source could be made\n");
        Close();
        return false;
    }
    m_source = source;
    m_context = alcGetCurrentContext();
    m_sampleRate = sampleRate;
    // The video's sound is not positioned: it plays at the listener.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // Left stays left: a film's stereo is not re-panned around the listener.
    if (alIsExtensionPresent("AL_SOFT_direct_channels"))
        alSourcei(m_source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcef(m_source, AL_GAIN, m_gain);
    return true;
}

void VideoSound::Close()
{
    if (m_source) {
        ALCcontext* current = alcGetCurrentContext();
        // The source lives in the context it was made in; a context destroyed since then took it along.
        if (current == m_context) {
            alSourceStop(m_source);
            Recycle();
            alDeleteSources(1, &m_source);
        }
        m_source = 0;
    }
    if (m_usesOwnContext) {
        ReleaseOwnContext();
        m_usesOwnContext = false;
    }
    m_context = nullptr;
    m_playing = false;
}

void VideoSound::Recycle()
{
    // Buffers are deleted once played; alBufferData on a fresh name costs no more than refilling an old one.
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return;
    std::vector<ALuint> done(static_cast<size_t>(processed));
    alSourceUnqueueBuffers(m_source, processed, done.data());
    alDeleteBuffers(processed, done.data());
}

void VideoSound::SetGain(float gain)
{
    m_gain = gain;
    if (m_source)
        alSourcef(m_source, AL_GAIN, gain);
}

int VideoSound::QueuedBuffers() const
{
    if (!m_source)
        return 0;
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void VideoSound::Queue(const int16_t* samples, size_t frames)
{
    if (!m_source || !samples || frames == 0 || alcGetCurrentContext() != m_context)
        return;
    Recycle();
    const size_t bytes = frames * 2 * sizeof(int16_t);
    if (QueuedBuffers() >= kMaxQueuedBuffers || bytes > static_cast<size_t>(INT32_MAX))
        return;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return;
    alBufferData(buffer, AL_FORMAT_STEREO16, samples, static_cast<ALsizei>(bytes), m_sampleRate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return;
    }
    if (m_playing) {
        // A source that ran dry stops by itself; more sound restarts it.
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(m_source);
    }
}

void VideoSound::Play()
{
    m_playing = true;
    if (!m_source || alcGetCurrentContext() != m_context)
        return;
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (queued > 0 && state != AL_PLAYING)
        alSourcePlay(m_source);
}

void VideoSound::Stop()
{
    m_playing = false;
    if (!m_source || alcGetCurrentContext() != m_context)
        return;
    alSourceStop(m_source); // a stopped source counts every queued buffer as played
    Recycle();
}

void SetVideoSoundFactory(VideoSoundFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<VideoSoundSink> CreateVideoSound()
{
    if (Factory())
        return Factory()();
    return std::make_unique<VideoSound>();
}
