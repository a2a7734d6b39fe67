/*
 * Sounds built here load a decoded clip on the audio device and bind it to a source of their own.
 * Each sound that finishes building joins a file-wide live list, which carries the global volume
 * to every sound and lets a sound short of sources take them back from idle ones. Every setter
 * stores its value on the sound first and touches the source only if one is held. AcquireSource
 * then replays the stored volume, pitch, position and distances, so a sound whose source was
 * reclaimed plays again as it was set. A sound that never went live ignores Play and the setters.
 */
#include "Sound/DeviceSound.h"

#include "Base/Log.h"
#include "Platform/Audio/AudioDevice.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Video/VideoSound.h"
#include "Core/TextNumbers.h"
#include "Sound/VolumeCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Raw pointers, added only at the very end of a successful constructor and erased by the
// destructor, so each entry is a fully built sound; the order is the order of construction.
std::vector<DeviceSound*> g_liveSounds;
// Read by ApplyGlobalVolume, so a sound built after SetAllSoundsVolume still starts at the stored
// volume.
float g_soundVolume = 1.0f;

// Frequencies accepted by SetFrequency besides 0, which stands for the file's own rate.
constexpr int32_t kMinFrequency = 100;
constexpr int32_t kMaxFrequency = 200000;

void Report(int line, const char* error, const std::string& description)
{
    ReportDXError("NSound", line, error, description.c_str());
}

AudioVector ToAudio(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

/// A frequency as the factor of the file's rate; 0 is the file's own rate.
float Pitch(int32_t hertz, int32_t base)
{
    // Example: 22050 Hz on a 44100 Hz file gives 0.5; a hertz of 0, or a base of 0 or less, gives
    // 1.
    return hertz == 0 || base <= 0 ? 1.0f : static_cast<float>(static_cast<double>(hertz) / base);
}

} // namespace

void SetAllSoundsVolume(float volume)
{
    g_soundVolume = volume;
    // A NaN volume is reported once per live sound, and each sound keeps its previous attenuation.
    for (DeviceSound* sound : g_liveSounds)
        sound->ApplyGlobalVolume();
}

float GetGlobalSoundVolume()
{
    return g_soundVolume;
}

void StopLiveSounds()
{
    // Stop pauses, so each source keeps its place and stays held.
    for (DeviceSound* sound : g_liveSounds)
        sound->Stop();
}

DeviceSound::DeviceSound(AudioDevice* device, const std::string& gamePath, bool is3D, size_t decodedBudget)
    : m_path(gamePath), m_is3D(is3D)
{
    // Each failure below returns with m_live still false, so the sound stays off the list and does
    // nothing.
    if (!device || !device->IsOpen()) {
        Report(__LINE__, "NoDevice", m_path + ": there is no audio device");
        return;
    }
    const auto path = GetPathResolver().ResolveFile(gamePath);
    if (!path) {
        Report(__LINE__, "FileNotFound", m_path + ": the sound file is missing or refused");
        return;
    }
    std::string error;
    const size_t held = device->ClipBytes();
    // Passes what is left of the budget: with 30 MB held of 32 MB the load may add 2 MB; at or
    // over the budget it gets 0.
    auto clip = device->LoadClip(*path, error, held < decodedBudget ? int64_t(decodedBudget - held) : 0);
    if (!clip) {
        Report(__LINE__, "InvalidWaveFile", m_path + ": " + error);
        return;
    }
    // A positioned sound needs one channel: a stereo buffer cannot be placed in space.
    if (is3D && clip->channels != 1) {
        Report(__LINE__, "InvalidCall", m_path + ": a stereo file cannot be a 3D sound");
        return;
    }
    // Set before AcquireSource, which computes the source's pitch from it.
    m_baseFrequency = clip->sampleRate;
    m_clip = std::move(clip);
    if (!AcquireSource()) {
        // Drops this sound's share of the clip, since a sound without a source never plays it.
        m_clip.reset();
        Report(__LINE__, "OutOfSources", m_path + ": no sound source is left");
        return;
    }
    g_liveSounds.push_back(this);
    m_live = true;
    // Must follow m_live = true, because SetMillibels returns early on a sound that is not live.
    ApplyGlobalVolume();
}

DeviceSound::~DeviceSound()
{
    // m_live guarantees this sound is on the list, so find does not reach end.
    if (m_live)
        g_liveSounds.erase(std::find(g_liveSounds.begin(), g_liveSounds.end(), this));
}

size_t ReclaimIdleSources(const DeviceSound* except)
{
    size_t freed = 0;
    for (DeviceSound* sound : g_liveSounds) {
        // Resetting m_source gives the source back to the device; the sound keeps its settings,
        // and Play acquires a new source.
        if (sound != except && sound->m_source && sound->m_source->IsIdle()) {
            sound->m_source.reset();
            ++freed;
        }
    }
    return freed;
}

bool DeviceSound::AcquireSource()
{
    auto source = std::make_unique<AudioSource>();
    // When every source is taken, idle ones are reclaimed, and a second try is made only if at
    // least one was freed.
    if (!source->Valid() && ReclaimIdleSources(this) > 0)
        source = std::make_unique<AudioSource>();
    if (!source->Valid())
        return false;
    source->SetClip(m_clip);
    source->SetPositioned(m_is3D);
    if (m_is3D) {
        source->SetPosition(ToAudio(m_position));
        source->SetVelocity(ToAudio(m_velocity));
        source->SetDistances(m_minDistance, m_maxDistance);
    }
    source->SetGain(VideoSoundSink::GainFromMillibels(m_millibels));
    source->SetPitch(Pitch(m_frequency, m_baseFrequency));
    m_source = std::move(source);
    return true;
}

bool DeviceSound::Play(int32_t /*priority*/, int32_t flags)
{
    // Each play resets the frequency to the file's rate, so the pitch is 1; a file whose rate lies
    // outside 100..200000 is refused here and never plays.
    if (!m_live || !SetFrequency(m_baseFrequency))
        return false;
    // The source may have been reclaimed while this sound was idle.
    if (!m_source && !AcquireSource()) {
        Report(__LINE__, "OutOfSources", m_path + ": no sound source is left to play it");
        return false;
    }
    m_source->Play((flags & kLooping) != 0);
    return true;
}

void DeviceSound::Stop()
{
    if (m_source)
        m_source->Pause();
}

void DeviceSound::Rewind()
{
    if (m_source)
        m_source->Rewind();
}

bool DeviceSound::IsPlaying() const
{
    return m_source && m_source->IsPlaying();
}

void DeviceSound::SetVolume(float volume)
{
    // Full volume for a NaN would be the loudest answer to a fault; it is refused with the other bad volumes.
    if (std::isnan(volume)) {
        Report(__LINE__, "InvalidParam", m_path + ": the volume is not a number");
        return;
    }
    // SetMillibels checks the converted value against -10000..0.
    SetMillibels(VolumeToMillibels(volume));
}

void DeviceSound::ApplyGlobalVolume()
{
    SetVolume(g_soundVolume);
}

bool DeviceSound::SetMillibels(int32_t millibels)
{
    if (!m_live)
        return false;
    if (!IsValidMillibels(millibels)) {
        Report(__LINE__, "InvalidParam", m_path + ": volume " + std::to_string(millibels) + " outside -10000..0");
        return false;
    }
    // Stored even without a source, for AcquireSource to replay.
    m_millibels = millibels;
    if (m_source)
        m_source->SetGain(VideoSoundSink::GainFromMillibels(millibels));
    return true;
}

void DeviceSound::SetFrequencyScale(float factor)
{
    // Example: 44100 Hz times 1.5 gives 66150; a factor of 0 gives 0, the file's own rate; a huge
    // factor saturates instead of overflowing and is then refused by the range check.
    SetFrequency(FloatToIntSaturated(static_cast<double>(m_baseFrequency) * factor));
}

bool DeviceSound::SetFrequency(int32_t hertz)
{
    if (!m_live)
        return false;
    if (hertz != 0 && (hertz < kMinFrequency || hertz > kMaxFrequency)) {
        Report(__LINE__, "InvalidParam", m_path + ": frequency " + std::to_string(hertz) + " outside 100..200000");
        return false;
    }
    m_frequency = hertz;
    if (m_source)
        m_source->SetPitch(Pitch(hertz, m_baseFrequency));
    return true;
}

void DeviceSound::SetPosition(const Vector3& position, const Vector3& velocity)
{
    // Flat sounds ignore placement; 3D settings are stored for AcquireSource.
    if (!m_live || !m_is3D)
        return;
    m_position = position;
    m_velocity = velocity;
    if (!m_source)
        return;
    m_source->SetPosition(ToAudio(position));
    m_source->SetVelocity(ToAudio(velocity));
}

void DeviceSound::SetDistances(float minDistance, float maxDistance)
{
    if (!m_live || !m_is3D)
        return;
    m_minDistance = minDistance;
    m_maxDistance = maxDistance;
    if (m_source)
        m_source->SetDistances(minDistance, maxDistance);
}

int64_t DeviceSound::PlayPosition() const
{
    return m_source ? m_source->Offset() : 0;
}
