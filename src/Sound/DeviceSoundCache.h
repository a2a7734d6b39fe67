#pragma once
// The loader on the audio device: each Load makes a new sound from a file under Data\Sounds. Sounds of one file
// share its decoded buffer on the device, whatever spelling of its name they were loaded by, and the buffers of all
// files together hold no more than the loader's budget: a file past it gives no sound, with a log line. The loader
// owns every sound it made; they die with it.

#include "Core/Sound.h"
#include "Sound/DeviceSound.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class AudioDevice;

class DeviceSoundCache final : public SoundBufferCache {
public:
    /// `decodedBudget`: what the decoded files may hold together (tests give a small one).
    explicit DeviceSoundCache(AudioDevice* device, size_t decodedBudget = kDecodedSoundBytes);
    ~DeviceSoundCache() override;

    CountedPtr<CNSound> Load(const std::string& name, bool is3D, bool forceNew) override;
    /// The first listed sound of that name; the list stays empty, as Load keeps no sound in it.
    CountedPtr<CNSound> Find(const std::string& name) const;
    void Clear() override;

    /// Every sound made and still owned (the live ones).
    const std::vector<std::unique_ptr<DeviceSound>>& Made() const { return m_made; }

private:
    AudioDevice* m_device;
    size_t m_decodedBudget;
    std::vector<std::pair<std::string, CountedPtr<CNSound>>> m_list;
    std::vector<std::unique_ptr<DeviceSound>> m_made;
};
