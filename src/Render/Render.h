#pragma once
// The renderer: the task that runs last in every pass of the main loop (priority 10000 set by the application) and
// the singleton the rest of the engine reaches through GetRender(). This part creates the device from the settings,
// sets the default device state, recovers a lost device and shuts down; the frame itself is drawn by Update.

#include "Base/ScopedRegistration.h"
#include "Core/Math.h"
#include "Core/Object.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Render/FrameLights.h"
#include "Render/LoadingScreen.h"
#include "Render/MeshBuffers.h"
#include "Render/RenderDevice.h"
#include "Render/RenderLayer.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CPBaseCamera;
class CPGameObject;
class CPMaterial;
class CPPhysicData;
class CPRenderBlock;
class PostEffects;
class RenderSky;
class VideoPlayers;

/// One vertex of the screen blur grid: a pre-transformed position, a colour and texture coordinates (28 bytes).
struct BlurVertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    D3DCOLOR color = 0;
    float u = 0, v = 0;
};

class CPRender : public IPRunnable {
public:
    /// Stores itself in the singleton global. The device comes from `factory`, which the application chooses; a
    /// renderer made without one can be set up but not started.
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

    // The frame and its layers.
    /// The block every frame's objects are handed to; empty before Start.
    CountedPtr<CPRenderBlock> GetRenderBlock() const;
    /// Attaches a camera to a layer, made when missing; every call is one more use of the layer.
    void SetLayerCamera(int32_t layer, const CountedPtr<CPBaseCamera>& camera);
    /// The world matrix a layer draws with, made when missing; every call is one more use of the layer.
    void SetLayerWorldMatrix(const Matrix& matrix, int32_t layer);
    /// Enters a material under its layer, effect and texture block (its first batch while unregistered does).
    void RegisterMaterial(CPMaterial& material);
    RenderLayerMap& Layers() { return m_layers; }
    /// The 2D camera of layer 195 (pixels from the top left) made by the latest InitDeviceState; null before.
    CPBaseCamera* GetScreenCamera() const { return m_screenCamera.get(); }
    /// The post passes the frame runs at the layer boundaries (tests put recording ones in).
    void SetPostEffects(std::unique_ptr<PostEffects> effects);

    // Between frames: loading screen, fade, lights, sky, debug lines, static mesh buffers, ground decals.
    /// Draws and presents one loading-screen frame at `percent`.
    void DrawLoadingScreen(int32_t percent);
    /// The fade from black: 0 black, 1 none; clamped, NaN ignored.
    void SetFade(float v);
    float Fade() const { return m_fade; }
    /// Queues a light for this frame; past 30 lights it is dropped.
    void QueueLight(const D3DLIGHT9& light);
    /// Sends the queued lights to the device and empties the queue (the sky calls it while it draws).
    void ApplyLights();
    /// The ambient light as a colour and as floats; sent to the device at once.
    void SetAmbient(D3DCOLOR colour, float r, float g, float b);
    /// The next frame is drawn even if it holds what the last one did: something outside the frames changed the
    /// picture or the device's state.
    void ForceRedraw() { m_redraw = true; }
    /// Frames drawn, and frames left undrawn because they held what the last drawn one did (statistics).
    uint64_t FramesDrawn() const { return m_framesDrawn; }
    uint64_t FramesUnchanged() const { return m_framesUnchanged; }
    /// Replaces the sky with a new one that loads "skyscape<n>.txt".
    void SetSky(int32_t sky);
    RenderSky* GetSky() const { return m_sky.get(); }
    /// Screen pixels of a direction seen through the current camera's rotation and a 60-degree lens (the lens
    /// flare's sun); a point with no screen position lands far off the screen.
    void WorldToScreen(Vector3& out, const Vector3& point) const;
    /// Queues a line for the debug pass; at most 65,536 vertices are kept.
    void AddDebugLine(D3DCOLOR colour, const Vector3& p1, const Vector3& p2);
    /// The cached static buffers of that name (any letter case), made from the arrays on first request; null for
    /// no geometry or a failed creation.
    std::shared_ptr<MeshBuffers> GetMeshBuffers(const std::string& name, const MeshVertex* vertices,
                                                const uint16_t* indices, int32_t vertexCount, int32_t indexCount);
    /// Drops the cache; objects keep the buffers they hold.
    void ReleaseMeshBuffers();
    size_t MeshBufferCount() const { return m_meshBuffers.Size(); }
    /// Rebuilds the object's render geometry as the decal of the terrain under it, from the physics data's
    /// candidate triangles; the old decal stays when the footprint has no area from above.
    void DrawGroundQuad(CPGameObject* object, const Matrix& matrix, CPPhysicData* physics);

    std::vector<CPRenderBlock*> m_flushedBlocks; ///< flushed this frame, built by the frame
    int32_t m_objectsConsidered = 0; ///< objects the level's tree looked at for this frame (statistics only)
    FrameLights m_lights;
    Vector4 m_ambient{0, 0, 0, 1};  ///< the ambient colour as floats, for the shared effects
    float m_lightCoefficient = 2.0f; ///< written by SetLightCoeff
    int32_t m_fadeMax = 256;
    Matrix m_worldToScreen = MatrixIdentity();
    std::vector<MeshVertex> m_debugLines;
    bool m_debugPending = false;

private:
    void BuildBlurGrid();
    /// A new screen camera on layer 195, replacing (and deleting) the previous one.
    void AttachScreenCamera();
    void DrawLayers(const Matrix& view, const Matrix& projection);
    void DrawEffectEntry(RenderLayer& layer, EffectEntry& entry, const Matrix& view, const Matrix& projection);
    void RunPostPass(void (PostEffects::*pass)());
    void BindBuffers(GfxVertexBuffer* vertices, GfxIndexBuffer* indices);
    void EndFrameBatches();
    /// Whether the frame just built holds what the last drawn one did (RenderUnchanged.cpp).
    bool FrameUnchanged();
    uint64_t FrameFingerprint() const;
    /// Lets go of what the frame keeps on the device: the ring's buffers, the loading screen, the mesh cache.
    void ReleaseFrameResources();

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

    std::unique_ptr<CPRenderBlock> m_renderBlock;
    std::unique_ptr<CPBaseCamera> m_screenCamera; ///< declared before the layers: they release it first
    RenderLayerMap m_layers;
    std::unique_ptr<PostEffects> m_postEffects;
    std::unique_ptr<RenderSky> m_sky;
    std::unique_ptr<VideoPlayers> m_videoPlayers; ///< made by the start, deleted by the stop
    LoadingScreen m_loadingScreen;
    MeshBufferCache m_meshBuffers;
    // The ground decal under construction, kept so that every car's decal in every frame reuses their storage.
    std::vector<MeshVertex> m_groundVertices;
    std::vector<uint16_t> m_groundIndices;
    float m_fade = 256;
    // The buffers last bound in this frame, so each draw rebinds only on a change.
    GfxVertexBuffer* m_boundVertices = nullptr;
    GfxIndexBuffer* m_boundIndices = nullptr;
    // Per layer loop: the next batched draw must set the layer's world matrix again after per-object draws.
    bool m_perObjectWorld = false;
    // Leaving unchanged frames undrawn.
    bool m_redraw = true;
    uint64_t m_lastFingerprint = 0;
    uint64_t m_exposures = 0;
    int32_t m_unchangedRun = 0;
    uint64_t m_framesDrawn = 0;
    uint64_t m_framesUnchanged = 0;
    ScopedRegistration<CPRender> m_registration; ///< last: set after the other members, cleared before
};

/// The renderer, or null when none exists.
CPRender* GetRender();
