/*
 * Tracks every live IPObject address in a registry that constructors insert into and the
 * destructor erases from, so handles can be checked and listed. It also holds the tasks' start and
 * stop state changes and the deferred-deletion list.
 */
#include "Core/Object.h"

#include <list>
#include <unordered_set>

namespace {

std::unordered_set<const void*>& Registry()
{
    // Never destroyed: objects with static storage may unregister after other statics are gone.
    static auto* registry = new std::unordered_set<const void*>;
    return *registry;
}

std::list<IPObject*>& GarbageList()
{
    static std::list<IPObject*> list;
    return list;
}

} // namespace

IPObject::IPObject()
{
    Registry().insert(this);
}

// A copy registers its own address; the source's registration is untouched.
IPObject::IPObject(const IPObject&)
{
    Registry().insert(this);
}

IPObject::~IPObject()
{
    Registry().erase(this);
}

bool IPRunnable::Start()
{
    if (m_running)
        return false;
    m_killed = false;
    m_running = true;
    return true;
}

void IPRunnable::Stop()
{
    m_killed = true;
    m_running = false;
}

void CollectGarbage()
{
    auto& list = GarbageList();
    for (IPObject* object : list)
        delete object;
    list.clear();
}

bool IsLiveObject(const void* handle)
{
    return Registry().count(handle) != 0;
}

std::vector<IPObject*> LiveObjects()
{
    std::vector<IPObject*> objects;
    // The cast holds because only IPObject constructors insert addresses into the registry.
    for (const void* handle : Registry())
        objects.push_back(static_cast<IPObject*>(const_cast<void*>(handle)));
    return objects;
}
