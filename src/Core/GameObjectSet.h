#pragma once
// A set of game objects that keeps the order in which they were first inserted: what the level's nearby-object
// queries fill, so that an explosion damages the same objects in the same order on every run whatever the
// objects' addresses are.

#include "Core/GameObject.h"
#include "Core/Object.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

class GameObjectSet {
public:
    /// Adds the object with a reference; false (nothing changes) for null or an object already held.
    bool Insert(CPGameObject* object)
    {
        if (!object || !m_members.insert(object).second)
            return false;
        m_objects.emplace_back(object);
        return true;
    }
    bool Contains(const CPGameObject* object) const { return m_members.count(object) != 0; }
    size_t Size() const { return m_objects.size(); }
    bool Empty() const { return m_objects.empty(); }
    void Clear()
    {
        m_objects.clear();
        m_members.clear();
    }

    /// In order of first insertion.
    const std::vector<CountedPtr<CPGameObject>>& Objects() const { return m_objects; }
    auto begin() const { return m_objects.begin(); }
    auto end() const { return m_objects.end(); }

private:
    std::vector<CountedPtr<CPGameObject>> m_objects;
    std::unordered_set<const CPGameObject*> m_members;
};
