/*
 * Holds the installed ClonedObjects in a global and keeps each clone together with a
 * ScriptHeldShare charged for its object tree. DeleteAll releases the clones newest first and
 * deactivates active ones before they are destroyed.
 */
#include "Game/ClonedObjects.h"

#include "Scene/ObjectTreeBytes.h"

namespace {

ClonedObjects* g_clones = nullptr;

} // namespace

void SetClonedObjects(ClonedObjects* clones) { g_clones = clones; }
ClonedObjects* GetClonedObjects() { return g_clones; }

CPGameObject* ClonedObjects::Clone(CPGameObject& source)
{
    auto copy = std::make_unique<CPGameObject>(source.GetName());
    // When CopyFrom refuses, the unique_ptr frees the new object and nothing is kept.
    if (!copy->CopyFrom(CountedPtr<CPGameObject>(&source)))
        return nullptr;
    m_clones.emplace_back().object = std::move(copy);
    Copy& kept = m_clones.back();
    kept.held.Set(ObjectTreeBytes(*kept.object));
    return kept.object.get();
}

void ClonedObjects::DeleteAll()
{
    // Newest first: a later copy may have been made from an earlier one.
    while (!m_clones.empty()) {
        // An active clone is deactivated before its object is destroyed.
        if (m_clones.back().object->IsActive())
            m_clones.back().object->Deactivate();
        m_clones.pop_back();
    }
}
