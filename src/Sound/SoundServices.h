#pragma once
// What the application asks of the audio subsystem: the sound system's life, its start-up with the fixed
// listener, the shutdown's emptying of the named sounds, and the music task. The objects live in one holder
// that the application's service table keeps until the program ends.

#include "Core/Object.h"

#include <memory>
#include <string>

class DeviceSoundSystem;
class MusicTask;

class SoundServices {
public:
    /// `deviceName` empty: the default playback device.
    explicit SoundServices(std::string deviceName = {});
    ~SoundServices();
    SoundServices(const SoundServices&) = delete;
    SoundServices& operator=(const SoundServices&) = delete;

    void CreateSoundSystem();
    void DestroySoundSystem();
    /// Opens the device and reads the sound list, then places the listener at rest at the origin, with the top
    /// (0, 0, 1) and the front (0, -1, 0).
    void InitSound(void* window);
    /// Releases the named sounds, then clears the loader.
    void ClearSounds();
    /// The music task (released by the application, never deleted by it: it goes with this holder).
    CountedPtr<IPRunnable> CreateMusic();

private:
    std::string m_deviceName;
    std::unique_ptr<DeviceSoundSystem> m_system;
    std::unique_ptr<MusicTask> m_music;
};

/// Stops and rewinds every named sound and stops every live sound; nothing without a sound system.
void StopEverySound();
