/*
 * Turns scene descriptions into the byte layouts of the mesh files, in the little-endian fields of
 * FieldWriter. It also notes the offset and record size of every count it writes, so that a caller
 * can find or patch each one. WriteP3d and WriteOldMesh walk objects depth-first through one
 * ByteWriter, then move its bytes out, which leaves that writer spent. The rest builds canned
 * boxes and quads through VertexBuilder, hand-built chains of nested objects, .rdf text, and
 * helpers that cut, patch or save byte arrays.
 */
#include "scenewriters/SceneWriters.h"

#include "scenewriters/FieldWriter.h"

#include "Platform/FileSystem/AtomicWrite.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

namespace scenewriters {

namespace {

// Holds the bytes before the field writer that appends to them is built.
struct OwnedBytes {
    Bytes m_storage;
};

// Base classes are built in the order they are listed, so OwnedBytes's vector exists before
// FieldWriter binds its reference to it.
class ByteWriter : private OwnedBytes, public FieldWriter {
public:
    ByteWriter() : FieldWriter(m_storage) {}

    /// Writes a count and notes where it is.
    void Count(int32_t value, CountField::Kind kind, int32_t recordSize, std::vector<CountField>& counts)
    {
        // The offset is taken before Int appends, so it is the count's own first byte; after a
        // four-byte header the objects count lands at offset 4.
        counts.push_back({kind, m_bytes.size(), recordSize});
        Int(value);
    }
    void Mesh(const scenewriters::Mesh& mesh, std::vector<CountField>& counts)
    {
        // The record size lets a caller work out how far the fixed-size records after a count
        // reach; objects and children pass 0 because their records vary in size.
        Count(static_cast<int32_t>(mesh.vertices.size()), CountField::Kind::Vertices, kVertexRecordSize, counts);
        for (const MeshVertex& v : mesh.vertices)
            Vertex(v);
        Count(static_cast<int32_t>(mesh.indices.size()), CountField::Kind::Indices, 2, counts);
        for (uint16_t index : mesh.indices)
            U16(index);
    }

    Bytes& Data() { return m_storage; }
};

// The fields, mesh and shapes come first, then the child count, then each child in full, so the
// entries in `counts` follow the order of the bytes.
void WriteP3dObject(ByteWriter& out, const P3dObject& object, std::vector<CountField>& counts)
{
    out.Int(object.leading);
    out.Name(object.name);
    out.Vec3(object.position);
    out.Quat(object.rotation);
    out.Shape(object.physics);
    out.Mesh(object.mesh, counts);
    out.Count(static_cast<int32_t>(object.shapes.size()), CountField::Kind::Shapes, kShapeRecordSize, counts);
    for (const ShapeRecord& shape : object.shapes)
        out.Shape(shape);
    out.Count(static_cast<int32_t>(object.children.size()), CountField::Kind::Children, 0, counts);
    for (const P3dObject& child : object.children)
        WriteP3dObject(out, child, counts);
}

void WriteOldObject(ByteWriter& out, const OldObject& object, std::vector<CountField>& counts)
{
    out.Int(object.leading);
    out.Name(object.name);
    out.Mesh(object.mesh, counts);
    out.Count(static_cast<int32_t>(object.boxes.size()), CountField::Kind::Boxes, kOldBoxRecordSize, counts);
    for (const OldBox& box : object.boxes) {
        out.Vec3(box.centre);
        // The centre's 12 bytes, these 4 zeros and the half extents' 12 bytes make 28; zeros pad
        // the rest of the record out to kOldBoxRecordSize.
        out.Zeros(4);
        out.Vec3(box.halfExtents);
        out.Zeros(kOldBoxRecordSize - 28);
    }
    out.Count(static_cast<int32_t>(object.children.size()), CountField::Kind::Children, 0, counts);
    for (const OldObject& child : object.children)
        WriteOldObject(out, child, counts);
}

void AddFace(Mesh& mesh, Vector3 centre, Vector3 normal, Vector3 u, Vector3 v)
{
    const auto base = static_cast<uint16_t>(mesh.vertices.size());
    // The corners go round the face as centre±u±v, and u×v equals the normal on every face
    // CannedBox builds. For CannedQuad(1) they are (-1,-1), (-1,1), (1,1), (1,-1).
    const Vector3 corners[4] = {centre - u - v, centre - u + v, centre + u + v, centre + u - v};
    const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        mesh.vertices.push_back(VertexBuilder()
                                    .Position(corners[i].x, corners[i].y, corners[i].z)
                                    .Normal(normal.x, normal.y, normal.z)
                                    .Uv(uvs[i][0], uvs[i][1]));
    }
    // Each index is offset by `base`, so every face points at its own four vertices; CannedBox's
    // second face uses 4 to 7.
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        mesh.indices.push_back(static_cast<uint16_t>(base + i));
}

std::string NestedName(int32_t level)
{
    std::string name = "n";
    name += std::to_string(level);
    return name;
}

} // namespace

VertexBuilder::VertexBuilder()
{
    // A new vertex faces +Z and is mid-grey until a setter replaces these values.
    m_vertex.normal = {0, 0, 1};
    m_vertex.diffuse = 0xFF808080;
}

VertexBuilder& VertexBuilder::Position(float x, float y, float z)
{
    m_vertex.position = {x, y, z};
    return *this;
}

VertexBuilder& VertexBuilder::Normal(float x, float y, float z)
{
    m_vertex.normal = {x, y, z};
    return *this;
}

VertexBuilder& VertexBuilder::Diffuse(uint32_t colour)
{
    m_vertex.diffuse = colour;
    return *this;
}

VertexBuilder& VertexBuilder::Specular(uint32_t colour)
{
    m_vertex.specular = colour;
    return *this;
}

VertexBuilder& VertexBuilder::Uv(float u, float v)
{
    m_vertex.uv0 = {u, v};
    return *this;
}

VertexBuilder& VertexBuilder::Uv1(float u, float v)
{
    m_vertex.uv1 = {u, v};
    return *this;
}

// Six faces of four vertices each give 24 vertices and 36 indices. `h` holds half sizes, so the
// box spans centre±h on each axis.
Mesh CannedBox(Vector3 centre, Vector3 h)
{
    Mesh mesh;
    AddFace(mesh, centre + Vector3{0, 0, h.z}, {0, 0, 1}, {h.x, 0, 0}, {0, h.y, 0});
    AddFace(mesh, centre - Vector3{0, 0, h.z}, {0, 0, -1}, {0, h.y, 0}, {h.x, 0, 0});
    AddFace(mesh, centre + Vector3{h.x, 0, 0}, {1, 0, 0}, {0, h.y, 0}, {0, 0, h.z});
    AddFace(mesh, centre - Vector3{h.x, 0, 0}, {-1, 0, 0}, {0, 0, h.z}, {0, h.y, 0});
    AddFace(mesh, centre + Vector3{0, h.y, 0}, {0, 1, 0}, {0, 0, h.z}, {h.x, 0, 0});
    AddFace(mesh, centre - Vector3{0, h.y, 0}, {0, -1, 0}, {h.x, 0, 0}, {0, 0, h.z});
    return mesh;
}

Mesh CannedQuad(float halfSize)
{
    Mesh mesh;
    AddFace(mesh, {0, 0, 0}, {0, 0, 1}, {halfSize, 0, 0}, {0, halfSize, 0});
    return mesh;
}

WrittenFile WriteP3d(const P3dFile& file)
{
    ByteWriter out;
    WrittenFile written;
    out.Int(file.header);
    out.Count(static_cast<int32_t>(file.objects.size()), CountField::Kind::Objects, 0, written.counts);
    for (const P3dObject& object : file.objects)
        WriteP3dObject(out, object, written.counts);
    // A present but empty list still writes a zero count, while an absent one writes nothing.
    if (file.transforms) {
        out.Count(static_cast<int32_t>(file.transforms->size()), CountField::Kind::Transforms, 0, written.counts);
        for (const NamedTransform& entry : *file.transforms) {
            out.String(entry.name);
            for (float value : entry.columns)
                out.Float(value);
        }
    }
    written.bytes = std::move(out.Data());
    return written;
}

WrittenFile WriteOldMesh(const OldMeshFile& file)
{
    ByteWriter out;
    WrittenFile written;
    out.Int(file.header);
    out.Count(static_cast<int32_t>(file.objects.size()), CountField::Kind::Objects, 0, written.counts);
    for (const OldObject& object : file.objects)
        WriteOldObject(out, object, written.counts);
    written.bytes = std::move(out.Data());
    return written;
}

// Builds a chain of depth+1 objects, n0 to n<depth>, each the only child of the one before. The
// fields follow WriteP3dObject's with empty mesh and shapes, but no count offsets are recorded;
// depth 0 gives the single object n0.
Bytes WriteNestedP3d(int32_t depth)
{
    ByteWriter out;
    out.Int(0);
    out.Int(1);
    for (int32_t level = 0; level <= depth; ++level) {
        out.Int(0);
        out.Name(NestedName(level));
        out.Vec3({});
        out.Quat({});
        out.Shape({});
        out.Int(0); // vertices
        out.Int(0); // indices
        out.Int(0); // shapes
        // Only the last level has no child, which ends the chain.
        out.Int(level < depth ? 1 : 0);
    }
    return std::move(out.Data());
}

Bytes WriteNestedOldMesh(int32_t depth)
{
    ByteWriter out;
    out.Int(0);
    out.Int(1);
    for (int32_t level = 0; level <= depth; ++level) {
        out.Int(0);
        out.Name(NestedName(level));
        out.Int(0); // vertices
        out.Int(0); // indices
        out.Int(0); // boxes
        out.Int(level < depth ? 1 : 0);
    }
    return std::move(out.Data());
}

RdfWriter::RdfWriter(std::string_view firstValue)
{
    // Every line ends in CR LF, and the first one always sets the mesh key.
    m_text.append("mesh = ").append(firstValue).append("\r\n");
}

RdfWriter& RdfWriter::Key(std::string_view key, std::string_view value)
{
    m_text.append(key).append(" = ").append(value).append("\r\n");
    return *this;
}

RdfWriter& RdfWriter::Section(std::string_view name)
{
    m_text.append("[").append(name).append("]\r\n");
    return *this;
}

RdfWriter& RdfWriter::Line(std::string_view line)
{
    m_text.append(line).append("\r\n");
    return *this;
}

Bytes Truncate(const Bytes& bytes, size_t n)
{
    // An `n` past the end is clamped, so the result is then a whole copy.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

Bytes PatchInt32(const Bytes& bytes, size_t offset, int32_t value)
{
    Bytes patched = bytes;
    // The check subtracts rather than adding 4 to `offset`, so a huge offset cannot wrap; with 10
    // bytes an offset of 7 leaves only 3 bytes and the copy comes back unchanged.
    if (offset > patched.size() || patched.size() - offset < 4)
        return patched;
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        patched[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    return patched;
}

std::string NameWithoutNul(char fill)
{
    // This has exactly kNameFieldSize characters, so Name fills the field with no zero after it.
    return std::string(kNameFieldSize, fill);
}

bool SaveFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream is checked after close, so a failed open, write or flush all return false.
    return static_cast<bool>(out);
}

bool SaveFile(const std::filesystem::path& path, const Bytes& bytes)
{
    // A view over the same bytes, passed on to the string_view overload.
    return SaveFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace scenewriters
