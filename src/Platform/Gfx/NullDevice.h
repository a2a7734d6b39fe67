#pragma once
// A graphics device that draws nothing: it keeps every buffer, texture and surface in memory and records each call
// with its arguments (effect calls and parameter sets included), so the renderer's logic can be tested headless.
// Tests choose its capabilities, make a call fail and lose the device.

#include "Platform/Gfx/GfxDevice.h"

#include <map>
#include <string>
#include <vector>

/// One recorded call: its name ("SetRenderState", "Begin") and its arguments as text ("FOGEND=180").
struct GfxCall {
    std::string name;
    std::string args;
};

class NullDevice : public GfxDevice {
public:
    using Caps = Capabilities;
    /// Anisotropy 16, 4096-texel textures, multisampling with 1 quality level, A1R5G5B5 accepted,
    /// 640x480, 800x600 and 1024x768 at 60 Hz in both 16 and 32 bits.
    static Caps DefaultCaps();

    /// A new device with one reference; Release it when done.
    static NullDevice* Create(const Caps& caps = DefaultCaps());

    /// The next `count` calls of that name return `error` and do nothing ("Reset", "CreateVertexBuffer",
    /// "VertexBuffer::Lock", "Texture::GetSurfaceLevel", "CreateProgram", ...).
    void FailNext(const std::string& call, int count = 1, HRESULT error = D3DERR_INVALIDCALL);
    /// From now on TestCooperativeLevel answers DEVICELOST and default-pool objects cannot be locked,
    /// until a Reset succeeds.
    void LoseDevice() { SetLost(); }

    /// Recording is on unless switched off (benchmarks switch it off).
    void SetLogging(bool on) { m_logging = on; }
    const std::vector<GfxCall>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    size_t CountCalls(const std::string& name) const;
    /// Whether a call of that name was recorded whose arguments contain `args`.
    bool HasCall(const std::string& name, const std::string& args = {}) const;
    /// Index of the first such call at or after `from`, or -1.
    int FindCall(const std::string& name, const std::string& args = {}, size_t from = 0) const;

    /// Pixels of the back buffer (A8R8G8B8, top row first), as Clear and StretchRect left them.
    const GfxBytes& BackBufferPixels() const;
    /// State the tests read directly.
    DWORD RenderState(D3DRENDERSTATETYPE state) const { return m_renderState[state]; }
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const { return m_samplerState[sampler][type]; }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const { return m_stageState[stage][type]; }
    GfxBaseTexture* BoundTexture(DWORD stage) const { return stage < GFX_MAX_STAGES ? m_textures[stage] : nullptr; }

protected:
    explicit NullDevice(const Caps& caps) : m_caps(caps) {}
    ~NullDevice() override = default;

    Capabilities QueryCapabilities() override { return m_caps; }
    HRESULT OpenBackend(const D3DPRESENT_PARAMETERS&, void*) override { return D3D_OK; }
    HRESULT ResetBackend(const D3DPRESENT_PARAMETERS&) override { return D3D_OK; }
    void CloseBackend() override {}
    HRESULT CreateNative(GfxResource& resource) override;
    void ClearBackend(DWORD flags, D3DCOLOR color, float z) override;
    HRESULT StretchBackend(GfxSurface& source, const RECT& sourceRect, GfxSurface& dest, const RECT& destRect,
                           D3DTEXTUREFILTERTYPE filter) override;
    bool Tracing() const override { return m_logging; }
    void Trace(const char* call, std::string&& args) override;
    HRESULT InjectedFailure(const char* call) override;

private:
    struct Failure {
        int count;
        HRESULT error;
    };
    /// The 4-byte pixels behind a target surface, or null.
    uint8_t* TargetPixels(GfxSurface& surface);

    Caps m_caps;
    bool m_logging = true;
    std::vector<GfxCall> m_calls;
    std::map<std::string, Failure, std::less<>> m_failures;
};
