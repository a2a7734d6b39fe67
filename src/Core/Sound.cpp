#include "Core/Sound.h"

namespace {

SoundSystem* g_soundSystem = nullptr;
SoundBufferCache* g_soundBufferCache = nullptr;

} // namespace

SoundSystem* GetSoundSystem()
{
    return g_soundSystem;
}

SoundSystem::SoundSystem()
{
    g_soundSystem = this;
}

SoundSystem::~SoundSystem()
{
    if (g_soundSystem == this)
        g_soundSystem = nullptr;
}

SoundBufferCache* GetSoundBufferCache()
{
    return g_soundBufferCache;
}

SoundBufferCache::SoundBufferCache()
{
    g_soundBufferCache = this;
}

SoundBufferCache::~SoundBufferCache()
{
    if (g_soundBufferCache == this)
        g_soundBufferCache = nullptr;
}
