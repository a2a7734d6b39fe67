/*
 * Loads, compiles and caches the renderer's effects and keeps the shared pool and its parameter
 * handles. EffectManager::GetEffect looks a name up in m_effects and, on a miss, creates a
 * CPEffect through LoadOrFallback and caches it under that name. CPEffect::Load splits the options
 * from the name, reads the file, compiles it with Compile and collects its technique and parameter
 * handles. The first effect loaded with "shared" becomes the manager's shared effect. A CPEffect's
 * destructor removes its own map entries and clears the shared effect if it was that one, so the
 * two classes must stay in step.
 */
#include "Render/Effect.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/TextReader.h"
#include "Render/RenderDevice.h"
#include "Render/ResourceName.h"
#include "Render/Texture.h"

namespace {

constexpr const char* kSource = "Render\\PEffect";
EffectManager* g_effectManager = nullptr;

/// Compiles one file's bytes; a failure is a DXError with the reasons (the GLSL compiler's text) beside it.
FxEffect* Compile(const DataFile& file, FxEffectPool* pool, const std::string& name)
{
    GfxDevice* device = RenderDevice();
    FxEffect* effect = nullptr;
    std::string errors;
    // With no device, no compile is attempted and the call fails as an invalid call, so the log
    // shows "no device" because no compiler text was produced.
    const HRESULT hr = device ? FxEffect::Create(device, reinterpret_cast<const char*>(file.GetData()),
                                                 static_cast<size_t>(file.GetLength()), pool, name, &effect, &errors)
                              : D3DERR_INVALIDCALL;
    if (Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        LogError("Effect \"%s\" (%s): %s\n", name.c_str(), file.GetPath().c_str(),
                 errors.empty() ? "no device" : errors.c_str());
        return nullptr;
    }
    return effect;
}

} // namespace

EffectManager* GetEffectManager() { return g_effectManager; }

// CPEffect ----------------------------------------------------------------------------------------------------------

CPEffect::~CPEffect()
{
    // Every map entry that points at this effect is erased, so GetEffect cannot hand out a pointer
    // to a destroyed object; when this was the shared effect, the pointer and all five handles are
    // reset so the frame stops setting values on a released effect.
    if (EffectManager* manager = g_effectManager) {
        for (auto it = manager->m_effects.begin(); it != manager->m_effects.end();)
            it = it->second == this ? manager->m_effects.erase(it) : std::next(it);
        if (m_effect && manager->m_shared == m_effect) {
            manager->m_shared = nullptr;
            manager->m_handles = {};
        }
    }
    if (m_effect)
        m_effect->Release();
}

bool CPEffect::Load(const std::string& name)
{
    m_name = name;
    // "water.fx,shared" gives the fields {"water.fx", "shared"}; an empty name still yields one
    // empty field, so fields[0] is always valid below.
    std::vector<std::string> fields;
    StringTokenizer tokens(name, ",", false);
    std::string field;
    while (tokens.NextToken(field))
        fields.push_back(field);
    if (fields.empty())
        fields.emplace_back();
    bool shared = false;
    for (size_t i = 1; i < fields.size(); ++i)
        shared |= fields[i] == "shared";
    EffectManager* manager = g_effectManager;
    FxEffectPool* pool = shared && manager ? manager->m_pool : nullptr;

    DataFile file("Data\\Effects\\" + fields[0], kEffectFileLimit);
    // Only a name IsPlainResourceName accepts is read from Data\Effects. A rejected name, or a
    // file that fails to load, is replaced by simple.fx, but a file that loads and then fails to
    // compile is not replaced here and makes Load return false.
    if (IsPlainResourceName(fields[0]) && !Failed(file.Load())) {
        m_effect = Compile(file, pool, name);
    } else {
        // The substitute keeps the pool when "shared" was asked, so that a shared effect made from it still sees
        // the camera and the sun.
        DataFile simple("Data\\Effects\\simple.fx", kEffectFileLimit);
        if (!Failed(simple.Load()))
            m_effect = Compile(simple, pool, name);
    }
    if (!m_effect)
        return false;

    // Only the first shared effect that compiles takes the role; later shared effects reach the
    // same values through the common pool.
    if (shared && manager && !manager->m_shared) {
        manager->m_shared = m_effect;
        auto at = [&](const char* n) { return m_effect->GetParameterByName(nullptr, n); };
        manager->m_handles = {at("g_mViewInv"), at("g_vLight"), at("g_vLightColor"), at("g_vAmbient"),
                              at("g_vCameraPos")};
    }
    FxHandle technique = nullptr;
    // When no technique is valid, the effect keeps the technique it already has selected.
    if (!Failed(m_effect->FindNextValidTechnique(nullptr, &technique)))
        m_effect->SetTechnique(technique);
    m_textureHandles.clear();
    m_time = m_effect->GetParameterByName(nullptr, "time");
    // The handles must be numbered without gaps: with "tex0" and "tex2" but no "tex1", only "tex0"
    // is collected.
    for (int n = 0;; ++n) {
        const std::string texName = "tex" + std::to_string(n);
        FxHandle h = m_effect->GetParameterByName(nullptr, texName.c_str());
        if (!h)
            break;
        m_textureHandles.push_back(h);
    }
    return true;
}

void CPEffect::SetTextures(const CPTextureBlock& block)
{
    if (!m_effect)
        return;
    // Binds only as many slots as both the effect and the block have; a null texture in the block
    // clears its slot.
    for (size_t i = 0; i < m_textureHandles.size() && i < static_cast<size_t>(block.Count()); ++i) {
        const CPTexture* t = block.Get(static_cast<int32_t>(i));
        m_effect->SetTexture(m_textureHandles[i], t ? t->Bindable() : nullptr);
    }
}

void CPEffect::OnLostDevice()
{
    if (m_effect)
        m_effect->OnLostDevice();
}

void CPEffect::OnResetDevice()
{
    if (m_effect)
        m_effect->OnResetDevice();
}

// EffectManager -----------------------------------------------------------------------------------------------------

EffectManager::EffectManager() : m_registration(&g_effectManager, this, "EffectManager")
{
    m_pool = FxEffectPool::Create();
}

EffectManager::~EffectManager()
{
    // The map is emptied first, and the registration still points at this manager, so each deleted
    // CPEffect finds nothing left to erase but still clears m_shared if it held it.
    m_effects.clear();
    for (CPEffect* e : m_owned)
        delete e;
    m_shared = nullptr;
    if (m_pool)
        m_pool->Release();
}

CountedPtr<CPEffect> EffectManager::GetEffect(const std::string& name)
{
    if (auto it = m_effects.find(name); it != m_effects.end())
        return it->second;
    // A missing error.fx itself falls back to simple.fx inside Load.
    auto* effect = LoadOrFallback(m_owned, name, "error.fx");
    // The result is cached even when it is a fallback, so a name that failed is not loaded again
    // on later requests.
    m_effects[name] = effect;
    return effect;
}
