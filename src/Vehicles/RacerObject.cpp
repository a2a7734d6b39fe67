#include "Vehicles/RacerObject.h"

#include <cmath>

RacerObject::RacerObject(const std::string& name) : CPGameObject(name) {}

RacerObject::~RacerObject()
{
    m_burnSet.clear();
}

CountedPtr<CPGameObject> RacerObject::GetNamedPart(const std::string& name)
{
    return GetNamedPart(*this, name);
}

CountedPtr<CPGameObject> RacerObject::GetNamedPart(CPGameObject& object, const std::string& name)
{
    // operator[] on purpose: a miss leaves an empty entry, which FindChild later stops at.
    return ChildNameMap(object)[name];
}

void RacerObject::SetBonusTime(float seconds)
{
    if (std::isfinite(seconds))
        m_timeBonus = seconds;
}

void RacerObject::CheckBonuses() {}
void RacerObject::SelectWeapon() {}
void RacerObject::FireWeapon(const Vector3& aimPoint, CPGameObject* target)
{
    (void)aimPoint;
    (void)target;
}
