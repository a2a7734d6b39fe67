/*
 * Owns the device, the loader and the map of names to sounds, and destroys them in the reverse
 * order. The loader exists only after Init opens a device, so LoadSound gives nothing before Init
 * or without a device. GetSound charges each name it adds to m_lookedUpNames, and LookUpBytes
 * returns that same charge in advance.
 */
#include "Sound/DeviceSoundSystem.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Core/Music.h"
#include "Core/StringUtil.h"
#include "Core/TextReader.h"
#include "Platform/Audio/AudioDevice.h"
#include "Sound/DeviceSound.h"
#include "Sound/DeviceSoundCache.h"
#include "Sound/SoundFormat.h"

#include <algorithm>

namespace {

// A name map entry's node, its empty pointer and its bucket, beside the name's characters.
constexpr size_t kNameEntryBytes = 64;

/// What the map keeps for a remembered name: the key's characters (a copy holds at least its short form) and the
/// entry.
size_t NameEntryBytes(const std::string& name)
{
    // Example: if an empty string's capacity is 15, a 5-character name costs 79 bytes and a
    // 40-character name 104.
    return std::max(name.size(), std::string().capacity()) + kNameEntryBytes;
}

DeviceSound* AsDeviceSound(const CountedPtr<CNSound>& sound)
{
    return dynamic_cast<DeviceSound*>(sound.Get());
}

AudioVector ToAudio(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

DeviceSoundSystem::DeviceSoundSystem(std::string deviceName, size_t decodedBudget)
    : m_deviceName(std::move(deviceName)), m_decodedBudget(decodedBudget)
{
    m_named.reserve(100);
}

DeviceSoundSystem::~DeviceSoundSystem()
{
    m_named.clear();
    m_cache.reset(); // every sound goes before the device that plays it
    m_device.reset();
}

bool DeviceSoundSystem::HasDevice() const
{
    return m_device && m_device->IsOpen();
}

size_t DeviceSoundSystem::DecodedBytes() const
{
    return m_device ? m_device->ClipBytes() : 0;
}

int32_t DeviceSoundSystem::Init(void* window)
{
    // Volumes are applied before the device opens, so they hold even when the game runs silent.
    SetAllSoundsVolume(Config::soundVolume);
    if (CPMusic* music = GetMusic())
        music->SetVolume(Config::musicVolume);
    m_window = window;

    const AudioFormat wanted = SoundFormatFromSettings();
    std::string error;
    m_device = std::make_unique<AudioDevice>(wanted, m_deviceName, error);
    // The closed device stays in m_device, so HasDevice is false and m_cache stays null.
    if (!m_device->IsOpen()) {
        ReportDXError("NAudio", __LINE__, "NoDevice", (error + "; the game runs silent").c_str());
        return 0;
    }
    ReportSoundFormat(wanted, *m_device);
    m_cache = std::make_unique<DeviceSoundCache>(m_device.get(), m_decodedBudget);
    ReadSoundList();
    return 1;
}

void DeviceSoundSystem::ReadSoundList()
{
    // Each line reads "name;file;mode"; a mode of "3d", in any case, makes a 3D sound.
    DataFile file("Data\\Sounds\\Sounds.dat", kSoundListFileLimit);
    if (Failed(file.Load()))
        return;
    TextReader reader(file.GetData(), file.GetLength());
    std::string line;
    while (reader.ReadLine(line)) {
        StringTokenizer fields(line, ";", true);
        std::string name, fileName, mode;
        fields.NextToken(name);
        fields.NextToken(fileName);
        fields.NextToken(mode);
        if (name.empty() || fileName.empty()) {
            LogError("Sound: Data\\Sounds\\Sounds.dat line %d: \"%s\" names no sound or no file\n",
                     reader.GetLineNumber(), Excerpt(line).c_str());
            // A named line without a file maps its name to null, so GetSound later finds the name
            // without charging for it.
            if (!name.empty())
                m_named[name] = nullptr;
            continue;
        }
        ToLower(mode);
        // forceNew makes a separate sound per line; a failed load stores an empty pointer, and a
        // repeated name keeps its last line.
        m_named[name] = LoadSound(fileName, mode == "3d", true);
    }
}

CountedPtr<CNSound> DeviceSoundSystem::LoadSound(const std::string& name, bool is3D, bool forceNew)
{
    return m_cache ? m_cache->Load(name, is3D, forceNew) : CountedPtr<CNSound>();
}

CountedPtr<CNSound> DeviceSoundSystem::GetSound(const std::string& name)
{
    // An unknown name is added with an empty sound, so repeated look-ups of the same missing name
    // are charged only once.
    const auto [entry, added] = m_named.try_emplace(name);
    if (added)
        m_lookedUpNames.Set(m_lookedUpNames.Bytes() + NameEntryBytes(entry->first));
    return entry->second;
}

size_t DeviceSoundSystem::LookUpBytes(const std::string& name) const
{
    // Returns exactly what GetSound would charge: 0 for a name already in the map.
    return m_named.count(name) ? 0 : NameEntryBytes(name);
}

void DeviceSoundSystem::SetSoundPosition(const CountedPtr<CNSound>& sound, const Vector3& position,
                                         const Vector3& velocity)
{
    if (DeviceSound* device = AsDeviceSound(sound))
        device->SetPosition(position, velocity);
}

void DeviceSoundSystem::SetSoundDistances(const CountedPtr<CNSound>& sound, float minDistance, float maxDistance)
{
    if (DeviceSound* device = AsDeviceSound(sound))
        device->SetDistances(minDistance, maxDistance);
}

bool DeviceSoundSystem::SetListenerPosition(const Vector3& position, const Vector3& velocity)
{
    if (!HasDevice())
        return false;
    m_device->SetListenerPosition(ToAudio(position), ToAudio(velocity));
    return true;
}

bool DeviceSoundSystem::SetListenerOrientation(const Vector3& top, const Vector3& front)
{
    if (!HasDevice())
        return false;
    // The device takes the front vector first, the reverse of this method's parameter order.
    m_device->SetListenerOrientation(ToAudio(front), ToAudio(top));
    return true;
}

void DeviceSoundSystem::SetSoundVolume(float volume)
{
    Config::soundVolume = volume;
    SetAllSoundsVolume(volume);
}

void DeviceSoundSystem::SetMusicVolume(float volume)
{
    Config::musicVolume = volume;
    if (CPMusic* music = GetMusic())
        music->SetVolume(volume);
}

void DeviceSoundSystem::ClearNamedSounds()
{
    for (auto& [name, sound] : m_named)
        sound = nullptr;
    m_named.clear();
    // The map is now empty, so its charge goes back to zero.
    m_lookedUpNames.Set(0);
}

void DeviceSoundSystem::StopEverySound()
{
    for (auto& [name, sound] : m_named) {
        if (sound) {
            // Named sounds are also rewound; StopLiveSounds then pauses every live sound, named or
            // not.
            sound->Stop();
            sound->Rewind();
        }
    }
    StopLiveSounds();
}
