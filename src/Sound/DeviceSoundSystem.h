#pragma once
// The sound system on the audio device: opens the device at the configured frequency, holds the fixed listener,
// the loader and the named sounds of Data\Sounds\Sounds.dat. Without a device the game runs silent: every load
// gives no sound.

#include "Core/Sound.h"
#include "Script/ScriptHeldMemory.h"
#include "Sound/DeviceSound.h"

#include <memory>
#include <string>
#include <unordered_map>

class AudioDevice;
class DeviceSoundCache;

class DeviceSoundSystem final : public SoundSystem {
public:
    /// `deviceName` empty: the default playback device (tests name one that does not exist). `decodedBudget`: what
    /// the decoded sound files may hold together.
    explicit DeviceSoundSystem(std::string deviceName = {}, size_t decodedBudget = kDecodedSoundBytes);
    ~DeviceSoundSystem() override;

    /// Applies the volume settings, opens the device, makes the loader and reads Sounds.dat; 0 without a device.
    int32_t Init(void* window) override;
    CountedPtr<CNSound> LoadSound(const std::string& name, bool is3D, bool forceNew) override;
    CountedPtr<CNSound> GetSound(const std::string& name) override;
    size_t LookUpBytes(const std::string& name) const override;
    void SetSoundPosition(const CountedPtr<CNSound>& sound, const Vector3& position,
                          const Vector3& velocity) override;
    void SetSoundDistances(const CountedPtr<CNSound>& sound, float minDistance, float maxDistance) override;
    bool SetListenerPosition(const Vector3& position, const Vector3& velocity) override;
    bool SetListenerOrientation(const Vector3& top, const Vector3& front) override;
    void SetSoundVolume(float volume) override;
    void SetMusicVolume(float volume) override;
    void ClearNamedSounds() override;

    void StopEverySound() override;

    bool HasDevice() const;
    /// Bytes the decoded sound files hold now (0 without a device).
    size_t DecodedBytes() const;
    const std::unordered_map<std::string, CountedPtr<CNSound>>& NamedSounds() const { return m_named; }

private:
    void ReadSoundList();

    std::string m_deviceName;
    size_t m_decodedBudget;
    void* m_window = nullptr;
    std::unique_ptr<AudioDevice> m_device;
    std::unique_ptr<DeviceSoundCache> m_cache;
    std::unordered_map<std::string, CountedPtr<CNSound>> m_named;
    /// The names that look-ups added (scripts ask for any name they like), each charged to the account of the script
    /// that asked.
    ScriptHeldShare m_lookedUpNames;
};
