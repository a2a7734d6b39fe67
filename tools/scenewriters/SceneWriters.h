#pragma once
// Writers of the scene's data files: mesh files in the .p3d and the older form, and .rdf descriptions. The scene
// tests build their fixtures with them and the sample-data builder writes the sample meshes through them, so the
// repository holds no binary meshes. Functions that damage a file on purpose sit at the end.

#include "Core/Math.h"
#include "Render/MeshVertex.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scenewriters {

using Bytes = std::vector<uint8_t>;

/// Builds one vertex field by field; the defaults are an upward normal, a mid-grey diffuse colour and no specular.
class VertexBuilder {
public:
    VertexBuilder();
    VertexBuilder& Position(float x, float y, float z);
    VertexBuilder& Normal(float x, float y, float z);
    VertexBuilder& Diffuse(uint32_t colour);
    VertexBuilder& Specular(uint32_t colour);
    VertexBuilder& Uv(float u, float v);
    VertexBuilder& Uv1(float u, float v);
    MeshVertex Build() const { return m_vertex; }
    operator MeshVertex() const { return m_vertex; }

private:
    MeshVertex m_vertex;
};

/// Vertices and a triangle list of one object.
struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

/// A box of 24 vertices (four per face, normals outward, uv 0..1 on each face) and 36 indices.
Mesh CannedBox(Vector3 centre, Vector3 halfExtents);
/// A square of side 2 * halfSize in the z = 0 plane facing +z: 4 vertices, 6 indices.
Mesh CannedQuad(float halfSize);

/// The 52-byte shape record; the physics block of a .p3d object has the same layout.
struct ShapeRecord {
    int32_t type = 0;          ///< 0 box, 1 cylinder, anything else ignored by the reader
    float size1 = 0;           ///< extent along x
    float size2 = 0;           ///< extent along z (height)
    float size3 = 0;           ///< extent along y
    Vector3 position;          ///< base of the shape in object space
    Quaternion rotation;       ///< x, y, z, w as stored
    float diameter = 0;
    float mass = 0;
};
constexpr int32_t kShapeRecordSize = 52;
constexpr int32_t kVertexRecordSize = 48;
constexpr int32_t kNameFieldSize = 260;
constexpr int32_t kOldBoxRecordSize = 96;

struct P3dObject {
    std::string name;          ///< longer than 260 bytes: the first 260 are written without a terminating zero
    int32_t leading = 0;       ///< the unread leading integer
    Vector3 position;
    Quaternion rotation;       ///< as stored (the reader conjugates it)
    ShapeRecord physics;       ///< sizes and mass are what the reader uses
    Mesh mesh;
    std::vector<ShapeRecord> shapes;
    std::vector<P3dObject> children;
};

/// One entry of the optional table after the objects: the first three columns of a 4x4 matrix, column by column.
struct NamedTransform {
    std::string name;
    float columns[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct P3dFile {
    int32_t header = 0;
    std::vector<P3dObject> objects;
    std::optional<std::vector<NamedTransform>> transforms; ///< the tail is written only when set
};

/// A box record of the older form: centre and half extents, the rest of its 96 bytes unread filler.
struct OldBox {
    Vector3 centre;
    Vector3 halfExtents;
};

struct OldObject {
    std::string name;
    int32_t leading = 0;
    Mesh mesh;
    std::vector<OldBox> boxes;
    std::vector<OldObject> children;
};

struct OldMeshFile {
    int32_t header = 0;
    std::vector<OldObject> objects;
};

/// Where a count sits in a written file, so that tests can damage exactly that field.
struct CountField {
    enum class Kind { Objects, Vertices, Indices, Shapes, Boxes, Children, Transforms };
    Kind kind;
    size_t offset;             ///< byte offset of the int32
    int32_t recordSize;        ///< bytes per record; 0 when records vary in size (objects, children, transforms)
};

struct WrittenFile {
    Bytes bytes;
    std::vector<CountField> counts; ///< in file order
};

WrittenFile WriteP3d(const P3dFile& file);
WrittenFile WriteOldMesh(const OldMeshFile& file);

/// A .p3d file of one object named "n0" holding a chain of `depth` nested children (n1, n2, ...), each without
/// geometry; written without recursion, so any depth can be made.
Bytes WriteNestedP3d(int32_t depth);
/// The same chain in the older form.
Bytes WriteNestedOldMesh(int32_t depth);

/// An .rdf description built line by line: the first line, keys outside any section, then sections in order.
class RdfWriter {
public:
    /// The first line, written as "mesh = <value>" (its key is never read).
    explicit RdfWriter(std::string_view firstValue);
    /// "key = value" at the current place (before any Section call: outside every section).
    RdfWriter& Key(std::string_view key, std::string_view value);
    /// "[name]", after which keys belong to that section.
    RdfWriter& Section(std::string_view name);
    /// Any line as it stands (comments, malformed lines).
    RdfWriter& Line(std::string_view line);
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Damaging a file on purpose.
/// The first n bytes (all of them when n is larger).
Bytes Truncate(const Bytes& bytes, size_t n);
/// A copy with the little-endian int32 at `offset` replaced; unchanged when the field does not fit.
Bytes PatchInt32(const Bytes& bytes, size_t offset, int32_t value);
/// A name that fills the whole 260-byte field, so that the written field holds no zero byte.
std::string NameWithoutNul(char fill = 'x');

/// Writes bytes to a file, creating its folders; false when it cannot be written.
bool SaveFile(const std::filesystem::path& path, std::string_view bytes);
bool SaveFile(const std::filesystem::path& path, const Bytes& bytes);

/// Writes the sample game folder's meshes into <gameFolder>/Data/Meshes (only files whose bytes changed, so a
/// rebuild keeps their times). False, with `error` naming the file, when one cannot be written.
bool WriteSampleMeshes(const std::filesystem::path& gameFolder, std::string& error);
/// The sample level's meshes by file name (WriteSampleMeshes writes them too).
std::vector<std::pair<std::string, P3dFile>> SampleLevelMeshes();
/// The pickups that the sample level places on its road, by file name (WriteSampleMeshes writes them too).
std::vector<std::pair<std::string, P3dFile>> SamplePickupMeshes();

} // namespace scenewriters
