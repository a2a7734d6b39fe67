/*
 * Gives the renderer a terrain hook. The hook exposes the physics level mesh as raw vertex and
 * triangle bytes with their counts, or an empty view while there is no physics or the mesh is
 * empty.
 */
#include "Vehicles/VehiclesInstall.h"

#include "Render/RenderHooks.h"
#include "Vehicles/Physics.h"

void InstallVehicles()
{
    // The lambda looks physics up on each call, so it reflects whatever physics exists when the
    // hook runs.
    GetRenderHooks().terrain = []() -> TerrainView {
        const CPPhysics* physics = GetPhysics();
        if (!physics || physics->GetLevelMesh().Empty())
            return {};
        const LevelCollisionMesh& level = physics->GetLevelMesh();
        TerrainView view;
        view.vertices = reinterpret_cast<const uint8_t*>(level.Vertices().data());
        view.vertexCount = static_cast<int32_t>(level.Vertices().size());
        view.triangles = reinterpret_cast<const uint8_t*>(level.Triangles().data());
        view.triangleCount = static_cast<int32_t>(level.Triangles().size());
        return view;
    };
}
