#pragma once
// CPLevelBranch: a node of the level's bounding-box tree over its objects. For now the tree is one leaf that holds
// every level object, split into those that may be drawn from static buffers and the rest.

#include "Core/BoundingBox.h"
#include "Core/GameObject.h"
#include "Core/Object.h"

#include <cstdint>
#include <string>
#include <vector>

class CPLevelBranch : public IPObject {
public:
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPLevelBranch"; }

    /// Appends the objects, grows the box by their world boxes and sorts them into static and dynamic.
    void AddObjects(const std::vector<CountedPtr<CPGameObject>>& list);
    /// Splitting into children is not done: the branch stays a leaf.
    void Build(int32_t) {}

    const std::vector<CountedPtr<CPGameObject>>& Objects() const { return m_objects; }
    const std::vector<CountedPtr<CPGameObject>>& StaticObjects() const { return m_static; }
    const std::vector<CountedPtr<CPGameObject>>& DynamicObjects() const { return m_dynamic; }
    const BoundingBox& Box() const { return m_box; }
    bool HasBox() const { return m_hasBox; }

private:
    BoundingBox m_box;
    bool m_hasBox = false;
    std::vector<CountedPtr<CPGameObject>> m_objects;
    std::vector<CountedPtr<CPGameObject>> m_dynamic;
    std::vector<CountedPtr<CPGameObject>> m_static;
};
