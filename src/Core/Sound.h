#pragma once
// Sound effects as the engine reaches them: the sound system with its named sounds and 3D listener, the loader
// that turns a file under Data\Sounds into a sound, and the sounds themselves. The audio subsystem provides the
// classes behind these bases, so that cars, shots and the level play sounds without linking it. While no sound
// system exists GetSoundSystem() is null; SilentSoundSystem stands in where a caller wants one that has no sound.

#include "Base/ScopedRegistration.h"
#include "Core/Math.h"
#include "Core/Object.h"

#include <cstdint>
#include <string>

/// One sound file loaded into a buffer of its own, played flat or placed in 3D. A sound whose buffer could not be
/// made does nothing (false) in every operation. Sounds belong to the sound system that made them and die with
/// it; callers hold them in counted pointers and never delete them.
class CNSound : public IPObject {
public:
    /// Play flag: loop until stopped (0 plays once).
    static constexpr int32_t kLooping = 1;

    /// Plays from the current play position (a playing sound keeps playing, a stopped one resumes) at the file's
    /// own frequency; false when the sound has no buffer or playing failed.
    virtual bool Play(int32_t priority, int32_t flags) = 0;
    /// Stops at the current play position.
    virtual void Stop() = 0;
    /// Moves the play position back to the start.
    virtual void Rewind() = 0;
    virtual bool IsPlaying() const = 0;
    /// This sound's volume from 0 to 1 on the volume curve, whatever the global sound volume is.
    virtual void SetVolume(float volume) = 0;
    /// Plays at the file's frequency times `factor` (engine pitch) until the next Play.
    virtual void SetFrequencyScale(float factor) = 0;

    /// The frame number of the sound's last launch; the shots write it so that one frame launches a sound once.
    uint32_t frameStamp = 0;
};

/// The loader behind SoundSystem::LoadSound; the shots call it directly. It stores itself in its global while it
/// lives.
class SoundBufferCache {
public:
    SoundBufferCache();
    virtual ~SoundBufferCache();
    SoundBufferCache(const SoundBufferCache&) = delete;
    SoundBufferCache& operator=(const SoundBufferCache&) = delete;

    /// A sound made from "Data\Sounds\" + `name`; 3D sounds get the distances 1 and 1000. Null when the sound
    /// could not be made.
    virtual CountedPtr<CNSound> Load(const std::string& name, bool is3D, bool forceNew) = 0;
    /// Stops every cached sound and empties the cache.
    virtual void Clear() = 0;

private:
    ScopedRegistration<SoundBufferCache> m_registration; ///< last: set after the other members, cleared before
};

/// The loader, or null while none exists.
SoundBufferCache* GetSoundBufferCache();

/// The sound-system singleton: the device, the 3D listener and the named sounds of Data\Sounds\Sounds.dat. It
/// stores itself in its global while it lives.
class SoundSystem {
public:
    SoundSystem();
    virtual ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    /// Opens the device for the window, makes the loader and the listener and reads the sound list; the result is
    /// not used by the application.
    virtual int32_t Init(void* window) = 0;
    /// The loader's Load; null when the sound could not be made (always without a device).
    virtual CountedPtr<CNSound> LoadSound(const std::string& name, bool is3D, bool forceNew) = 0;
    /// The sound listed under `name`; an unknown name is remembered with null, and null is returned.
    virtual CountedPtr<CNSound> GetSound(const std::string& name) = 0;
    /// The bytes GetSound(name) would add to what the system holds (it remembers every name it is asked for); 0 for
    /// a name it has. Scripts ask for that room before the look-up.
    virtual size_t LookUpBytes(const std::string& name) const { return 0; }
    /// Places a 3D sound at once; a 2D sound is left alone.
    virtual void SetSoundPosition(const CountedPtr<CNSound>& sound, const Vector3& position,
                                  const Vector3& velocity) = 0;
    virtual void SetSoundDistances(const CountedPtr<CNSound>& sound, float minDistance, float maxDistance) = 0;
    virtual bool SetListenerPosition(const Vector3& position, const Vector3& velocity) = 0;
    /// The top vector first, the front vector second.
    virtual bool SetListenerOrientation(const Vector3& top, const Vector3& front) = 0;
    /// Stores the `soundVolume` setting and applies it to every live sound.
    virtual void SetSoundVolume(float volume) = 0;
    /// Stores the `musicVolume` setting and gives it to the music task.
    virtual void SetMusicVolume(float volume) = 0;
    /// Releases every named sound, then forgets the names (the shutdown does this before clearing the loader).
    virtual void ClearNamedSounds() = 0;
    /// Stops and rewinds every named sound, then stops every live sound: a race that stops leaves nothing playing.
    /// A system without sounds has nothing to stop.
    virtual void StopEverySound() {}

private:
    ScopedRegistration<SoundSystem> m_registration; ///< last: set after the other members, cleared before
};

/// The sound system, or null while none exists.
SoundSystem* GetSoundSystem();

/// A sound system without a device: every load and look-up gives no sound, everything else does nothing.
class SilentSoundSystem final : public SoundSystem {
public:
    int32_t Init(void*) override { return 0; }
    CountedPtr<CNSound> LoadSound(const std::string&, bool, bool) override { return {}; }
    CountedPtr<CNSound> GetSound(const std::string&) override { return {}; }
    void SetSoundPosition(const CountedPtr<CNSound>&, const Vector3&, const Vector3&) override {}
    void SetSoundDistances(const CountedPtr<CNSound>&, float, float) override {}
    bool SetListenerPosition(const Vector3&, const Vector3&) override { return false; }
    bool SetListenerOrientation(const Vector3&, const Vector3&) override { return false; }
    void SetSoundVolume(float) override {}
    void SetMusicVolume(float) override {}
    void ClearNamedSounds() override {}
};
