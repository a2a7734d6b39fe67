#pragma once
// A sound system without a device that remembers what it was asked and told, and its sounds, which remember how
// they were played. Tests hand it the named sounds they want found (their own objects), and let it load recorded
// sounds where the code under test loads sound files. It installs itself as the sound system while it lives.

#include "Core/Sound.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// A sound that plays nothing and remembers what it was told.
class RecordingSound : public CNSound {
public:
    RecordingSound() = default;
    explicit RecordingSound(std::string name) : name(std::move(name)) {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "RecordingSound"; }
    bool Play(int32_t priority, int32_t flags) override
    {
        ++plays;
        lastPriority = priority;
        lastFlags = flags;
        playing = !endsAtOnce;
        log += "play ";
        return true;
    }
    void Stop() override
    {
        ++stops;
        playing = false;
        log += "stop ";
    }
    void Rewind() override
    {
        ++rewinds;
        log += "rewind ";
    }
    bool IsPlaying() const override { return playing; }
    void SetVolume(float value) override { volume = value; }
    void SetFrequencyScale(float factor) override { frequency = factor; }

    std::string name;                ///< the file it was loaded from (empty for a sound the test made)
    bool is3D = false, forceNew = false; ///< how it was loaded
    bool endsAtOnce = false;         ///< Play leaves it not playing, as a sound too short to be still heard
    bool playing = false;
    int plays = 0, stops = 0, rewinds = 0;
    int lastPriority = -1, lastFlags = -1; ///< of the last Play
    float volume = -1, frequency = 0;
    std::string log;                 ///< "play ", "stop " and "rewind " in the order they came
};

/// Finds the sounds of `named` by name (every name asked for is kept); loads nothing unless `loads`.
class RecordingSoundSystem : public SoundSystem {
public:
    int32_t Init(void*) override { return 0; }
    /// With `loads`, a new recorded sound kept in `loaded` (none for the name `failing`); otherwise none.
    CountedPtr<CNSound> LoadSound(const std::string& file, bool is3D, bool forceNew) override
    {
        if (!loads || file == failing)
            return {};
        loaded.push_back(std::make_unique<RecordingSound>(file));
        loaded.back()->is3D = is3D;
        loaded.back()->forceNew = forceNew;
        return loaded.back().get();
    }
    CountedPtr<CNSound> GetSound(const std::string& name) override
    {
        asked.push_back(name);
        ++lookups[name];
        auto found = named.find(name);
        return found == named.end() ? nullptr : found->second;
    }
    void SetSoundPosition(const CountedPtr<CNSound>&, const Vector3& at, const Vector3& moving) override
    {
        position = at;
        velocity = moving;
        ++placements;
    }
    void SetSoundDistances(const CountedPtr<CNSound>&, float near, float far) override
    {
        distances.emplace_back(near, far);
    }
    bool SetListenerPosition(const Vector3&, const Vector3&) override { return false; }
    bool SetListenerOrientation(const Vector3&, const Vector3&) override { return false; }
    void SetSoundVolume(float) override {}
    void SetMusicVolume(float) override {}
    void ClearNamedSounds() override {}
    void StopEverySound() override { ++everySoundStops; }

    /// The loaded sound made from `file`; null when none was.
    RecordingSound* Find(const std::string& file) const
    {
        for (const auto& sound : loaded)
            if (sound->name == file)
                return sound.get();
        return nullptr;
    }

    std::map<std::string, CNSound*> named; ///< what GetSound finds, owned by the test
    std::vector<std::string> asked;        ///< every name GetSound was asked for, in order
    std::map<std::string, int> lookups;    ///< how often each name was asked for
    bool loads = false;
    std::string failing;                   ///< a file that does not load
    std::vector<std::unique_ptr<RecordingSound>> loaded;
    Vector3 position{-1, -1, -1}, velocity{-1, -1, -1}; ///< of the last SetSoundPosition
    int placements = 0;
    std::vector<std::pair<float, float>> distances; ///< every SetSoundDistances, in order
    int everySoundStops = 0;
};
