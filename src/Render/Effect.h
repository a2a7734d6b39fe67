#pragma once
// Effects loaded once per name from Data\Effects, and their manager with the one pool through which effects
// asked for with the option "shared" see the common parameters (camera, sun, ambient) that the frame sets once on
// the first shared effect. A missing file is replaced by "simple.fx", one that does not compile by "error.fx".

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"
#include "Render/DeviceResourceListener.h"
#include "Render/FxEffect.h"

#include <string>
#include <unordered_map>
#include <vector>

class CPTextureBlock;

class CPEffect : public IPObject, public DeviceResourceListener {
public:
    CPEffect() = default;
    ~CPEffect() override;
    CPEffect(const CPEffect&) = delete;
    CPEffect& operator=(const CPEffect&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPEffect); }
    std::string TypeName() const override { return "CPEffect - " + m_name; }

    /// Compiles the named file ("file[,shared]") on the renderer's device; false when nothing compiled.
    bool Load(const std::string& name);
    /// Binds the block's textures, in order, to the parameters "tex0", "tex1", ...
    void SetTextures(const CPTextureBlock& block);

    void OnLostDevice() override;
    void OnResetDevice() override;

    /// The compiled effect, or null when the load failed.
    FxEffect* Effect() const { return m_effect; }
    const std::string& Name() const { return m_name; }
    const std::vector<FxHandle>& TextureHandles() const { return m_textureHandles; }
    FxHandle TimeHandle() const { return m_time; }

private:
    FxEffect* m_effect = nullptr; ///< owned
    std::vector<FxHandle> m_textureHandles;
    FxHandle m_time = nullptr;
    std::string m_name;
};

class EffectManager {
public:
    /// Sets the singleton and creates the pool.
    EffectManager();
    virtual ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    /// The effect of that name, loading it (or its fallback) on first request. Never empty.
    CountedPtr<CPEffect> GetEffect(const std::string& name);

    FxEffectPool* Pool() const { return m_pool; }
    /// The first effect loaded with "shared", or null; with the handles of the five values the frame sets on it.
    FxEffect* SharedEffect() const { return m_shared; }
    struct SharedHandles {
        FxHandle viewInverse = nullptr; ///< "g_mViewInv"
        FxHandle light = nullptr;       ///< "g_vLight"
        FxHandle lightColor = nullptr;  ///< "g_vLightColor"
        FxHandle ambient = nullptr;     ///< "g_vAmbient"
        FxHandle cameraPos = nullptr;   ///< "g_vCameraPos"
    };
    const SharedHandles& Shared() const { return m_handles; }
    size_t EffectCount() const { return m_effects.size(); }

private:
    friend class CPEffect;

    std::unordered_map<std::string, CPEffect*> m_effects; ///< by requested name
    std::vector<CPEffect*> m_owned;                       ///< deleted with the manager
    FxEffectPool* m_pool = nullptr;
    FxEffect* m_shared = nullptr; ///< not owned
    SharedHandles m_handles;
    ScopedRegistration<EffectManager> m_registration; ///< last: set after the other members, cleared before
};

/// The effect manager, or null when none exists.
EffectManager* GetEffectManager();
