#pragma once
// The animation cache: the singleton that shares morph animations by name, so that every object built from
// the same animation entry draws from one copy of the frames.
//
// Animations made by the cache live for the rest of the run (animated objects hold them by counted pointers,
// which never destroy, and may outlive the cache at shutdown); the cache itself only maps names to them.

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class CPAnimation;
class DataFile;

class AnimationCache {
public:
    /// Stores itself as the singleton.
    AnimationCache();
    /// Forgets every entry (the animations stay alive) and clears the singleton.
    ~AnimationCache();
    AnimationCache(const AnimationCache&) = delete;
    AnimationCache& operator=(const AnimationCache&) = delete;

    /// The animation filed under `name`, made when there is none, after letting it read (or skip) the record at
    /// the file's position. Empty (logged by the animation) when the record is malformed or short.
    CountedPtr<CPAnimation> Get(const std::string& name, DataFile& file, uint32_t vertexColour = 0xFFFFFFFF);

    /// The animation filed under `name`, or null.
    CPAnimation* Find(const std::string& name) const;
    /// Files `animation` under `name`, replacing what the entry referred to.
    void Enter(const std::string& name, CPAnimation* animation);
    /// Removes the entry for `name` only while it refers to `animation`.
    void Forget(const std::string& name, const CPAnimation* animation);
    size_t Size() const { return m_entries.size(); }

private:
    std::unordered_map<std::string, CPAnimation*> m_entries;
    ScopedRegistration<AnimationCache> m_registration; ///< last: set after the other members, cleared before
};

/// The cache, or null when none exists.
AnimationCache* GetAnimationCache();
