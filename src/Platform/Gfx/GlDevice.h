#pragma once
// The graphics device on OpenGL 3.3 core (through libepoxy, context from SDL2). It draws into an offscreen
// framebuffer of the back buffer's size (4 samples when multisampling) and Present blits it to the window.
// Images and targets keep Direct3D's orientation (row 0 on top); the built-in program emulates the fixed-function
// pipeline for draws outside effect passes; effect passes compile their GLSL sections with a prelude.

#include "Platform/Gfx/GfxDevice.h"

#include <memory>
#include <vector>

class GlDevice : public GfxDevice {
public:
    /// Starts SDL's video subsystem and returns a device with one reference, or null (logged) when it cannot.
    static GlDevice* Create();

    /// The back buffer's pixels as A8R8G8B8 values, top row first (for tests and demo programs).
    bool ReadBackBuffer(std::vector<D3DCOLOR>& pixels);

    /// What the device has handed GL since the counts were last reset: where a frame's time goes on a software
    /// rasterizer, whose own code shows in a profiler only as anonymous generated frames.
    struct Counts {
        uint64_t draws = 0;           ///< draw calls
        uint64_t copies = 0;          ///< StretchRect blits
        uint64_t targetSwitches = 0;  ///< framebuffer attachments changed for drawing
        uint64_t textureUploads = 0;  ///< texture levels sent from memory
        uint64_t bufferUploads = 0;   ///< vertex and index data sent from memory
        uint64_t readBacks = 0;       ///< back-buffer read-backs
        uint64_t stateUploads = 0;    ///< render-state blocks sent
        uint64_t uniformUploads = 0;  ///< effect constants and blocks of device-state uniforms sent
        uint64_t programSwitches = 0; ///< programs made current
        uint64_t presents = 0;
    };
    const Counts& GetCounts() const { return m_counts; }
    void ResetCounts() { m_counts = Counts(); }
    /// Waits until GL has carried out everything asked of it so far, so that a benchmark times whole frames.
    void Finish();

    /// Present waits for the display's refresh; where the driver gives no vertical sync (SDL's offscreen driver,
    /// a virtual X server) the device itself keeps presents at most one per refresh (60 a second when the display
    /// does not say), so a run does not spin. Benchmarks and tests that present as fast as they can switch it off
    /// here, or for a whole process with the environment variable VX_FRAME_PACING=0. Applies to devices opened
    /// afterwards.
    static void SetFramePacing(bool on);
    /// Paces as a present does where frame pacing is on; false where it is off.
    bool WaitForRefresh() override;
    bool CanWaitForRefresh() const override;

    struct Impl;

protected:
    GlDevice();
    ~GlDevice() override;

    Capabilities QueryCapabilities() override;
    HRESULT OpenBackend(const D3DPRESENT_PARAMETERS& params, void* window) override;
    HRESULT ResetBackend(const D3DPRESENT_PARAMETERS& params) override;
    void CloseBackend() override;
    HRESULT CreateNative(GfxResource& resource) override;
    void UpdateNative(GfxResource& resource, int face, UINT level) override;
    void FreeNative(GfxResource& resource) override;
    HRESULT BuildProgram(GfxProgram& program, std::string* infoLog) override;
    void ClearBackend(DWORD flags, D3DCOLOR color, float z) override;
    HRESULT DrawBackend(const DrawCall& draw) override;
    HRESULT PresentBackend() override;
    HRESULT StretchBackend(GfxSurface& source, const RECT& sourceRect, GfxSurface& dest, const RECT& destRect,
                           D3DTEXTUREFILTERTYPE filter) override;
    void ProgramConstantChanged(UINT index, const void* values) override;

private:
    bool BindTarget();
    void ApplyRenderState();
    void ApplyTextures(bool fixedProgram);
    void UploadDeviceUniforms(const struct GlProgramInfo& info, bool pretransformed);
    const GlProgramInfo* FixedProgram(bool pretransformed);
    const GlProgramInfo* EffectProgram(struct GlProgramInfo& base);
    void SetWindowMode(const D3DPRESENT_PARAMETERS& params);
    unsigned ResolvedBackBuffer();
    void PaceFrame();

    std::unique_ptr<Impl> m_gl;
    Counts m_counts;
};

/// GlDevice::Create in the shape of a device factory, the one the game's renderer is given.
GfxDevice* CreateGlDevice();
