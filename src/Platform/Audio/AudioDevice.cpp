/*
 * Wraps OpenAL: it opens a playback or loopback device with a context, records how the obtained
 * format differs from the wanted one, loads wave files into buffers shared through a cache, and
 * drives sources that play them. The constructor either adopts the current context or calls Open,
 * then ReadObtained fills m_obtained and m_notes. LoadClip keys clips by file identity and decodes
 * again only when the file's time or size changes. Each clip's deleter frees its buffer only while
 * its context is current and always subtracts its bytes from a shared counter. An AudioSource
 * takes the context current at its creation, and every method does nothing without a source.
 */
#include "Platform/Audio/AudioDevice.h"

#include "Base/Log.h"
#include "Platform/Audio/SoundFile.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <iterator>
#include <system_error>
#include <vector>

namespace {

// Passed to the context as ALC_MONO_SOURCES and ALC_STEREO_SOURCES.
constexpr int kMonoSources = 1020;
constexpr int kStereoSources = 4; // music and videos

// Speaker layouts by channel count.
constexpr struct {
    int channels;
    ALCint layout;
} kLayouts[] = {{2, ALC_STEREO_SOFT}, {4, ALC_QUAD_SOFT}, {6, ALC_5POINT1_SOFT}, {7, ALC_6POINT1_SOFT},
                {8, ALC_7POINT1_SOFT}};

// The loopback format for a channel count; 0 for any count without an entry, mono included, which
// Open then replaces with stereo.
ALCint LayoutOf(int channels)
{
    for (const auto& entry : kLayouts)
        if (entry.channels == channels)
            return entry.layout;
    return 0;
}

// Unlike LayoutOf this knows mono; 0 for an unknown layout, including the 0 that ReadObtained sets
// when the device reports none.
int ChannelsOf(ALCint layout)
{
    if (layout == ALC_MONO_SOFT)
        return 1;
    for (const auto& entry : kLayouts)
        if (entry.layout == layout)
            return entry.channels;
    return 0;
}

// Any status other than the two named, the disabled default included, reads as the device having
// no filtering.
const char* HrtfRefusal(ALCint status)
{
    switch (status) {
    case ALC_HRTF_DENIED_SOFT:
        return "the device's own settings forbid it";
    case ALC_HRTF_UNSUPPORTED_FORMAT_SOFT:
        return "its filter data do not fit this output (they need stereo, at their own rate: 44100 Hz)";
    default:
        return "the device has none";
    }
}

// Mirrors x between AudioVector's axes and OpenAL's; positions, velocities and orientation vectors
// all pass through here, so they stay consistent.
void ToAl(const AudioVector& v, ALfloat* out)
{
    out[0] = -v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

// The file's write time and size when its clip was decoded; a mismatch on the next load makes a
// new clip.
struct AudioDevice::CachedClip {
    std::filesystem::file_time_type time;
    uintmax_t size = 0;
    std::shared_ptr<AudioClip> clip;
};

// An adopted context leaves m_device unset, because only Open sets it, and the destructor then
// destroys nothing. When Open fails m_context stays unset, so LoadClip answers "no audio device".
AudioDevice::AudioDevice(const AudioFormat& wanted, const std::string& deviceName, std::string& error)
{
    if (ALCcontext* current = alcGetCurrentContext())
        m_context = current;
    else if (!Open(wanted, deviceName, error))
        return;
    ReadObtained(wanted);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
}

bool AudioDevice::Open(const AudioFormat& wanted, const std::string& deviceName, std::string& error)
{
    // An empty name opens the default device through nullptr.
    const bool loopback = deviceName == kLoopback;
    ALCdevice* device = nullptr;
    if (!loopback) {
        device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    } else if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        // Without the extension or its function the device stays null and the call fails as "no
        // audio device".
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        device = openLoopback ? openLoopback(nullptr) : nullptr;
    }
    if (!device) {
        error = "no audio device";
        return false;
    }
    // A playback device takes its speaker layout from its own configuration; only a loopback device is told one.
    // A layout the device refuses gives way to stereo.
    ALCint layout = LayoutOf(wanted.channels);
    ALCcontext* context = nullptr;
    // Trace for a loopback device wanting 6 channels: the first attempt asks for 5.1; if refused,
    // layout becomes stereo and the second asks for stereo. A playback device stops after one
    // failure, since a retry would send the same attributes.
    for (int attempt = 0; attempt < 2 && !context; ++attempt) {
        std::vector<ALCint> attributes = {ALC_FREQUENCY,      wanted.frequency, ALC_MONO_SOURCES, kMonoSources,
                                          ALC_STEREO_SOURCES, kStereoSources};
        if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
            attributes.insert(attributes.end(), {ALC_HRTF_SOFT, wanted.hrtf ? ALC_TRUE : ALC_FALSE});
        if (loopback)
            attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, layout ? layout : ALC_STEREO_SOFT,
                                                 ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
        // OpenAL reads the attribute list up to this terminating 0.
        attributes.push_back(0);
        context = alcCreateContext(device, attributes.data());
        if (!context && (!loopback || layout == ALC_STEREO_SOFT))
            break;
        layout = ALC_STEREO_SOFT;
    }
    // A context that was made but cannot be made current is destroyed with the device, and the
    // members stay unset.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        error = "no context on the audio device";
        return false;
    }
    m_device = device;
    m_context = context;
    return true;
}

void AudioDevice::ReadObtained(const AudioFormat& wanted)
{
    ALCdevice* device = alcGetContextsDevice(static_cast<ALCcontext*>(m_context));
    // Clears any pending error so that the check below sees only errors from these two queries.
    alcGetError(device);
    ALCint frequency = 0, layout = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
    // Only a loopback device tells its layout.
    alcGetIntegerv(device, ALC_FORMAT_CHANNELS_SOFT, 1, &layout);
    if (alcGetError(device) != ALC_NO_ERROR)
        layout = 0;
    ALCint hrtf = ALC_FALSE, status = ALC_HRTF_DISABLED_SOFT;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtf);
        alcGetIntegerv(device, ALC_HRTF_STATUS_SOFT, 1, &status);
    }
    // A channel count of 0 here means the layout is unknown, which the notes below treat as the
    // device's own configuration.
    m_obtained = {frequency, ChannelsOf(layout), hrtf == ALC_TRUE};

    // Example: wanting 6 on a playback device adds "6 channels: the device plays ..."; wanting 2
    // with an unknown layout adds no note.
    if (m_obtained.channels == 0 && wanted.channels != 2)
        m_notes += std::to_string(wanted.channels) +
                   " channels: the device plays the speaker layout of its own configuration\n";
    else if (m_obtained.channels != 0 && m_obtained.channels != wanted.channels)
        m_notes += std::to_string(wanted.channels) + " channels: the device refuses them and plays " +
                   std::to_string(m_obtained.channels) + "\n";
    if (wanted.hrtf && !m_obtained.hrtf)
        m_notes += std::string("head-related filtering: off, as ") + HrtfRefusal(status) + "\n";
    else if (!wanted.hrtf && m_obtained.hrtf)
        m_notes += "head-related filtering: on, as the device's own settings require it\n";
}

AudioDevice::~AudioDevice()
{
    if (!m_context)
        return;
    // Each clip's deleter frees its buffer only while this context is current, so the cache must
    // drop its clips before the context goes.
    m_clips.clear(); // each clip deletes its buffer while the context is still there
    if (m_device) {
        // A context must stop being current before it is destroyed.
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

std::shared_ptr<const AudioClip> AudioDevice::LoadClip(const std::filesystem::path& path, std::string& error,
                                                       int64_t mostBytes)
{
    if (!m_context) {
        error = "no audio device";
        return nullptr;
    }
    std::error_code failed;
    const auto time = std::filesystem::last_write_time(path, failed);
    // The size is read only when the time was; a failure in either reports the filesystem's
    // message.
    const uintmax_t size = failed ? 0 : std::filesystem::file_size(path, failed);
    if (failed) {
        error = path.string() + ": " + failed.message();
        return nullptr;
    }
    // Kept by the file's identity: a link to the file, a path through a folder link or a hard link reads the same
    // samples, which are decoded and counted once.
    const std::optional<FileIdentity> identity = IdentifyFile(path);
    if (!identity) {
        error = path.string() + ": the file is gone";
        return nullptr;
    }
    // operator[] inserts an empty entry, and a load that fails later leaves it empty, so the next
    // call treats the file as uncached.
    auto& cached = m_clips[std::to_string(identity->device) + ":" + std::to_string(identity->inode)];
    // A source that still plays the old clip keeps it; a changed file gets a buffer of its own.
    if (cached && cached->time == time && cached->size == size)
        return cached->clip;

    SoundData data;
    if (!ReadWaveFile(path, data, error, mostBytes))
        return nullptr;
    // Clears stale errors so that the check below is about alGenBuffers alone.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        error = path.string() + ": no sound buffer can be made";
        return nullptr;
    }
    // Any channel count other than 1 is buffered as stereo; the size is given in bytes.
    alBufferData(buffer, data.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data.samples.data(),
                 static_cast<ALsizei>(data.samples.size() * sizeof(int16_t)), data.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        error = path.string() + ": the sound buffer cannot be filled";
        return nullptr;
    }
    const size_t bytes = data.samples.size() * sizeof(int16_t);
    *m_clipBytes += bytes;
    // The deleter captures the context and the counter by value, so it still works after the cache
    // or the device is gone; it frees the buffer only inside its own context.
    auto clip = std::shared_ptr<AudioClip>(new AudioClip{buffer, data.channels, data.sampleRate, data.Frames()},
                                           [context = m_context, counted = m_clipBytes, bytes](AudioClip* old) {
                                               if (alcGetCurrentContext() == context)
                                                   alDeleteBuffers(1, &old->buffer);
                                               *counted -= bytes;
                                               delete old;
                                           });
    // Replacing cached->clip drops only the cache's hold; sources still playing the old clip keep
    // it alive.
    if (!cached)
        cached = std::make_unique<CachedClip>(); // an old clip is deleted with its last source
    cached->time = time;
    cached->size = size;
    cached->clip = clip;
    return clip;
}

AudioSource::AudioSource()
{
    // With no current context, or when alGenSources fails, m_source stays 0 and every method below
    // does nothing.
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
        // Detaches the buffer before deleting the source; m_clip is released later, as the members
        // are destroyed.
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
    }
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip)
{
    if (!m_source)
        return;
    alSourceStop(m_source);
    // The stop comes first because a buffer cannot be swapped on a playing source; m_clip then
    // keeps the clip's buffer alive for as long as this source uses it.
    alSourcei(m_source, AL_BUFFER, clip ? static_cast<ALint>(clip->buffer) : 0);
    m_clip = std::move(clip);
}

void AudioSource::SetPositioned(bool positioned)
{
    if (!m_source)
        return;
    // An unpositioned source sits at the listener with no rolloff, so it plays at a constant level
    // wherever the listener moves.
    alSourcei(m_source, AL_SOURCE_RELATIVE, positioned ? AL_FALSE : AL_TRUE);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, positioned ? 1.0f : 0.0f);
    if (!positioned)
        alSource3f(m_source, AL_POSITION, 0, 0, 0);
}

void AudioSource::SetPosition(const AudioVector& position)
{
    ALfloat p[3];
    // The conversion runs even without a source, but nothing is applied then.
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
    // Under the clamped inverse-distance model set by AudioDevice, gain falls beyond the reference
    // distance and stops falling at the maximum.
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
    // On a source already playing this only changes looping, without restarting it.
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
    // On a paused source this makes IsIdle report true.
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
    // Without a source the state stays AL_INITIAL, so IsIdle is true while IsPlaying is false; a
    // paused source counts as idle only at offset 0.
    return state == AL_INITIAL || state == AL_STOPPED || (state == AL_PAUSED && Offset() == 0);
}

int64_t AudioSource::Offset() const
{
    ALint offset = 0;
    if (m_source)
        alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    // The sample offset of the playing buffer; 0 without a source.
    return offset;
}
