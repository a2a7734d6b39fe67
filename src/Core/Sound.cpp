/*
 * Holds the globals behind GetSoundSystem and GetSoundBufferCache; each base class's constructor
 * registers its instance there through a ScopedRegistration member, which clears it on
 * destruction.
 */
#include "Core/Sound.h"

namespace {

SoundSystem* g_soundSystem = nullptr;
SoundBufferCache* g_soundBufferCache = nullptr;

} // namespace

SoundSystem* GetSoundSystem()
{
    return g_soundSystem;
}

SoundSystem::SoundSystem() : m_registration(&g_soundSystem, this, "SoundSystem") {}

SoundSystem::~SoundSystem() = default;

SoundBufferCache* GetSoundBufferCache()
{
    return g_soundBufferCache;
}

SoundBufferCache::SoundBufferCache() : m_registration(&g_soundBufferCache, this, "SoundBufferCache") {}

SoundBufferCache::~SoundBufferCache() = default;
