#pragma once
// The renderer: the task that runs last in every pass of the main loop (priority 10000 set by the application) and
// the singleton the rest of the engine reaches through GetRender(). This part creates the device from the settings,
// sets the default device state, recovers a lost device and shuts down; the frame itself is drawn by Update.

#include "Core/Math.h"
#include "Core/Object.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Render/RenderDevice.h"

#include <array>
#include <string>
#include <vector>

class CPMaterial;

/// One vertex of the screen blur grid: a pre-transformed position, a colour and texture coordinates (28 bytes).
struct BlurVertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    D3DCOLOR color = 0;
    float u = 0, v = 0;
};

class CPRender : public IPRunnable {
public:
    /// Stores itself in the singleton global. The device comes from `factory` (the OpenGL device when none).
    explicit CPRender(GfxDeviceFactory factory = nullptr);
    ~CPRender() override;
    CPRender(const CPRender&) = delete;
    CPRender& operator=(const CPRender&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPRender); }
    std::string TypeName() const override { return "CPRender"; }
    int32_t TaskKind() const override { return 3; }

    /// Creates the device and prepares everything else; false when no device can be had.
    bool Start() override;
    /// Draws one frame.
    void Update() override;
    /// Releases the device, the shadow material and the post-effect resources.
    void Stop() override;

    /// Fills the presentation parameters from the settings and creates the device.
    HRESULT CreateDevice();
    /// Rebuilds the list of full-screen modes offered (640x480 ... 1280x1024) and logs it.
    void ListDisplayModes();
    /// The default device state; called by Start, after every successful reset and after a level load.
    void InitDeviceState();
    /// Sampler filtering from the "aniso" setting.
    void ApplyTextureFiltering();
    /// Recovers a lost device: listeners told, device reset, state set again. A failure is logged and not retried.
    void ResetDevice();
    /// The material of "shad2.fx" on layer 16.
    CountedPtr<CPMaterial> GetShadowMaterial() const;

    GfxDevice* GetDevice() const { return m_device; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return m_params; }
    bool IsMultisampling() const { return m_multisampling; }
    DWORD MultisampleQualityLevels() const { return m_qualityLevels; }
    int32_t MaxAnisotropy() const { return m_maxAnisotropy; }
    D3DFORMAT Format16() const { return m_format16; }

    struct DisplayMode {
        int32_t width, height;
        D3DFORMAT format;
        bool operator==(const DisplayMode&) const = default;
    };
    const std::vector<DisplayMode>& DisplayModes() const { return m_modes; }

    /// The speed-blur grid: 4 x 4 cells of 25 vertices and 96 indices, with a unit direction per vertex.
    static constexpr int kBlurCells = 4, kBlurVertices = 25, kBlurIndices = 96;
    std::array<BlurVertex, kBlurVertices> m_blurVertices{};
    std::array<uint16_t, kBlurIndices> m_blurIndices{};
    std::array<Vector2, kBlurVertices> m_blurDirections{};
    /// Points each grid vertex's blur direction away from (screen middle, (v + 1) x half the screen height): the
    /// camera switches move the blur's centre up or down. Nothing with the blur setting off or a v that is NaN.
    void SetBlurCenter(float v);
    float m_radialBlur = 0;       ///< written by SetRadialBlur
    int32_t m_tuningIndex = 0;    ///< stepped 0..18 by the tuning script functions; read by nothing
    bool m_motionBlur = false;    ///< written by SetMotionBlur
    float m_motionBlurAmount = 0;

    D3DCOLOR m_ambientColor = 0;  ///< the AMBIENT render state InitDeviceState sends
    D3DCOLOR m_fogColor = 0;      ///< black until the sky sets it

private:
    void BuildBlurGrid();

    GfxDeviceFactory m_factory;
    GfxDevice* m_d3d = nullptr;    ///< the adapter side of the device object (counted)
    GfxDevice* m_device = nullptr; ///< the opened device (counted)
    D3DPRESENT_PARAMETERS m_params;
    D3DFORMAT m_format16 = D3DFMT_UNKNOWN;
    D3DFORMAT m_format32 = D3DFMT_A8R8G8B8;
    DWORD m_behaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    bool m_multisampling = false;
    DWORD m_qualityLevels = 0;
    int32_t m_maxAnisotropy = 1;
    std::vector<DisplayMode> m_modes;
    CountedPtr<CPMaterial> m_shadowMaterial;
};

/// The renderer, or null when none exists.
CPRender* GetRender();
