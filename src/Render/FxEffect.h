#pragma once
// A compiled effect file, used the way the engine's drawing code uses effects: parameters found by name (or
// semantic) and set at any time, the first valid technique chosen, Begin ... BeginPass ... CommitChanges ...
// EndPass ... End around the draws. Begin saves every state its passes set and End restores it. Parameters
// declared `shared` live once in a pool that all effects made with it see. The GLSL half is the device's.

#include "Core/Math.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Render/EffectFile.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// Names a parameter or a technique of one effect; null names nothing.
using FxHandle = const void*;

constexpr DWORD D3DXFX_DONOTSAVESTATE = 0x1;

/// One parameter's value, private to an effect or shared through a pool.
struct FxValue {
    GfxUniformType type = GfxUniformType::Float;
    float floats[16] = {};
    int32_t integer = 0;
    GfxBaseTexture* texture = nullptr; ///< counted
    uint64_t version = 1;              ///< bumped by every set, so passes upload only what changed
};

class FxEffectPool {
public:
    static FxEffectPool* Create() { return new FxEffectPool(); }
    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release();

    /// The shared value of that name, made on first use with the type given; null when the name already has
    /// another type.
    FxValue* Slot(const std::string& name, GfxUniformType type, bool* created);

private:
    FxEffectPool() = default;
    ~FxEffectPool();

    uint32_t m_refs = 1;
    std::unordered_map<std::string, std::unique_ptr<FxValue>> m_values;
};

struct FxParameterDesc {
    std::string name, semantic;
    GfxUniformType type = GfxUniformType::Float;
    bool shared = false;
};

class FxEffect {
public:
    /// Parses and validates the file and builds every pass's program. Fails (D3DXERR_INVALIDDATA, reasons in
    /// `errors`, the GLSL compiler's text included) when it does not parse or no technique is valid.
    static HRESULT Create(GfxDevice* device, const char* text, size_t size, FxEffectPool* pool,
                          const std::string& name, FxEffect** effect, std::string* errors);

    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release();

    FxHandle GetParameterByName(FxHandle parent, const char* name) const;
    /// The top-level parameter at that index in declaration order; null past the last.
    FxHandle GetParameter(FxHandle parent, UINT index) const;
    FxHandle GetParameterBySemantic(FxHandle parent, const char* semantic) const;
    HRESULT GetParameterDesc(FxHandle parameter, FxParameterDesc* desc) const;
    UINT ParameterCount() const { return static_cast<UINT>(m_params.size()); }
    /// Folds every parameter's value (a texture by its object and the version of its pixels) into `hash`: two
    /// frames that begin with the same values draw alike.
    uint64_t HashValues(uint64_t hash) const;
    FxHandle GetTechniqueByName(const char* name) const;
    /// The first valid technique after `technique` (null: from the start); S_FALSE-like E_FAIL when none is left.
    HRESULT FindNextValidTechnique(FxHandle technique, FxHandle* next) const;
    HRESULT SetTechnique(FxHandle technique);
    FxHandle GetCurrentTechnique() const { return m_technique; }

    // Setting a parameter that the effect does not declare (a null handle or an unknown name) does nothing.
    HRESULT SetMatrix(FxHandle parameter, const Matrix& m);
    HRESULT SetVector(FxHandle parameter, const Vector4& v);
    HRESULT SetFloat(FxHandle parameter, float f);
    HRESULT SetInt(FxHandle parameter, int32_t i);
    HRESULT SetBool(FxHandle parameter, bool b);
    HRESULT SetTexture(FxHandle parameter, GfxBaseTexture* texture);
    /// Raw floats (or ints) in the parameter's layout; extra bytes are ignored.
    HRESULT SetValue(FxHandle parameter, const void* data, UINT bytes);
    HRESULT SetMatrix(const char* name, const Matrix& m) { return SetMatrix(GetParameterByName(nullptr, name), m); }
    HRESULT SetVector(const char* name, const Vector4& v) { return SetVector(GetParameterByName(nullptr, name), v); }
    HRESULT SetFloat(const char* name, float f) { return SetFloat(GetParameterByName(nullptr, name), f); }
    HRESULT SetTexture(const char* name, GfxBaseTexture* t) { return SetTexture(GetParameterByName(nullptr, name), t); }
    /// The parameter's current value (for tests and the frame's own checks).
    const FxValue* Value(FxHandle parameter) const;

    /// Saves the states the technique's passes set (unless D3DXFX_DONOTSAVESTATE) and reports the pass count.
    HRESULT Begin(UINT* passes, DWORD flags);
    /// Sets the pass's states and program and sends every parameter the program has not seen yet.
    HRESULT BeginPass(UINT pass);
    /// Sends the parameters set since BeginPass (or the last commit) inside a pass.
    HRESULT CommitChanges();
    HRESULT EndPass();
    /// Restores what Begin saved.
    HRESULT End();

    HRESULT OnLostDevice();
    HRESULT OnResetDevice();

    const std::string& Name() const { return m_name; }
    FxEffectPool* Pool() const { return m_pool; }

private:
    struct Param {
        FxParameterDesc desc;
        FxValue own;
        FxValue* value = &own; ///< the pool's slot for a shared parameter
        int textureStage = -1; ///< the stage a texture parameter binds to
    };
    struct Pass {
        const FxPassDecl* decl = nullptr;
        GfxProgram* program = nullptr;     ///< null for a fixed-function pass
        std::vector<uint64_t> uploaded;    ///< per parameter, the version the program holds
    };
    struct Technique {
        std::string name;
        std::vector<Pass> passes;
        bool valid = true;
    };
    struct SavedState {
        GfxStateKind kind;
        uint32_t index, id;
        DWORD value;
    };

    FxEffect() = default;
    ~FxEffect();
    Param* ParamOf(FxHandle handle) const;
    HRESULT Note(const Param& p, const char* what);
    void Upload(Pass& pass, bool bindTextures);
    HRESULT ApplyState(const FxStateDecl& s);

    GfxDevice* Device() const { return m_device ? *m_device : nullptr; }

    uint32_t m_refs = 1;
    std::shared_ptr<GfxDevice* const> m_device; ///< null inside once the device has gone
    FxEffectPool* m_pool = nullptr; ///< counted
    std::string m_name;
    FxFileDecl m_file;
    std::vector<std::unique_ptr<Param>> m_params;
    std::vector<Technique> m_techniques;
    const Technique* m_technique = nullptr;
    int m_textureStages = 0;

    bool m_begun = false;
    int m_pass = -1;
    bool m_saved = false;
    std::vector<SavedState> m_savedStates;
    std::vector<GfxBaseTexture*> m_savedTextures; ///< counted
    GfxProgram* m_savedProgram = nullptr;         ///< counted
};
