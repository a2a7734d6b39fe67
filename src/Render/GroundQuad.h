#pragma once
// The ground decal under a car (its shadow): the terrain triangles near the car, lifted a little above the ground,
// with texture coordinates from the car's footprint, so the shadow texture lies on the terrain's own slopes.

#include "Core/Math.h"
#include "Render/MeshVertex.h"
#include "Render/RenderHooks.h"

#include <cstdint>
#include <span>
#include <vector>

/// At most this many candidate triangles are read, as many as a physics body stores.
constexpr size_t kMaxGroundCandidates = 1000;

/// Builds the decal from the candidate triangles of `terrain`: the footprint is the bottom face of the box of
/// `halfExtents` widened by 0.1, placed by `matrix` and seen from above. False, and the arrays untouched, when the
/// footprint has no area from above (a car on its side). Candidates that name no triangle, triangles whose indices
/// name no vertex, and repeats of a triangle already taken are skipped. The arrays are refilled in place: arrays kept
/// from frame to frame stop allocating once they have grown to a decal's size.
bool BuildGroundQuad(Vector3 halfExtents, const Matrix& matrix, std::span<const int32_t> candidates,
                     const TerrainView& terrain, std::vector<MeshVertex>& vertices, std::vector<uint16_t>& indices);
