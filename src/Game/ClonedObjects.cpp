#include "Game/ClonedObjects.h"

namespace {

ClonedObjects* g_clones = nullptr;

} // namespace

void SetClonedObjects(ClonedObjects* clones) { g_clones = clones; }
ClonedObjects* GetClonedObjects() { return g_clones; }

CPGameObject* ClonedObjects::Clone(CPGameObject& source)
{
    auto copy = std::make_unique<CPGameObject>(source.GetName());
    if (!copy->CopyFrom(CountedPtr<CPGameObject>(&source)))
        return nullptr;
    m_clones.push_back(std::move(copy));
    return m_clones.back().get();
}

void ClonedObjects::DeleteAll()
{
    // Newest first: a later copy may have been made from an earlier one.
    while (!m_clones.empty()) {
        if (m_clones.back()->IsActive())
            m_clones.back()->Deactivate();
        m_clones.pop_back();
    }
}
