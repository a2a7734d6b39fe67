#pragma once
// The graphics device the engine draws with, in Direct3D 9's vocabulary and limited to the calls the engine makes,
// so the engine's state sequences read line by line as they were designed. One object plays both the adapter
// (checks, modes, capabilities, CreateDevice) and the device. This base keeps every piece of state and every
// object; NullDevice (memory, a call log) and GlDevice (OpenGL 3.3 core) supply the backend.

#include "Platform/Gfx/GfxResource.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GfxDevice {
public:
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    uint32_t AddRef() { return ++m_refs; }
    /// The last reference closes the device and frees every object it made; objects released later only count down.
    uint32_t Release();

    // Adapter.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            int windowed);
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, int windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels);
    /// Display modes in the format's class (16-bit or 32-bit); none for an unknown format.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    /// Opens the device on the window (an SDL window for GlDevice; null lets it make its own hidden one) and
    /// hands back this object with one more reference.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, void* focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, GfxDevice** device);
    /// Rebuilds the back buffer; fails with INVALIDCALL while any default-pool object lives. Resets all state.
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    HRESULT TestCooperativeLevel();

    // Frame.
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present(const RECT* source = nullptr, const RECT* dest = nullptr, void* window = nullptr,
                    const void* dirty = nullptr);
    /// Waits, in place of a present, until the next present would be due, for a frame left undrawn because it would
    /// show what the window shows already. False, at once, where the device does not keep presents apart itself:
    /// the caller then draws the frame, so that a loop without frames never spins.
    virtual bool WaitForRefresh() { return false; }
    /// Whether WaitForRefresh can return true, asked without waiting: where it cannot, a frame is drawn whatever
    /// it holds, and working out whether it changed is wasted.
    virtual bool CanWaitForRefresh() const { return false; }
    /// Clears the whole current target; write masks do not apply, as on Direct3D.
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);

    // State.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
    /// Only FVF_MESHVERTEX and FVF_SCREENVERTEX are drawn.
    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD* fvf);
    HRESULT SetMaterial(const D3DMATERIAL9* material);
    HRESULT GetMaterial(D3DMATERIAL9* material);
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light);
    HRESULT GetLight(DWORD index, D3DLIGHT9* light);
    HRESULT LightEnable(DWORD index, int enable);
    HRESULT GetLightEnable(DWORD index, int* enable);
    HRESULT SetTexture(DWORD stage, GfxBaseTexture* texture);
    /// The texture bound to the stage (counted), or null.
    HRESULT GetTexture(DWORD stage, GfxBaseTexture** texture);

    // Buffers and draws.
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, GfxVertexBuffer** buffer,
                               void* shared = nullptr);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, GfxIndexBuffer** buffer,
                              void* shared = nullptr);
    HRESULT SetStreamSource(UINT stream, GfxVertexBuffer* buffer, UINT offset, UINT stride);
    HRESULT SetIndices(GfxIndexBuffer* buffer);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount);
    /// Draws from memory; stream 0 is unbound afterwards, as on Direct3D.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride);

    // Textures and targets.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          GfxTexture** texture, void* shared = nullptr);
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              GfxCubeTexture** texture, void* shared = nullptr);
    HRESULT GetRenderTarget(DWORD index, GfxSurface** surface);
    HRESULT GetDepthStencilSurface(GfxSurface** surface);
    HRESULT SetRenderTarget(DWORD index, GfxSurface* surface);
    HRESULT SetDepthStencilSurface(GfxSurface* surface);
    HRESULT StretchRect(GfxSurface* source, const RECT* sourceRect, GfxSurface* dest, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter);

    // Effect passes: the effect framework's programs and its calls.
    /// Builds a pass program; on failure `infoLog` gets the compiler's text.
    HRESULT CreateProgram(const GfxProgramDesc& desc, GfxProgram** program, std::string* infoLog);
    /// Draws with the program from now on; null selects the built-in fixed-function program.
    HRESULT SetProgram(GfxProgram* program);
    /// One uniform of the bound program, by its index in the program's declaration: floats for the float types,
    /// 32-bit ints for int and bool.
    HRESULT SetProgramConstant(UINT index, const void* values);
    /// The effect framework's own calls (Begin, BeginPass, CommitChanges, EndPass, End, parameter sets), which the
    /// in-memory device records; `detail` names the effect, pass or parameter and value.
    void NoteEffectCall(const char* call, const std::string& detail);
    /// Whether effect calls are recorded at all, so that callers can skip describing them (a parameter's value as
    /// text costs far more than setting it).
    bool RecordsEffectCalls() const { return Tracing(); }

    // What the backends and tests read.
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return m_params; }
    bool IsOpen() const { return m_open; }
    bool IsLost() const { return m_lost; }
    GfxProgram* CurrentProgram() const { return m_program; }
    GfxSurface* CurrentRenderTarget() const { return m_renderTarget; }
    GfxSurface* CurrentDepthStencil() const { return m_depthStencil; }
    /// Live objects the device made, the device's own buffers not included.
    size_t LiveResourceCount() const { return m_resources.size(); }
    /// A cell holding this device until its last Release and null from then on, for objects that outlive it
    /// without holding a reference (effects keep one).
    std::shared_ptr<GfxDevice* const> Liveness() const { return m_liveness; }

protected:
    GfxDevice();
    virtual ~GfxDevice();

    /// What the adapter offers.
    struct Capabilities {
        DWORD maxAnisotropy = 1;
        DWORD maxTextureSize = 4096;
        DWORD multiSampleQualityLevels = 0; ///< 0: no multisampling
        bool a1r5g5b5 = true;               ///< A1R5G5B5 accepted as a full-screen format
        std::vector<D3DDISPLAYMODE> modes;
    };

    /// Everything a draw needs to know, besides the state the device keeps.
    struct DrawCall {
        D3DPRIMITIVETYPE type;
        int32_t baseVertex;
        UINT minIndex, numVertices, startIndex, primitiveCount;
        const void* userData;  ///< DrawPrimitiveUP's vertices, else null
        UINT userStride;
    };

    // Backend hooks. The base has checked every argument before it calls them.
    virtual Capabilities QueryCapabilities() = 0;
    virtual HRESULT OpenBackend(const D3DPRESENT_PARAMETERS& params, void* window) = 0;
    virtual HRESULT ResetBackend(const D3DPRESENT_PARAMETERS& params) = 0;
    virtual void CloseBackend() = 0;
    virtual HRESULT CreateNative(GfxResource&) { return D3D_OK; }
    /// A level of a texture (or a buffer, face and level 0) has new contents in memory.
    virtual void UpdateNative(GfxResource&, int face, UINT level) {}
    virtual void FreeNative(GfxResource&) {}
    virtual HRESULT BuildProgram(GfxProgram&, std::string* infoLog) { return D3D_OK; }
    virtual void ClearBackend(DWORD flags, D3DCOLOR color, float z) {}
    virtual HRESULT DrawBackend(const DrawCall& draw) { return D3D_OK; }
    virtual HRESULT PresentBackend() { return D3D_OK; }
    virtual HRESULT StretchBackend(GfxSurface& source, const RECT& sourceRect, GfxSurface& dest,
                                   const RECT& destRect, D3DTEXTUREFILTERTYPE filter)
    {
        return D3D_OK;
    }
    virtual void ProgramConstantChanged(UINT index, const void* values) {}

    // Tracing and injected failures (the in-memory device's).
    virtual bool Tracing() const { return false; }
    virtual void Trace(const char* call, std::string&& args) {}
    /// An error to return instead of running the call, or D3D_OK.
    virtual HRESULT InjectedFailure(const char* call) { return D3D_OK; }

    /// Marks the device lost: TestCooperativeLevel answers DEVICELOST until a Reset succeeds.
    void SetLost() { m_lost = true; }
    /// Whether the resource may be locked now (default-pool objects cannot while the device is lost).
    bool CanLock(const GfxResource& resource) const { return !(m_lost && resource.Pool() == D3DPOOL_DEFAULT); }

    // The state the backends read.
    DWORD m_renderState[D3DRS_COUNT] = {};
    DWORD m_stageState[GFX_MAX_STAGES][D3DTSS_COUNT] = {};
    DWORD m_samplerState[GFX_MAX_STAGES][D3DSAMP_COUNT] = {};
    D3DMATRIX m_world, m_view, m_projection;
    D3DMATERIAL9 m_material;
    static constexpr int kMaxLights = 32;
    std::array<D3DLIGHT9, kMaxLights> m_lights;
    std::array<bool, kMaxLights> m_lightEnabled{};
    DWORD m_fvf = 0;
    GfxBaseTexture* m_textures[GFX_MAX_STAGES] = {}; ///< counted
    GfxVertexBuffer* m_stream = nullptr;            ///< counted
    UINT m_streamOffset = 0, m_streamStride = 0;
    GfxIndexBuffer* m_indices = nullptr;            ///< counted
    GfxSurface* m_renderTarget = nullptr;           ///< counted
    GfxSurface* m_depthStencil = nullptr;           ///< counted
    GfxSurface* m_backBuffer = nullptr;             ///< the device's own
    GfxSurface* m_depthBuffer = nullptr;            ///< the device's own; null without an automatic one
    GfxProgram* m_program = nullptr;                ///< counted
    /// Bumped by every change of transform, light, material or render state, so backends can skip re-uploads.
    uint64_t m_stateSerial = 1;

private:
    friend class GfxResource;
    friend class GfxVertexBuffer;
    friend class GfxIndexBuffer;
    friend class GfxBaseTexture;
    friend class GfxTexture;

    template <class Args>
    HRESULT Enter(const char* call, Args&& args);
    void Register(GfxResource* resource);
    void Forget(GfxResource* resource);
    HRESULT ValidateParams(const D3DPRESENT_PARAMETERS& params);
    void ApplyParams(const D3DPRESENT_PARAMETERS& params);
    void ResetState();
    void ReleaseBindings();
    void MakeDeviceBuffers();
    void FreeDeviceBuffers();
    const Capabilities& Caps();

    uint32_t m_refs = 1;
    bool m_open = false;
    bool m_lost = false;
    bool m_inScene = false;
    bool m_capsRead = false;
    Capabilities m_caps;
    D3DPRESENT_PARAMETERS m_params;
    std::vector<GfxResource*> m_resources; ///< every live object, device buffers excepted
    std::shared_ptr<GfxDevice*> m_liveness = std::make_shared<GfxDevice*>(this);
};

/// The number of levels of a full mipmap chain down to 1x1.
uint32_t FullMipChain(uint32_t width, uint32_t height);
