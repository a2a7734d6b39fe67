#pragma once
// The one vertex of the program: mesh files, morph frames, the batch ring, the mesh-buffer cache, particles,
// sprites and interface quads all store these 48 bytes in this order, so vertices are copied as whole records.

#include "Core/Math.h"
#include "Platform/Gfx/GfxTypes.h"

#include <cstddef>
#include <cstdint>

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    uint32_t diffuse = 0;  ///< alpha in the top byte, then red, green, blue
    uint32_t specular = 0; ///< same form as diffuse
    Vector2 uv0;           ///< first texture coordinates
    Vector2 uv1;           ///< second texture coordinates (environment and detail maps)
};

/// The device's vertex-format code for this record: position, normal, two colours, two coordinate pairs.
constexpr uint32_t kMeshVertexFVF = FVF_MESHVERTEX;
static_assert(kMeshVertexFVF == 0x2D2);

// Mesh files are read straight into these records, and the device reads that format by exactly these offsets
// (position, normal, diffuse, specular, first and second coordinates, packed).
static_assert(sizeof(MeshVertex) == 48);
static_assert(offsetof(MeshVertex, position) == 0);
static_assert(offsetof(MeshVertex, normal) == 12);
static_assert(offsetof(MeshVertex, diffuse) == 24);
static_assert(offsetof(MeshVertex, specular) == 28);
static_assert(offsetof(MeshVertex, uv0) == 32);
static_assert(offsetof(MeshVertex, uv1) == 40);
