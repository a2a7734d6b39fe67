#pragma once
// A sound on the audio device: one wave file played by a source of its own, flat or placed in 3D. Every sound
// whose file loaded is on the live-sound list, through which the global sound volume reaches all of them; a sound
// whose file was refused, or that got no source, does nothing.
// Sources are few (1,024) and sounds are made all race long, so a sound that is neither playing nor paused
// mid-way lends its source back when another sound finds none left, and takes one again, with its settings, when
// it plays.

#include "Core/Sound.h"

#include <cstddef>
#include <memory>
#include <string>

class AudioDevice;
class AudioSource;
struct AudioClip;

/// What the decoded samples of all sound files together may hold: some three minutes of 16-bit stereo at 44.1 kHz,
/// far more than the effects of a game, and a small part of what the whole game may hold. A file that does not fit
/// is not loaded, with a log line, and what asked for it goes on silent.
constexpr size_t kDecodedSoundBytes = size_t(32) << 20;

class DeviceSound final : public CNSound {
public:
    /// Made from `gamePath` (e.g. "Data\Sounds\shot.wav"), read from the disk only. Failures are reported. A file
    /// not decoded yet is refused when the device's clips would then hold more than `decodedBudget` bytes.
    DeviceSound(AudioDevice* device, const std::string& gamePath, bool is3D,
                size_t decodedBudget = kDecodedSoundBytes);
    ~DeviceSound() override;

    bool Play(int32_t priority, int32_t flags) override;
    void Stop() override;
    void Rewind() override;
    bool IsPlaying() const override;
    void SetVolume(float volume) override;
    void SetFrequencyScale(float factor) override;

    /// Whether the sound has its source and is on the live-sound list.
    bool IsLive() const { return m_live; }
    bool Is3D() const { return m_is3D; }
    /// The file's sample rate.
    int32_t BaseFrequency() const { return m_baseFrequency; }
    /// The frequency now set (0: the file's own); refused outside 100 to 200,000 Hz.
    int32_t Frequency() const { return m_frequency; }
    bool SetFrequency(int32_t hertz);
    /// The attenuation now set, in hundredths of a decibel; refused outside -10000 to 0.
    int32_t Millibels() const { return m_millibels; }
    bool SetMillibels(int32_t millibels);
    /// Sets the attenuation of the global sound volume.
    void ApplyGlobalVolume();

    void SetPosition(const Vector3& position, const Vector3& velocity);
    void SetDistances(float minDistance, float maxDistance);
    float MinDistance() const { return m_minDistance; }
    float MaxDistance() const { return m_maxDistance; }
    /// Play position in frames (tests read it).
    int64_t PlayPosition() const;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CNSound_" + m_path; }

    /// Whether the sound holds a source now (tests read it).
    bool HasSource() const { return m_source != nullptr; }

private:
    bool AcquireSource();
    friend size_t ReclaimIdleSources(const DeviceSound* except);

    std::shared_ptr<const AudioClip> m_clip;
    std::unique_ptr<AudioSource> m_source;
    std::string m_path;
    bool m_is3D;
    bool m_live = false;
    int32_t m_baseFrequency = 0;
    int32_t m_frequency = 0;
    int32_t m_millibels = 0;
    float m_minDistance = 1.0f; ///< the device's defaults until set
    float m_maxDistance = 1e30f;
    Vector3 m_position, m_velocity;
};

/// Takes the sources of the idle sounds (all but `except`); how many were freed.
size_t ReclaimIdleSources(const DeviceSound* except);

/// Stores `volume` as the global sound volume and gives it to every live sound, in the list's order.
void SetAllSoundsVolume(float volume);
float GetGlobalSoundVolume();
/// Stops every live sound.
void StopLiveSounds();
