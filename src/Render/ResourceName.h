#pragma once
// Texture and effect files are named relative to their data folder; a name that climbs out of it ("..") or is an
// absolute path is treated as missing, whatever the disk holds.

#include <string>
#include <string_view>
#include <vector>

/// Whether a file name may be looked up under its data folder.
bool IsPlainResourceName(std::string_view file);

/// Makes a resource and loads it by name; one that cannot be loaded is replaced by a fresh one loaded from the
/// fallback file (whatever that load's result), so every request gets an object. `owned` keeps what is made.
template <class T>
T* LoadOrFallback(std::vector<T*>& owned, const std::string& name, const char* fallback)
{
    auto* resource = new T();
    if (!resource->Load(name)) {
        delete resource;
        resource = new T();
        resource->Load(fallback);
    }
    owned.push_back(resource);
    return resource;
}
