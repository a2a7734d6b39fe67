#pragma once
// CPSprite: the render object of a sprite game object, a textured square that always faces the camera, turned in
// the view plane by its rotation and, with a cone, shown only from around its direction (lamps, glows, flares).

#include "Core/Math.h"
#include "Render/RenderObjectBase.h"
#include "Render/TextureAnimator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPGameObject;

class CPSprite : public RenderObjectBase {
public:
    /// `size` is half the side of the square in world units.
    explicit CPSprite(float size);
    ~CPSprite() override;
    CPSprite(const CPSprite&) = delete;
    CPSprite& operator=(const CPSprite&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPSprite"; }

    bool IsStatic() const override { return false; }
    void SetStatic(bool) override {}
    /// 4 while the visibility test passes, else 0; each call runs the test.
    int32_t GetVertexCount() override;
    /// 6 while the visibility test passes, else 0.
    int32_t GetIndexCount() override;
    /// The camera-facing quad, or nothing while hidden.
    void FillBuffers(MeshVertex* vertices, uint16_t* indices, uint16_t baseVertex, int32_t flag) override;
    void FillIndices(uint16_t*, int32_t, uint16_t*, uint16_t*) override {}
    void GetMaterial(CountedPtr<CPMaterial>& material) const override;

    void SetMaterial(const CountedPtr<CPMaterial>& material);
    /// Appends a vertex effect, run in place over the four vertices.
    void AddVertexEffect(std::unique_ptr<TextureAnimator> effect);
    /// A copy for a copied game object (the effects cloned), owned by `owner`.
    CPSprite* Clone(CPGameObject* owner) const;
    IPObject* CloneFor(CPGameObject& owner) override { return Clone(&owner); }
    void SetMaterial(CPMaterial* material) override;
    /// Runs the visibility test: whether the sprite shows now, setting its colour from the cone.
    bool TestVisibility();

    bool HasVertexEffects() const { return m_hasVertexEffects; }
    const std::vector<std::unique_ptr<TextureAnimator>>& GetVertexEffects() const { return m_vertexEffects; }
    CPGameObject* GetOwner() const { return m_owner; }
    void SetOwner(CPGameObject* owner) { m_owner = owner; }

    float m_size;
    float m_rotation = 0;            ///< radians about the view axis
    uint32_t m_colour = 0xFFFFFFFF;  ///< of all four corners; the cone test replaces it
    float m_uMin = 0, m_vMin = 0;    ///< texture coordinates of the first corner
    float m_uMax = 1, m_vMax = 1;    ///< of the opposite corner
    Vector3 m_direction;             ///< where the sprite shows towards, in the frame of the owner's topmost ancestor
    float m_cone = 0;                ///< 0 always shown; > 0 half-angle in radians; in (-0.1, 0) never; <= -0.1 dimmed
    bool m_visible = true;           ///< result of the last test

private:
    /// What the cone test depends on; a test with the same inputs gives the same answer.
    struct ConeInputs {
        Vector3 eye;
        Vector3 position;
        Vector3 direction;
        Quaternion rotation{0, 0, 0, 0};
        float cone = 0;
        int32_t turned = 0; ///< an int, so the record has no padding for the byte comparison
    };

    bool m_hasVertexEffects = false;
    std::vector<std::unique_ptr<TextureAnimator>> m_vertexEffects;
    CPGameObject* m_owner = nullptr;
    CountedPtr<CPMaterial> m_material;
    ConeInputs m_coneInputs;
    bool m_coneValid = false;
    bool m_coneVisible = false;
    uint32_t m_coneColour = 0;
    float m_cachedRotation = 0;   ///< the rotation whose cosine and sine are kept
    float m_cachedCos = 1;
    float m_cachedSin = 0;
};
