#include "Level/LevelBranch.h"


void CPLevelBranch::AddObjects(const std::vector<CountedPtr<CPGameObject>>& list)
{
    for (const auto& object : list) {
        if (!object)
            continue;
        m_objects.push_back(object);
        m_box.Grow(object->GetVisibilityBounds());
        m_hasBox = true;
        if (object->IsStatic()) {
            m_static.push_back(object);
        } else {
            m_dynamic.push_back(object);
        }
    }
}
