#include "Scene/AnimationCache.h"

#include "Scene/Animation.h"

#include <memory>
#include <vector>

namespace {

AnimationCache* g_animationCache = nullptr;

// Owner of every animation the cache made. Never destroyed, so that an animated object released at any point of
// the shutdown (or after it) still releases a live animation.
std::vector<std::unique_ptr<CPAnimation>>& MadeAnimations()
{
    static auto* made = new std::vector<std::unique_ptr<CPAnimation>>;
    return *made;
}

} // namespace

AnimationCache* GetAnimationCache()
{
    return g_animationCache;
}

AnimationCache::AnimationCache() : m_registration(&g_animationCache, this, "AnimationCache")
{
    m_entries.reserve(100);
}

AnimationCache::~AnimationCache() = default;

CountedPtr<CPAnimation> AnimationCache::Get(const std::string& name, DataFile& file, uint32_t vertexColour)
{
    CPAnimation* animation = Find(name);
    if (!animation) {
        // The constructor files the animation under its name in this cache.
        auto made = std::make_unique<CPAnimation>(name);
        animation = made.get();
        MadeAnimations().push_back(std::move(made));
        if (Find(name) != animation)
            Enter(name, animation);
    }
    if (!animation->Load(file, vertexColour))
        return {};
    return animation;
}

CPAnimation* AnimationCache::Find(const std::string& name) const
{
    auto found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : found->second;
}

void AnimationCache::Enter(const std::string& name, CPAnimation* animation)
{
    m_entries[name] = animation;
}

void AnimationCache::Forget(const std::string& name, const CPAnimation* animation)
{
    auto found = m_entries.find(name);
    if (found != m_entries.end() && found->second == animation)
        m_entries.erase(found);
}
