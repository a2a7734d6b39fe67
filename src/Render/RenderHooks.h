#pragma once
// What the renderer needs of the subsystems built on top of it (scene objects, physics, the sky), reached through
// hooks those subsystems fill when they exist, so that the renderer never links them. Tests fill them with fakes.
// While an entry is empty the renderer goes on without it: no sky, no lights from light objects, no decal.
//
// Who fills what (each in its one installer, called once from the application's service table):
//   lightData, terrainCandidates, setGeometry   InstallSceneServices (Scene/SceneServices.h)
//   createSky                                   InstallDynamicSky (DynamicSky/SkyScape.h)
//   terrain                                     InstallVehicles (Vehicles/VehiclesInstall.h)

#include "Platform/Gfx/GfxTypes.h"
#include "Render/MeshVertex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class IPObject;
class CPPhysicData;

/// The level's sky as the frame drives it.
class RenderSky {
public:
    virtual ~RenderSky() = default;
    /// Reads the sky description of that file name from the Clouds folder of Data.
    virtual void Load(const std::string& file) = 0;
    /// Draws the sky before any layer, once per frame while a level exists, with the frame time in seconds. The
    /// world, view (rotation only) and projection transforms are set; it may set the ambient light and apply the
    /// frame's lights, and it clears the depth buffer when done.
    virtual void Render(float frameTime) = 0;
};

/// A read view of the physics world's terrain mesh.
struct TerrainView {
    static constexpr size_t kVertexStride = 16;   ///< x, y, z as floats, then 4 bytes the decal ignores
    static constexpr size_t kTriangleStride = 24; ///< three 32-bit vertex indices, then 12 bytes it ignores
    const uint8_t* vertices = nullptr;
    int32_t vertexCount = 0;
    const uint8_t* triangles = nullptr;
    int32_t triangleCount = 0;
};

struct RenderHooks {
    /// A new, empty sky.
    std::function<std::unique_ptr<RenderSky>()> createSky;
    /// The light record of a light object's part, its owner's position copied in; null when the part is none.
    std::function<const D3DLIGHT9*(IPObject& lightPart)> lightData;
    /// The terrain triangles listed near a body by the last terrain query, as stored in its physics data.
    std::function<std::span<const int32_t>(CPPhysicData& physics)> terrainCandidates;
    /// The terrain mesh of the current physics world (empty without one).
    std::function<TerrainView()> terrain;
    /// Replaces the geometry of a mesh render part with copies of these: its vertex list, its world copy and its
    /// index list (the part's arrays keep their storage).
    std::function<void(IPObject& renderPart, std::span<const MeshVertex> vertices, std::span<const uint16_t> indices)>
        setGeometry;
};

/// The process's hook table.
RenderHooks& GetRenderHooks();
