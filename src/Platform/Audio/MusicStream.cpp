/*
 * Streams one decoded track into one AL source by cycling four buffers: each pass unqueues the
 * buffers the source has played, fills them from a reusable chunk of half a second and queues them
 * again. Open makes the source and buffers in the current context and sizes the chunk. Run marks
 * the stream running and makes the first fill. The feeder thread, or Feed calls, then repeat the
 * fill every 50 ms. One mutex guards all state and every AL call on the source. An ended track
 * sets a pending completion once, which TakeCompletion hands out; Stop rewinds the file and frees
 * every buffer.
 */
#include "Platform/Audio/MusicStream.h"

#include "Platform/Audio/SoundFile.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>

namespace {

// The feeder looks often enough that two seconds of queued sound never run dry between two looks.
constexpr auto kFeedPeriod = std::chrono::milliseconds(50);

} // namespace

MusicStream::MusicStream(Feeding feeding)
{
    // The thread starts before any track is open; FeedLocked returns at once until Open and Run
    // have set a source and the running flag.
    if (feeding == Feeding::Thread)
        m_feeder = std::thread([this] { FeederLoop(); });
}

MusicStream::~MusicStream()
{
    if (m_feeder.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            // Set under the mutex, so the feeder cannot miss it between its check of m_quit and
            // its wait.
            m_quit = true;
        }
        m_wake.notify_all();
        m_feeder.join();
    }
    // Close comes after the join, so no feed pass can run while the source and buffers are
    // deleted.
    Close();
}

void MusicStream::FeederLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // The wait releases the mutex, so the other methods can take it between passes.
        m_wake.wait_for(lock, kFeedPeriod);
        if (!m_quit)
            FeedLocked();
    }
}

bool MusicStream::Open(const std::filesystem::path& path, std::string& error)
{
    // Opening again first discards the previous track's source, buffers and file.
    Close();
    auto file = std::make_unique<SoundFile>();
    if (!file->Open(path, error))
        return false;
    // The chunk below is sized by the header's rate: an absurd one would take gigabytes.
    if (!IsPlayableHeader(*file, path, error))
        return false;
    ALCcontext* context = alcGetCurrentContext();
    if (!context) {
        error = "no audio device";
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Clears any earlier error, so the check below sees only alGenSources' own.
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR) {
        m_source = 0;
        error = "no sound source is left";
        return false;
    }
    alGenBuffers(kBuffers, m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &m_source);
        m_source = 0;
        error = "no sound buffers are left";
        return false;
    }
    m_context = context;
    m_free.assign(m_buffers, m_buffers + kBuffers);
    // Music is not positioned, and a stereo track keeps its channels as they are.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(m_source, AL_POSITION, 0, 0, 0);
    if (alIsExtensionPresent("AL_SOFT_direct_channels"))
        alSourcei(m_source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcef(m_source, AL_GAIN, m_gain);
    // Half a second of frames: at 44,100 Hz stereo, 22,050 frames of 2 samples each, so 44,100
    // samples.
    const int frames = std::max(1, file->SampleRate() / 2);
    m_chunk.resize(static_cast<size_t>(frames) * file->Channels());
    m_file = std::move(file);
    m_running = m_decoded = m_completed = m_pending = false;
    return true;
}

void MusicStream::Close()
{
    std::lock_guard lock(m_mutex);
    // The source and buffers are deleted only while their own context is current; otherwise their
    // names are just dropped.
    if (m_source && alcGetCurrentContext() == m_context) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(kBuffers, m_buffers);
    }
    m_source = 0;
    m_context = nullptr;
    m_free.clear();
    m_file.reset();
    m_running = m_decoded = m_completed = m_pending = false;
}

bool MusicStream::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_source != 0;
}

void MusicStream::SetLooping(bool loop)
{
    std::lock_guard lock(m_mutex);
    m_loop = loop;
}

void MusicStream::SetGain(float gain)
{
    std::lock_guard lock(m_mutex);
    m_gain = gain;
    if (m_source)
        alSourcef(m_source, AL_GAIN, gain);
}

float MusicStream::Gain() const
{
    std::lock_guard lock(m_mutex);
    ALfloat gain = m_gain;
    if (m_source)
        alGetSourcef(m_source, AL_GAIN, &gain);
    return gain;
}

bool MusicStream::Run()
{
    std::lock_guard lock(m_mutex);
    if (!m_source || alcGetCurrentContext() != m_context)
        return false;
    m_running = true;
    alGetError();
    FeedLocked();
    // An AL error raised by the first fill or by starting playback fails Run and leaves the stream
    // not running.
    if (alGetError() == AL_NO_ERROR)
        return true;
    m_running = false;
    return false;
}

void MusicStream::Stop()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
    if (m_source)
        RewindLocked();
}

bool MusicStream::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool MusicStream::TakeCompletion()
{
    std::lock_guard lock(m_mutex);
    const bool pending = m_pending;
    m_pending = false;
    return pending;
}

void MusicStream::Feed()
{
    std::lock_guard lock(m_mutex);
    FeedLocked();
}

void MusicStream::RewindLocked()
{
    alSourceStop(m_source);
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // A stopped source counts every queued buffer as processed.
    if (processed > 0) {
        std::vector<ALuint> done(static_cast<size_t>(processed));
        alSourceUnqueueBuffers(m_source, processed, done.data());
    }
    // With every buffer unqueued, all four are free again, and the next fill starts from the
    // rewound file.
    m_free.assign(m_buffers, m_buffers + kBuffers);
    m_file->Rewind();
    m_decoded = m_completed = m_pending = false;
}

void MusicStream::FeedLocked()
{
    if (!m_source || !m_running || alcGetCurrentContext() != m_context)
        return;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > 0) {
        const size_t before = m_free.size();
        // Unqueued names are written straight onto the end of the free list.
        m_free.resize(before + static_cast<size_t>(processed));
        alSourceUnqueueBuffers(m_source, processed, m_free.data() + before);
    }
    const int channels = m_file->Channels();
    const int64_t chunkFrames = static_cast<int64_t>(m_chunk.size()) / channels;
    while (!m_free.empty() && !m_decoded) {
        int64_t filled = 0;
        // Example, an empty looping file: the first Read gives 0 while sinceWrap is -1, so the
        // file is rewound and sinceWrap becomes 0. The next Read gives 0 again, and with sinceWrap
        // at 0 the track is marked decoded instead of looping forever.
        int64_t sinceWrap = -1; // frames read since the track last started over; a track of none ends
        while (filled < chunkFrames) {
            const int64_t got = m_file->Read(m_chunk.data() + filled * channels, chunkFrames - filled);
            if (got > 0) {
                filled += got;
                if (sinceWrap >= 0)
                    sinceWrap += got;
                continue;
            }
            // The end of the file starts a looping track over; a decoding error ends it as its end would.
            if (got == 0 && m_loop && sinceWrap != 0 && m_file->Rewind()) {
                sinceWrap = 0;
                continue;
            }
            m_decoded = true;
            break;
        }
        // Nothing was read, so no buffer is queued and it stays free.
        if (filled == 0)
            break;
        const ALuint buffer = m_free.back();
        m_free.pop_back();
        // Size in bytes is frames × channels × 2; for 22,050 stereo frames that is 88,200.
        alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, m_chunk.data(),
                     static_cast<ALsizei>(filled * channels * sizeof(int16_t)), m_file->SampleRate());
        alSourceQueueBuffers(m_source, 1, &buffer);
    }
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (state == AL_PLAYING)
        return;
    if (queued > 0) {
        // Also restarts a source that stopped after its queue ran dry before the feeder refilled
        // it.
        alSourcePlay(m_source); // first start, or a source that ran dry
    } else if (m_decoded && !m_completed) {
        m_completed = true;
        m_pending = true;
    }
}
