#pragma once
// Mesh files as read, before any game object exists: a tree of object records in the .p3d form (with pose and
// physics shapes) or the older form (with boxes), and the optional table of named transforms after them. The
// whole file is checked first, so a damaged file yields no objects at all rather than half a tree.

#include "Core/Math.h"
#include "Render/MeshVertex.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class MeshForm { P3d, Old };

/// The 52-byte shape record; the physics block of a .p3d object has the same layout.
struct MeshShapeRecord {
    int32_t type = 0;          ///< 0 box, 1 cylinder, others ignored
    float size1 = 0;           ///< extent along x
    float size2 = 0;           ///< extent along z (the height)
    float size3 = 0;           ///< extent along y
    Vector3 position;          ///< base of the shape in object space
    Quaternion rotation;       ///< as stored
    float diameter = 0;
    float mass = 0;
};

/// The inverse rotation of a unit quaternion: a shape's stored rotation is applied through it.
inline Quaternion QuaternionConjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

/// A box of the older form.
struct MeshBoxRecord {
    Vector3 centre;
    Vector3 halfExtents;
};

struct MeshObjectRecord {
    std::string name;          ///< lower-cased
    int32_t preorderIndex = 0; ///< place of the record in the file, counting every object before it in pre-order
    Vector3 position;          ///< .p3d only
    Quaternion rotation;       ///< .p3d only, as stored (the object takes its conjugate)
    MeshShapeRecord physics;   ///< .p3d only
    std::vector<MeshVertex> vertices; ///< diffuse colours already replaced
    std::vector<uint16_t> indices;    ///< whole triangles whose indices lie below the vertex count
    Vector3 boxMinimum;        ///< grown over the vertices from the format's start values; zero without vertices
    Vector3 boxMaximum;
    std::vector<MeshShapeRecord> shapes; ///< .p3d only
    std::vector<MeshBoxRecord> boxes;    ///< older form only
    std::vector<MeshObjectRecord> children;
};

struct MeshFileContents {
    int32_t declaredCount = 0;               ///< the file's object count (1 makes the object itself the root)
    std::vector<MeshObjectRecord> objects;   ///< empty for a count of 0 or less
    bool hasTail = false;                    ///< bytes followed the objects
    std::map<std::string, Matrix> transforms; ///< the named transforms; a later name replaces an earlier one
};

/// Records nested deeper than this make a file malformed (each level is a recursive call).
constexpr int32_t kMaxMeshNesting = 64;
/// Objects with this many vertices or more cannot be drawn as one dynamic batch.
constexpr size_t kMaxBatchVertices = 65536;

/// Reads a whole mesh file. False, with a log line naming the file, when it is malformed (short, a count that is
/// negative or whose records cannot fit in the bytes left, nesting past kMaxMeshNesting); `out` is then empty. A
/// damaged named-transform table only logs. Bad triangles are dropped and logged once per file.
bool ReadMeshFile(const uint8_t* data, size_t size, MeshForm form, uint32_t vertexColour,
                  const std::string& fileName, MeshFileContents& out);
