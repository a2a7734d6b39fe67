/*
 * Builds effects from parsed effect files and runs them. Create gives each declared parameter its
 * own value or a pool slot, compiles one device program per non-fixed pass and makes the first
 * valid technique current. Setters write the value and bump its version. Begin saves the states,
 * textures and program the technique touches, and BeginPass applies a pass. Upload sends a
 * parameter only when its version differs from the one that pass last recorded, and End restores
 * what Begin saved and drops the saved references. Calls must run Begin, then BeginPass,
 * CommitChanges and EndPass for each pass, then End.
 */
#include "Render/FxEffect.h"

#include "Render/FrameHash.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool IsTexture(GfxUniformType t) { return t == GfxUniformType::Texture || t == GfxUniformType::TextureCube; }
bool IsInteger(GfxUniformType t) { return t == GfxUniformType::Int || t == GfxUniformType::Bool; }

// AddRef comes before Release so that setting a slot to the texture it already holds never drops
// the last reference in between.
void SetTextureRef(GfxBaseTexture*& slot, GfxBaseTexture* texture)
{
    if (texture)
        texture->AddRef();
    if (slot)
        slot->Release();
    slot = texture;
}

std::string ValueText(const FxValue& v)
{
    if (IsTexture(v.type)) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", static_cast<void*>(v.texture));
        return text;
    }
    if (IsInteger(v.type))
        return std::to_string(v.integer);
    std::string s;
    for (int i = 0; i < GfxUniformComponents(v.type); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, i ? " %g" : "%g", static_cast<double>(v.floats[i]));
        s += text;
    }
    return s;
}

} // namespace

// Pool --------------------------------------------------------------------------------------------------------------

uint32_t FxEffectPool::Release()
{
    // A pool already at zero references returns 0 without decrementing, and the last Release
    // deletes the pool along with its shared values.
    if (m_refs == 0)
        return 0;
    if (--m_refs)
        return m_refs;
    delete this;
    return 0;
}

FxEffectPool::~FxEffectPool()
{
    // Each shared value holds one counted reference to its texture, taken through SetTextureRef.
    for (auto& [name, value] : m_values)
        if (value->texture)
            value->texture->Release();
}

// `created` must be non-null. It reports whether this call made the value, so only the first
// declaring effect writes initial numbers. An existing name of another type yields null, which
// Create turns into a failure.
FxValue* FxEffectPool::Slot(const std::string& name, GfxUniformType type, bool* created)
{
    auto it = m_values.find(name);
    if (it != m_values.end()) {
        *created = false;
        return it->second->type == type ? it->second.get() : nullptr;
    }
    auto value = std::make_unique<FxValue>();
    value->type = type;
    *created = true;
    return (m_values[name] = std::move(value)).get();
}

// Creation ----------------------------------------------------------------------------------------------------------

HRESULT FxEffect::Create(GfxDevice* device, const char* text, size_t size, FxEffectPool* pool,
                         const std::string& name, FxEffect** out, std::string* errors)
{
    if (!device || !out)
        return D3DERR_INVALIDCALL;
    std::string error;
    // The new effect starts with one reference, and this deleter releases it on every early
    // return; release() at the end hands that reference to the caller.
    std::unique_ptr<FxEffect, void (*)(FxEffect*)> e(new FxEffect(), [](FxEffect* p) { p->Release(); });
    e->m_name = name;
    if (!ParseEffectFile(text, size, e->m_file, &error)) {
        if (errors)
            *errors = error;
        return D3DXERR_INVALIDDATA;
    }
    // Holding the device's liveness record instead of the raw pointer lets Device() return null
    // once the device is gone, so later calls skip device work or fail.
    e->m_device = device->Liveness();
    // The effect keeps a counted reference to the pool, released in the destructor.
    if (pool) {
        pool->AddRef();
        e->m_pool = pool;
    }

    std::vector<GfxUniformDecl> uniforms;
    for (const FxParamDecl& d : e->m_file.params) {
        auto p = std::make_unique<Param>();
        p->desc = {d.name, d.semantic, d.type, d.shared};
        p->own.type = d.type;
        // A private value is always fresh, so it always gets the declared initial numbers.
        bool fresh = true;
        if (d.shared && pool) {
            p->value = pool->Slot(d.name, d.type, &fresh);
            if (!p->value) {
                if (errors)
                    *errors = "shared parameter \"" + d.name + "\" has another type in the pool";
                return D3DXERR_INVALIDDATA;
            }
        }
        // The first effect to declare a shared value gives it its initial value.
        if (fresh) {
            // Initial numbers fill the floats in order, and the first also seeds `integer`,
            // truncated: an initial 2.9 stores 2 there.
            for (size_t i = 0; i < d.initial.size(); ++i)
                p->value->floats[i] = d.initial[i];
            if (!d.initial.empty())
                p->value->integer = static_cast<int32_t>(d.initial[0]);
        }
        // Texture parameters take consecutive stages in declaration order, so the first texture
        // binds to stage 0 and the second to 1, whatever lies between them.
        if (IsTexture(d.type))
            p->textureStage = e->m_textureStages++;
        // The uniforms keep declaration order, so a parameter's index in m_params is also the
        // program constant index that Upload sends to.
        uniforms.push_back({d.name, d.type});
        e->m_params.push_back(std::move(p));
    }

    std::string log;
    for (const FxTechniqueDecl& t : e->m_file.techniques) {
        Technique technique;
        technique.name = t.name;
        for (const FxPassDecl& pd : t.passes) {
            Pass pass;
            // decl points into m_file, which the effect owns for its whole life.
            pass.decl = &pd;
            // Recorded versions start at 0 while every value starts at version 1, so the first
            // upload to a pass sends everything.
            pass.uploaded.assign(e->m_params.size(), 0);
            if (!pd.fixed && !pd.vertex.empty()) {
                GfxProgramDesc desc;
                desc.name = name + " " + t.name + "/" + pd.name;
                desc.uniforms = uniforms;
                // at() relies on both named sections existing in the file and would throw
                // std::out_of_range for an absent name.
                desc.vertexSource = e->m_file.vertexSections.at(pd.vertex);
                desc.fragmentSource = e->m_file.fragmentSections.at(pd.fragment);
                std::string info;
                // A failed program marks the whole technique invalid, but the remaining passes are
                // still built so the log gathers every failure; the failed pass keeps a null
                // program.
                if (Failed(device->CreateProgram(desc, &pass.program, &info))) {
                    technique.valid = false;
                    log += desc.name + ": " + (info.empty() ? "the program was refused" : info) + "\n";
                    pass.program = nullptr;
                }
            }
            technique.passes.push_back(std::move(pass));
        }
        e->m_techniques.push_back(std::move(technique));
    }
    FxHandle first = nullptr;
    // Creation needs at least one valid technique, and the first one becomes current.
    if (Failed(e->FindNextValidTechnique(nullptr, &first))) {
        if (errors)
            *errors = e->m_techniques.empty() ? "the file has no technique" : "no technique is valid\n" + log;
        return D3DXERR_INVALIDDATA;
    }
    e->m_technique = static_cast<const Technique*>(first);
    if (errors)
        *errors = log; // passes of invalid techniques that did not build
    *out = e.release();
    return D3D_OK;
}

uint32_t FxEffect::Release()
{
    // Mirrors the pool's count: a count of zero returns 0 without decrementing, and the last
    // reference deletes the effect.
    if (m_refs == 0)
        return 0;
    if (--m_refs)
        return m_refs;
    delete this;
    return 0;
}

FxEffect::~FxEffect()
{
    // An effect destroyed between Begin and End first restores the saved device state and drops
    // the saved references.
    if (m_begun)
        End();
    for (Technique& t : m_techniques)
        for (Pass& p : t.passes)
            if (p.program)
                p.program->Release();
    for (auto& p : m_params)
        if (p->own.texture)
            p->own.texture->Release();
    if (m_pool)
        m_pool->Release();
}

// Parameters and techniques -----------------------------------------------------------------------------------------

FxEffect::Param* FxEffect::ParamOf(FxHandle handle) const
{
    // A handle is matched against this effect's own Param pointers, so a technique handle or
    // another effect's handle yields null instead of being cast.
    for (const auto& p : m_params)
        if (p.get() == handle)
            return p.get();
    return nullptr;
}

// The parent handle is ignored, and lookups always search the top-level list.
FxHandle FxEffect::GetParameter(FxHandle, UINT index) const
{
    return index < m_params.size() ? m_params[index].get() : nullptr;
}

FxHandle FxEffect::GetParameterByName(FxHandle, const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& p : m_params)
        if (p->desc.name == name)
            return p.get();
    return nullptr;
}

FxHandle FxEffect::GetParameterBySemantic(FxHandle, const char* semantic) const
{
    if (!semantic)
        return nullptr;
    // Semantics compare without regard to case, and a parameter with no semantic never matches,
    // even for an empty query.
    for (const auto& p : m_params)
        if (!p->desc.semantic.empty() && strcasecmp(p->desc.semantic.c_str(), semantic) == 0)
            return p.get();
    return nullptr;
}

HRESULT FxEffect::GetParameterDesc(FxHandle parameter, FxParameterDesc* desc) const
{
    const Param* p = ParamOf(parameter);
    if (!p || !desc)
        return D3DERR_INVALIDCALL;
    *desc = p->desc;
    return D3D_OK;
}

FxHandle FxEffect::GetTechniqueByName(const char* name) const
{
    for (const Technique& t : m_techniques)
        if (name && t.name == name)
            return &t;
    return nullptr;
}

HRESULT FxEffect::FindNextValidTechnique(FxHandle technique, FxHandle* next) const
{
    if (!next)
        return D3DERR_INVALIDCALL;
    // After a given technique the search starts at the next index; an unknown handle pushes i past
    // the end, giving E_FAIL. With A invalid and B valid, null yields B and B yields E_FAIL.
    size_t i = 0;
    if (technique) {
        while (i < m_techniques.size() && &m_techniques[i] != technique)
            ++i;
        ++i;
    }
    for (; i < m_techniques.size(); ++i) {
        if (m_techniques[i].valid) {
            *next = &m_techniques[i];
            return D3D_OK;
        }
    }
    *next = nullptr;
    return E_FAIL;
}

HRESULT FxEffect::SetTechnique(FxHandle technique)
{
    for (const Technique& t : m_techniques) {
        // Only a valid technique of this effect is accepted, and not between Begin and End, whose
        // saved states belong to the current one.
        if (&t == technique && t.valid && !m_begun) {
            m_technique = &t;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT FxEffect::Note(const Param& p, const char* what)
{
    // Every successful setter ends here. The version bump is what makes Upload send the value, and
    // for a pooled value every effect sharing it sees the change. The log text is built only when
    // the device records effect calls.
    ++p.value->version;
    if (GfxDevice* device = Device(); device && device->RecordsEffectCalls())
        device->NoteEffectCall(what, m_name + " " + p.desc.name + "=" + ValueText(*p.value));
    return D3D_OK;
}

HRESULT FxEffect::SetMatrix(FxHandle parameter, const Matrix& m)
{
    Param* p = ParamOf(parameter);
    // An unknown handle returns D3D_OK and changes nothing, while a known parameter of the wrong
    // type returns D3DERR_INVALIDCALL.
    if (!p)
        return D3D_OK;
    if (p->desc.type != GfxUniformType::Float4x4)
        return D3DERR_INVALIDCALL;
    std::memcpy(p->value->floats, m.m, sizeof m.m);
    return Note(*p, "SetMatrix");
}

HRESULT FxEffect::SetVector(FxHandle parameter, const Vector4& v)
{
    Param* p = ParamOf(parameter);
    if (!p)
        return D3D_OK;
    // n is the type's component count, so a float2 takes only x and y and keeps its other floats;
    // a float4x4 (16) is refused.
    const int n = GfxUniformComponents(p->desc.type);
    if (IsTexture(p->desc.type) || IsInteger(p->desc.type) || n > 4)
        return D3DERR_INVALIDCALL;
    const float values[4] = {v.x, v.y, v.z, v.w};
    std::memcpy(p->value->floats, values, sizeof(float) * static_cast<size_t>(n));
    return Note(*p, "SetVector");
}

HRESULT FxEffect::SetFloat(FxHandle parameter, float f)
{
    Param* p = ParamOf(parameter);
    if (!p)
        return D3D_OK;
    if (IsTexture(p->desc.type))
        return D3DERR_INVALIDCALL;
    // An int or bool takes the float truncated toward zero (2.7 gives 2), with no 0 or 1
    // normalising for a bool; a float type changes only its first component.
    if (IsInteger(p->desc.type))
        p->value->integer = static_cast<int32_t>(f);
    else
        p->value->floats[0] = f;
    return Note(*p, "SetFloat");
}

HRESULT FxEffect::SetInt(FxHandle parameter, int32_t i)
{
    Param* p = ParamOf(parameter);
    if (!p)
        return D3D_OK;
    if (IsTexture(p->desc.type))
        return D3DERR_INVALIDCALL;
    // A bool stores 0 or 1 whatever nonzero value is given; a float type gets i in its first
    // component only.
    if (IsInteger(p->desc.type))
        p->value->integer = p->desc.type == GfxUniformType::Bool ? (i != 0) : i;
    else
        p->value->floats[0] = static_cast<float>(i);
    return Note(*p, "SetInt");
}

HRESULT FxEffect::SetBool(FxHandle parameter, bool b) { return SetInt(parameter, b ? 1 : 0); }

HRESULT FxEffect::SetTexture(FxHandle parameter, GfxBaseTexture* texture)
{
    Param* p = ParamOf(parameter);
    if (!p)
        return D3D_OK;
    if (!IsTexture(p->desc.type))
        return D3DERR_INVALIDCALL;
    SetTextureRef(p->value->texture, texture);
    return Note(*p, "SetTexture");
}

HRESULT FxEffect::SetValue(FxHandle parameter, const void* data, UINT bytes)
{
    Param* p = ParamOf(parameter);
    if (!p)
        return D3D_OK;
    if (!data || IsTexture(p->desc.type))
        return D3DERR_INVALIDCALL;
    // The copy is capped at the parameter's size: 8 bytes to an int copy 4, and 20 bytes to a
    // float4 copy 16. Fewer bytes overwrite only the leading part.
    if (IsInteger(p->desc.type))
        std::memcpy(&p->value->integer, data, std::min<size_t>(bytes, sizeof(int32_t)));
    else
        std::memcpy(p->value->floats, data,
                    std::min<size_t>(bytes, sizeof(float) * static_cast<size_t>(GfxUniformComponents(p->desc.type))));
    return Note(*p, "SetValue");
}

const FxValue* FxEffect::Value(FxHandle parameter) const
{
    const Param* p = ParamOf(parameter);
    return p ? p->value : nullptr;
}

// Drawing -----------------------------------------------------------------------------------------------------------

HRESULT FxEffect::Begin(UINT* passes, DWORD flags)
{
    GfxDevice* device = Device();
    // Begin needs a live device, a current technique and no Begin already open; m_pass -1 means no
    // pass is open.
    if (!device || m_begun || !m_technique)
        return D3DERR_INVALIDCALL;
    device->NoteEffectCall("Begin", m_name + " " + m_technique->name);
    m_begun = true;
    m_pass = -1;
    // m_saved records the flag so that End restores only what was saved here.
    m_saved = !(flags & D3DXFX_DONOTSAVESTATE);
    if (m_saved) {
        // Every state any pass sets, once, with the value it has now.
        m_savedStates.clear();
        for (const Pass& pass : m_technique->passes) {
            for (const FxStateDecl& s : pass.decl->states) {
                // A state set by several passes is read once, keyed by kind, index and id, so End
                // restores each exactly once.
                bool seen = false;
                for (const SavedState& saved : m_savedStates)
                    seen |= saved.kind == s.kind && saved.index == s.index && saved.id == s.id;
                if (seen)
                    continue;
                DWORD value = 0;
                if (s.kind == GfxStateKind::Render)
                    device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.id), &value);
                else if (s.kind == GfxStateKind::Stage)
                    device->GetTextureStageState(s.index, static_cast<D3DTEXTURESTAGESTATETYPE>(s.id), &value);
                else
                    device->GetSamplerState(s.index, static_cast<D3DSAMPLERSTATETYPE>(s.id), &value);
                m_savedStates.push_back({s.kind, s.index, s.id, value});
            }
        }
        // There is one slot per texture stage this effect binds, since passes change only those
        // stages. The references held here are released in End.
        m_savedTextures.assign(static_cast<size_t>(m_textureStages), nullptr);
        for (int stage = 0; stage < m_textureStages && stage < GFX_MAX_STAGES; ++stage)
            device->GetTexture(static_cast<DWORD>(stage), &m_savedTextures[static_cast<size_t>(stage)]);
        // The current program gets its own reference until End gives it back to the device.
        m_savedProgram = device->CurrentProgram();
        if (m_savedProgram)
            m_savedProgram->AddRef();
    }
    if (passes)
        *passes = static_cast<UINT>(m_technique->passes.size());
    return D3D_OK;
}

HRESULT FxEffect::ApplyState(const FxStateDecl& s)
{
    GfxDevice* device = Device();
    // The kind picks the device call, and the index is ignored for render states.
    if (s.kind == GfxStateKind::Render)
        return device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.id), s.value);
    if (s.kind == GfxStateKind::Stage)
        return device->SetTextureStageState(s.index, static_cast<D3DTEXTURESTAGESTATETYPE>(s.id), s.value);
    return device->SetSamplerState(s.index, static_cast<D3DSAMPLERSTATETYPE>(s.id), s.value);
}

void FxEffect::Upload(Pass& pass, bool bindTextures)
{
    GfxDevice* device = Device();
    // A texture is bound when bindTextures is set or its version changed. Other values go only to
    // a pass with a program, and only when changed. Either way uploaded[i] takes the current
    // version, so a fixed-function pass marks values as seen without sending them.
    for (size_t i = 0; i < m_params.size(); ++i) {
        const Param& p = *m_params[i];
        const FxValue& v = *p.value;
        if (IsTexture(p.desc.type)) {
            if (bindTextures || pass.uploaded[i] != v.version)
                device->SetTexture(static_cast<DWORD>(p.textureStage), v.texture);
        } else if (pass.program && pass.uploaded[i] != v.version) {
            device->SetProgramConstant(static_cast<UINT>(i), IsInteger(p.desc.type)
                                                                ? static_cast<const void*>(&v.integer)
                                                                : static_cast<const void*>(v.floats));
        }
        pass.uploaded[i] = v.version;
    }
}

HRESULT FxEffect::BeginPass(UINT index)
{
    GfxDevice* device = Device();
    // Passes cannot nest, so BeginPass fails while one is open. The const_cast is needed because
    // the technique is held through a const pointer while the pass's upload record changes.
    if (!device || !m_begun || m_pass >= 0 || index >= m_technique->passes.size())
        return D3DERR_INVALIDCALL;
    Pass& pass = const_cast<Pass&>(m_technique->passes[index]);
    device->NoteEffectCall("BeginPass", m_name + " " + std::to_string(index));
    for (const FxStateDecl& s : pass.decl->states)
        ApplyState(s);
    // A fixed-function pass sets a null program.
    device->SetProgram(pass.program);
    Upload(pass, true);
    m_pass = static_cast<int>(index);
    return D3D_OK;
}

HRESULT FxEffect::CommitChanges()
{
    GfxDevice* device = Device();
    if (!device || m_pass < 0)
        return D3DERR_INVALIDCALL;
    device->NoteEffectCall("CommitChanges", m_name);
    // Textures are rebound only when their version changed, unlike BeginPass, which rebinds them
    // all.
    Upload(const_cast<Pass&>(m_technique->passes[static_cast<size_t>(m_pass)]), false);
    return D3D_OK;
}

HRESULT FxEffect::EndPass()
{
    GfxDevice* device = Device();
    if (!device || m_pass < 0)
        return D3DERR_INVALIDCALL;
    device->NoteEffectCall("EndPass", m_name);
    // Nothing is restored per pass, so a pass's states stay on the device until End.
    m_pass = -1;
    return D3D_OK;
}

HRESULT FxEffect::End()
{
    GfxDevice* device = Device();
    if (!m_begun)
        return D3DERR_INVALIDCALL;
    // Flags are cleared even without a device so that a later Begin can run; the saved references
    // below are released either way.
    m_begun = false;
    m_pass = -1;
    if (device) {
        device->NoteEffectCall("End", m_name);
        if (m_saved) {
            for (const SavedState& s : m_savedStates)
                ApplyState({s.kind, s.index, s.id, s.value});
            // Stages are restored in order, putting null back where nothing was bound before
            // Begin.
            for (size_t stage = 0; stage < m_savedTextures.size() && stage < GFX_MAX_STAGES; ++stage)
                device->SetTexture(static_cast<DWORD>(stage), m_savedTextures[stage]);
            device->SetProgram(m_savedProgram);
        }
    }
    for (GfxBaseTexture*& t : m_savedTextures)
        if (t)
            t->Release();
    m_savedTextures.clear();
    if (m_savedProgram)
        m_savedProgram->Release();
    m_savedProgram = nullptr;
    return D3D_OK;
}

HRESULT FxEffect::OnLostDevice()
{
    // Effects hold nothing a reset destroys: programs and textures outlive it.
    if (GfxDevice* device = Device())
        device->NoteEffectCall("OnLostDevice", m_name);
    return D3D_OK;
}

HRESULT FxEffect::OnResetDevice()
{
    if (GfxDevice* device = Device())
        device->NoteEffectCall("OnResetDevice", m_name);
    // Device state was reset: every pass sends its parameters again.
    for (Technique& t : m_techniques)
        for (Pass& p : t.passes)
            std::fill(p.uploaded.begin(), p.uploaded.end(), 0);
    return D3D_OK;
}

uint64_t FxEffect::HashValues(uint64_t hash) const
{
    // Each parameter's floats (all 16), integer and texture pointer are folded in, plus the
    // texture's content version, so new pixels in the same texture change the hash. The current
    // technique pointer goes in last.
    for (const std::unique_ptr<Param>& p : m_params) {
        const FxValue& v = *p->value;
        hash = FrameHashBytes(hash, v.floats, sizeof v.floats);
        hash = FrameHashValue(hash, v.integer);
        hash = FrameHashValue(hash, v.texture);
        if (v.texture)
            hash = FrameHashValue(hash, v.texture->ContentVersion());
    }
    return FrameHashValue(hash, m_technique);
}
