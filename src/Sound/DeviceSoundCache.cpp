/*
 * Load builds one DeviceSound per request from a file under Data\Sounds and keeps ownership in
 * m_made. Find searches only m_list, which Load never adds to, so every load that succeeds makes a
 * new sound.
 */
#include "Sound/DeviceSoundCache.h"

#include "Sound/DeviceSound.h"

DeviceSoundCache::DeviceSoundCache(AudioDevice* device, size_t decodedBudget)
    : m_device(device), m_decodedBudget(decodedBudget)
{
}

DeviceSoundCache::~DeviceSoundCache()
{
    m_list.clear();
    m_made.clear();
}

CountedPtr<CNSound> DeviceSoundCache::Load(const std::string& name, bool is3D, bool forceNew)
{
    if (!forceNew) {
        if (CountedPtr<CNSound> found = Find(name))
            return found;
    }
    auto sound = std::make_unique<DeviceSound>(m_device, "Data\\Sounds\\" + name, is3D, m_decodedBudget);
    // A sound that failed to load is discarded here and gives an empty pointer; its failure was
    // already reported.
    if (!sound->IsLive())
        return {};
    if (is3D) {
        if (SoundSystem* system = GetSoundSystem())
            system->SetSoundDistances(sound.get(), 1.0f, 1000.0f);
        else
            sound->SetDistances(1.0f, 1000.0f);
    }
    m_made.push_back(std::move(sound));
    // The cache keeps ownership, and the caller gets a pointer to the owned sound.
    return m_made.back().get();
}

CountedPtr<CNSound> DeviceSoundCache::Find(const std::string& name) const
{
    for (const auto& [entryName, sound] : m_list)
        if (entryName == name)
            return sound;
    return {};
}

void DeviceSoundCache::Clear()
{
    // Only listed sounds are stopped; the sounds in m_made stay alive.
    for (auto& [entryName, sound] : m_list)
        if (sound)
            sound->Stop();
    m_list.clear();
}
