/*
 * Owns the device sound system and the music task, builds the system on request for the stored
 * device name, and tears it down so the music releases its stream first.
 */
#include "Sound/SoundServices.h"

#include "Sound/DeviceSoundSystem.h"
#include "Sound/MusicTask.h"

SoundServices::SoundServices(std::string deviceName) : m_deviceName(std::move(deviceName)) {}

// Destroying the system first lets the still-living music task release its stream before the task
// itself is deleted.
SoundServices::~SoundServices()
{
    DestroySoundSystem();
    m_music.reset();
}

void SoundServices::CreateSoundSystem()
{
    m_system = std::make_unique<DeviceSoundSystem>(m_deviceName);
}

void SoundServices::DestroySoundSystem()
{
    // The music plays on the sound system's device, which is about to close.
    if (m_music)
        m_music->ReleaseStream();
    m_system.reset();
}

void SoundServices::InitSound(void* window)
{
    // Does nothing until CreateSoundSystem has run.
    if (!m_system)
        return;
    m_system->Init(window);
    m_system->SetListenerPosition({0, 0, 0}, {0, 0, 0});
    m_system->SetListenerOrientation({0, 0, 1}, {0, -1, 0});
}

void SoundServices::ClearSounds()
{
    if (m_system)
        m_system->ClearNamedSounds();
    if (SoundBufferCache* cache = GetSoundBufferCache())
        cache->Clear();
}

CountedPtr<IPRunnable> SoundServices::CreateMusic()
{
    m_music = std::make_unique<MusicTask>();
    return CountedPtr<IPRunnable>(m_music.get());
}

// Reaches the system through GetSoundSystem, not a holder; a null or differently typed system
// makes the cast yield null and the call a no-op.
void StopEverySound()
{
    if (auto* system = dynamic_cast<DeviceSoundSystem*>(GetSoundSystem()))
        system->StopEverySound();
}
