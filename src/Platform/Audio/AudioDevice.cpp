#include "Platform/Audio/AudioDevice.h"

#include "Base/Log.h"
#include "Platform/Audio/SoundFile.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <system_error>

namespace {

constexpr int kMonoSources = 1020;
constexpr int kStereoSources = 4; // music and videos

void ToAl(const AudioVector& v, ALfloat* out)
{
    out[0] = -v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

struct AudioDevice::CachedClip {
    std::filesystem::file_time_type time;
    uintmax_t size = 0;
    std::shared_ptr<AudioClip> clip;
};

AudioDevice::AudioDevice(int frequency, const std::string& deviceName, std::string& error)
{
    if (ALCcontext* current = alcGetCurrentContext()) {
        m_context = current;
    } else {
        ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
        if (!device) {
            error = "no audio device";
            return;
        }
        const ALCint attributes[] = {ALC_FREQUENCY, frequency, ALC_MONO_SOURCES, kMonoSources,
                                     ALC_STEREO_SOURCES, kStereoSources, 0};
        ALCcontext* context = alcCreateContext(device, attributes);
        if (!context || !alcMakeContextCurrent(context)) {
            if (context)
                alcDestroyContext(context);
            alcCloseDevice(device);
            error = "no context on the audio device";
            return;
        }
        m_device = device;
        m_context = context;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
}

AudioDevice::~AudioDevice()
{
    if (!m_context)
        return;
    m_clips.clear(); // each clip deletes its buffer while the context is still there
    if (m_device) {
        if (alcGetCurrentContext() == m_context)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_context));
        alcCloseDevice(static_cast<ALCdevice*>(m_device));
    }
}

void AudioDevice::SetListenerPosition(const AudioVector& position, const AudioVector& velocity)
{
    ALfloat p[3], v[3];
    ToAl(position, p);
    ToAl(velocity, v);
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_VELOCITY, v);
}

void AudioDevice::SetListenerOrientation(const AudioVector& front, const AudioVector& top)
{
    ALfloat orientation[6];
    ToAl(front, orientation);
    ToAl(top, orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
}

std::shared_ptr<const AudioClip> AudioDevice::LoadClip(const std::filesystem::path& path, std::string& error)
{
    if (!m_context) {
        error = "no audio device";
        return nullptr;
    }
    std::error_code failed;
    const auto time = std::filesystem::last_write_time(path, failed);
    const uintmax_t size = failed ? 0 : std::filesystem::file_size(path, failed);
    if (failed) {
        error = path.string() + ": " + failed.message();
        return nullptr;
    }
    auto& cached = m_clips[path.string()];
    // A source that still plays the old clip keeps it; a changed file gets a buffer of its own.
    if (cached && cached->time == time && cached->size == size)
        return cached->clip;

    SoundData data;
    if (!ReadWaveFile(path, data, error))
        return nullptr;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        error = path.string() + ": no sound buffer can be made";
        return nullptr;
    }
    alBufferData(buffer, data.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data.samples.data(),
                 static_cast<ALsizei>(data.samples.size() * sizeof(int16_t)), data.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        error = path.string() + ": the sound buffer cannot be filled";
        return nullptr;
    }
    auto clip = std::shared_ptr<AudioClip>(new AudioClip{buffer, data.channels, data.sampleRate, data.Frames()},
                                           [context = m_context](AudioClip* old) {
                                               if (alcGetCurrentContext() == context)
                                                   alDeleteBuffers(1, &old->buffer);
                                               delete old;
                                           });
    if (!cached)
        cached = std::make_unique<CachedClip>(); // an old clip is deleted with its last source
    cached->time = time;
    cached->size = size;
    cached->clip = clip;
    return clip;
}

AudioSource::AudioSource()
{
    ALCcontext* context = alcGetCurrentContext();
    if (!context)
        return;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return;
    m_source = source;
    m_context = context;
}

AudioSource::~AudioSource()
{
    // A source lives in the context it was made in; a context closed since then took it along.
    if (m_source && alcGetCurrentContext() == m_context) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
    }
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip)
{
    if (!m_source)
        return;
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, clip ? static_cast<ALint>(clip->buffer) : 0);
    m_clip = std::move(clip);
}

void AudioSource::SetPositioned(bool positioned)
{
    if (!m_source)
        return;
    alSourcei(m_source, AL_SOURCE_RELATIVE, positioned ? AL_FALSE : AL_TRUE);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, positioned ? 1.0f : 0.0f);
    if (!positioned)
        alSource3f(m_source, AL_POSITION, 0, 0, 0);
}

void AudioSource::SetPosition(const AudioVector& position)
{
    ALfloat p[3];
    ToAl(position, p);
    if (m_source)
        alSourcefv(m_source, AL_POSITION, p);
}

void AudioSource::SetVelocity(const AudioVector& velocity)
{
    ALfloat v[3];
    ToAl(velocity, v);
    if (m_source)
        alSourcefv(m_source, AL_VELOCITY, v);
}

void AudioSource::SetDistances(float minDistance, float maxDistance)
{
    if (!m_source)
        return;
    alSourcef(m_source, AL_REFERENCE_DISTANCE, minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, maxDistance);
}

void AudioSource::SetGain(float gain)
{
    if (m_source)
        alSourcef(m_source, AL_GAIN, gain);
}

void AudioSource::SetPitch(float pitch)
{
    if (m_source)
        alSourcef(m_source, AL_PITCH, pitch);
}

void AudioSource::Play(bool loop)
{
    if (!m_source)
        return;
    alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    if (!IsPlaying())
        alSourcePlay(m_source);
}

void AudioSource::Pause()
{
    if (m_source && IsPlaying())
        alSourcePause(m_source);
}

void AudioSource::Rewind()
{
    if (m_source)
        alSourcei(m_source, AL_SAMPLE_OFFSET, 0);
}

bool AudioSource::IsPlaying() const
{
    ALint state = AL_INITIAL;
    if (m_source)
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool AudioSource::IsIdle() const
{
    ALint state = AL_INITIAL;
    if (m_source)
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_INITIAL || state == AL_STOPPED || (state == AL_PAUSED && Offset() == 0);
}

int64_t AudioSource::Offset() const
{
    ALint offset = 0;
    if (m_source)
        alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}
