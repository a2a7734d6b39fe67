#pragma once
// CPLight: the part of a light game object that hands the renderer a light placed at the object's position.

#include "Core/GamePart.h"
#include "Core/Object.h"
#include "Platform/Gfx/GfxTypes.h"

#include <cstdint>
#include <string>

class CPGameObject;

class CPLight : public IPObject, public IPGamePart {
public:
    /// The light record starts all zero; its builder fills it.
    CPLight();
    ~CPLight() override;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPLight"; }

    /// The record with the owner's current world position (the translation of its world matrix).
    virtual D3DLIGHT9* GetLightData();

    CPGameObject* GetOwner() const { return m_owner; }
    void SetOwner(CPGameObject* owner) { m_owner = owner; }
    /// A new light with this one's record, owned by `owner`.
    IPObject* CloneFor(CPGameObject& owner) override;

    D3DLIGHT9 m_light;

private:
    CPGameObject* m_owner = nullptr;
};
