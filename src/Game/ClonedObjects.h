#pragma once
// The copies that scripts make of game objects (Clone). A script holds only a handle, so the copies are kept here
// and deleted together when the game shuts down, before the descriptions and materials they share. Until then
// each is charged to the account of what the engine holds for scripts.

#include "Core/GameObject.h"
#include "Script/ScriptHeldMemory.h"

#include <cstddef>
#include <memory>
#include <vector>

class ClonedObjects {
public:
    ClonedObjects() = default;
    ~ClonedObjects() { DeleteAll(); }
    ClonedObjects(const ClonedObjects&) = delete;
    ClonedObjects& operator=(const ClonedObjects&) = delete;

    /// A new object with the source's name, filled by CPGameObject::CopyFrom and attached to no parent; null
    /// (nothing kept) when the copy is refused.
    CPGameObject* Clone(CPGameObject& source);
    /// Deletes every copy made so far, newest first.
    void DeleteAll();
    size_t Count() const { return m_clones.size(); }

private:
    struct Copy {
        std::unique_ptr<CPGameObject> object;
        ScriptHeldShare held;
    };
    std::vector<Copy> m_clones;
};

/// Points Clone at `clones` (not owned): its owner (the application's description service, a test) installs it
/// while the descriptions exist; null while none may be made.
void SetClonedObjects(ClonedObjects* clones);
ClonedObjects* GetClonedObjects();
