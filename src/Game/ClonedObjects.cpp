#include "Game/ClonedObjects.h"

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<CPGameObject>>& Clones()
{
    static std::vector<std::unique_ptr<CPGameObject>> clones;
    return clones;
}

} // namespace

CPGameObject* CloneGameObject(CPGameObject& source)
{
    auto copy = std::make_unique<CPGameObject>(source.GetName());
    if (!copy->CopyFrom(CountedPtr<CPGameObject>(&source)))
        return nullptr;
    Clones().push_back(std::move(copy));
    return Clones().back().get();
}

void DeleteClonedObjects()
{
    auto& clones = Clones();
    // Newest first: a later copy may have been made from an earlier one.
    while (!clones.empty()) {
        if (clones.back()->IsActive())
            clones.back()->Deactivate();
        clones.pop_back();
    }
}

size_t ClonedObjectCount() { return Clones().size(); }
