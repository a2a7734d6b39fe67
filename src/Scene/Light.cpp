/*
 * A light part keeps a light record and copies its owner's world translation into that record on
 * every request; clones copy the record under a new owner.
 */
#include "Scene/Light.h"

#include "Core/GameObject.h"

CPLight::CPLight()
{
    m_light.Type = static_cast<D3DLIGHTTYPE>(0);
}

CPLight::~CPLight() = default;

IPObject* CPLight::CloneFor(CPGameObject& owner)
{
    auto* copy = new CPLight;
    copy->m_light = m_light;
    copy->SetOwner(&owner);
    return copy;
}

D3DLIGHT9* CPLight::GetLightData()
{
    if (m_owner) {
        const Matrix& world = m_owner->GetWorldMatrix();
        m_light.Position = {world.m[3][0], world.m[3][1], world.m[3][2]};
    }
    return &m_light;
}
