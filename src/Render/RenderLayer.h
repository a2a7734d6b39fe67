#pragma once
// Render layers: the frame draws its geometry layer by layer in ascending layer number. A layer carries the camera
// and world matrix it is drawn with and, per effect and then per texture block, the materials registered on it,
// so that each effect is begun once per layer and each texture block set once per material.

#include "Core/Math.h"
#include "Core/Object.h"
#include "Render/FxEffect.h"

#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

class CPBaseCamera;
class CPEffect;
class CPMaterial;
class CPTextureBlock;

/// Frame numbers of entries that have not been drawn yet.
constexpr uint32_t kNeverDrawn = std::numeric_limits<uint32_t>::max();
/// The layer of the 2D screen camera: layers from it up are drawn in screen pixels (the interface's).
constexpr int32_t kScreenLayer = 195;

// Entries point at effects, texture blocks and materials without counting them: those live until the material
// manager goes, after the last frame, and the renderer itself may go later still.

struct MaterialEntry {
    uint32_t lastDrawn = kNeverDrawn;
    CPTextureBlock* textures = nullptr;
    CPMaterial* material = nullptr; ///< the material whose queued batches are drawn
};

struct EffectEntry {
    uint32_t lastUsed = kNeverDrawn;
    int32_t users = 0; ///< material entries under it
    CPEffect* effect = nullptr;
    std::unordered_map<const CPTextureBlock*, MaterialEntry> materials;
    // The matrices the frame sets on the effect, looked up once.
    FxHandle viewProjection = nullptr;      ///< "g_mViewProjection"
    FxHandle view = nullptr;                ///< "g_mView"
    FxHandle worldViewProjection = nullptr; ///< "g_mWorldViewProjection"
    FxHandle worldView = nullptr;           ///< "g_mWorldView"
    FxHandle world = nullptr;               ///< "g_mWorld"
};

struct RenderLayer {
    uint32_t lastDrawn = kNeverDrawn;
    /// Attachments that keep the layer drawn: cameras, world matrices and registered materials.
    int32_t users = 0;
    /// The layer's number as its camera or first material stored it; 0 in a layer that only has a world matrix,
    /// which therefore starts neither post pass.
    int32_t number = 0;
    CountedPtr<CPBaseCamera> camera;
    bool hasWorld = false;
    Matrix world = MatrixIdentity();
    std::unordered_map<const CPEffect*, EffectEntry> effects;
};

class RenderLayerMap {
public:
    /// Finds or makes the layer; one more use; the camera replaces the old one.
    void SetCamera(int32_t layer, CPBaseCamera* camera);
    /// Finds or makes the layer; one more use; the layer draws with this world matrix.
    void SetWorldMatrix(const Matrix& matrix, int32_t layer);
    /// Enters the material under its layer, its effect and its texture block, one more use of each level.
    void Register(CPMaterial& material);
    /// Forgets a camera that is being destroyed.
    void DropCamera(const CPBaseCamera* camera);

    std::map<int32_t, RenderLayer>& Layers() { return m_layers; }
    const std::map<int32_t, RenderLayer>& Layers() const { return m_layers; }
    /// The layer under that key, or null.
    const RenderLayer* Find(int32_t layer) const;

private:
    std::map<int32_t, RenderLayer> m_layers; ///< drawn in ascending key order
};
