#pragma once
// The loader on the audio device: each Load makes a new sound from a file under Data\Sounds (sounds of one file
// share its decoded buffer on the device). The loader owns every sound it made; they die with it.

#include "Core/Sound.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class AudioDevice;
class DeviceSound;

class DeviceSoundCache final : public SoundBufferCache {
public:
    explicit DeviceSoundCache(AudioDevice* device);
    ~DeviceSoundCache() override;

    CountedPtr<CNSound> Load(const std::string& name, bool is3D, bool forceNew) override;
    /// The first listed sound of that name; the list stays empty, as Load keeps no sound in it.
    CountedPtr<CNSound> Find(const std::string& name) const;
    void Clear() override;

    /// Every sound made and still owned (the live ones).
    const std::vector<std::unique_ptr<DeviceSound>>& Made() const { return m_made; }

private:
    AudioDevice* m_device;
    std::vector<std::pair<std::string, CountedPtr<CNSound>>> m_list;
    std::vector<std::unique_ptr<DeviceSound>> m_made;
};
