#include "Scene/PhysicData.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Base/Log.h"

namespace {

// A `weight_div` of 0 or less gives no usable mass (its default is 0); masses are then taken as they are. The
// setting itself keeps its value; each such value is reported once, not once per object of every mesh file.
float MassDivisor()
{
    const int32_t divisor = Config::weight_div;
    if (divisor > 0)
        return static_cast<float>(divisor);
    static bool reported = false;
    static int32_t reportedValue = 0;
    if (!reported || reportedValue != divisor) {
        reported = true;
        reportedValue = divisor;
        LogError("CPPhysicData: weight_div is %d; masses are used undivided", divisor);
    }
    return 1.0f;
}

} // namespace

CPPhysicData::CPPhysicData(CPGameObject* owner) : m_owner(owner) {}

CPPhysicData::~CPPhysicData() = default;

void CPPhysicData::SetBoxMass(float size1, float size2, float size3, float mass)
{
    m_massSize1 = size1;
    m_massSize2 = size2;
    m_massSize3 = size3;
    m_mass = mass / MassDivisor();
}

void CPPhysicData::AddBox(const Vector3& position, const Quaternion& rotation, float size1, float size2,
                          float size3, float /*mass*/)
{
    PhysicGeometry box;
    box.kind = 0;
    box.position = position;
    box.rotation = rotation;
    box.size1 = size1;
    box.size2 = size2;
    box.size3 = size3;
    m_geometries.push_back(box);
}

void CPPhysicData::AddCylinder(const Vector3& position, const Quaternion& rotation, float diameter, float height,
                               float /*mass*/)
{
    PhysicGeometry cylinder;
    cylinder.kind = 1;
    cylinder.position = position;
    cylinder.rotation = rotation;
    cylinder.size1 = 5.0f;
    cylinder.size2 = height;
    cylinder.size3 = 5.0f;
    cylinder.diameter = diameter;
    m_geometries.push_back(cylinder);
}

void CPPhysicData::SetPosition(const Vector3& /*position*/) {}

void CPPhysicData::SetRotation(const Quaternion& /*rotation*/) {}

IPObject* CPPhysicData::CloneFor(CPGameObject& owner)
{
    auto* copy = new CPPhysicData(&owner);
    copy->CopyRecords(*this);
    owner.SetPhysicData(copy);
    return copy;
}

void CPPhysicData::CopyRecords(const CPPhysicData& source)
{
    m_geometries = source.m_geometries;
    m_massSize1 = source.m_massSize1;
    m_massSize2 = source.m_massSize2;
    m_massSize3 = source.m_massSize3;
    m_mass = source.m_mass;
}
