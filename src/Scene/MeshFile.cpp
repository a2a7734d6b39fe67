/*
 * Parses mesh files from a byte buffer into object records. After a header and an object count,
 * each record holds a name, then in the P3d form a placement and a physics shape, then vertices
 * and indices, then shapes (P3d) or boxes (the other form), then its children, read recursively in
 * preorder. Every count is checked against the bytes remaining before anything is read for it. Any
 * failure logs the byte position and empties the whole result. Bytes left after the objects are
 * read as a table of named transforms, and damage there drops only that table.
 */
#include "Scene/MeshFile.h"

#include "Base/Log.h"
#include "Core/BoundedReader.h"
#include "Core/StringUtil.h"

#include <cstring>

namespace {

constexpr size_t kNameSize = 260;
constexpr size_t kVertexSize = 48;
constexpr size_t kShapeSize = 52;
constexpr size_t kOldBoxSize = 96;
constexpr size_t kTransformSize = 12 * 4;
// The smallest records possible (no geometry, shapes or children): a count of records that cannot fit even at
// this size is impossible, whatever the records hold.
constexpr size_t kMinP3dRecord = 4 + kNameSize + 12 + 16 + kShapeSize + 4 * 4;
// The other form's smallest record is a leading int and a name followed by its four counts:
// vertices, indices, boxes and children.
constexpr size_t kMinOldRecord = 4 + kNameSize + 4 * 4;

class MeshFileReader {
public:
    MeshFileReader(const uint8_t* data, size_t size, MeshForm form, uint32_t colour, const std::string& fileName)
        : m_in(data, size), m_form(form), m_colour(colour), m_fileName(fileName)
    {
    }

    bool ReadObjects(MeshFileContents& out)
    {
        int32_t header = 0;
        if (!m_in.Int(header) || !m_in.Int(out.declaredCount))
            return Fail("no header and object count");
        // Objects are checked at their smallest size. Example: with 1,000 bytes left in the other
        // form (a 280-byte minimum), at most 3 objects pass.
        if (!CheckCount(out.declaredCount, MinRecord(), "object count", true))
            return false;
        // A negative count reads no objects, while declaredCount still keeps the value as stored.
        if (out.declaredCount > 0)
            out.objects.resize(static_cast<size_t>(out.declaredCount));
        for (MeshObjectRecord& object : out.objects) {
            if (!ReadObject(object, 1))
                return false;
        }
        // One message is logged per file, however many triangles were dropped.
        if (m_droppedTriangles)
            LogError("Mesh file %s: triangles whose indices pass their object's vertices were dropped",
                     m_fileName.c_str());
        return true;
    }

    /// The table is checked whole; a damaged one is reported and left out, the objects stay.
    void ReadTail(MeshFileContents& out)
    {
        // With no bytes after the objects, hasTail stays false and no table is read.
        if (m_in.Remaining() == 0)
            return;
        out.hasTail = true;
        std::map<std::string, Matrix> table;
        int32_t count = 0;
        // Each entry needs at least its 4-byte length and 48 bytes of values. Example: with 120
        // bytes left, a count above 2 is refused before any entry is read.
        bool sound = m_in.Int(count) && count >= 0 &&
                     static_cast<size_t>(count) <= m_in.Remaining() / (4 + kTransformSize);
        for (int32_t i = 0; sound && i < count; ++i) {
            int32_t length = 0;
            const uint8_t* text = nullptr;
            const uint8_t* values = nullptr;
            // The chain stops at the first short read, and sound then records why the loop ended.
            sound = m_in.Int(length) && length >= 0 && (text = m_in.Take(static_cast<size_t>(length))) &&
                    (values = m_in.Take(kTransformSize));
            if (!sound)
                break;
            // The name ends at its first zero byte inside the stored length, or else uses the full
            // length.
            const void* zero = std::memchr(text, 0, static_cast<size_t>(length));
            std::string name(reinterpret_cast<const char*>(text),
                             zero ? static_cast<const uint8_t*>(zero) - text : length);
            ToLower(name);
            // The three stored columns fill columns 1 to 3 of the matrix; the fourth column is (0, 0, 0, 1).
            Matrix matrix;
            for (int column = 0; column < 3; ++column) {
                for (int row = 0; row < 4; ++row)
                    matrix.m[row][column] = BoundedReader::LoadFloat(values + 4 * (column * 4 + row));
            }
            matrix.m[3][3] = 1.0f;
            // A repeated name keeps its last matrix.
            table[name] = matrix;
        }
        if (!sound) {
            LogError("Mesh file %s: its table of named transforms is damaged and is ignored", m_fileName.c_str());
            return;
        }
        // The table reaches the output only after every entry has been read.
        out.transforms = std::move(table);
    }

private:
    size_t MinRecord() const { return m_form == MeshForm::P3d ? kMinP3dRecord : kMinOldRecord; }

    bool Fail(const char* what)
    {
        LogError("Mesh file %s is malformed (%s, at byte %zu); nothing is loaded from it", m_fileName.c_str(), what,
                 m_in.FailurePosition());
        return false;
    }

    /// A count may be negative only where the format reads nothing for it; it may never need more bytes than remain.
    bool CheckCount(int32_t count, size_t recordSize, const char* what, bool negativeReadsNothing)
    {
        // Negative counts pass only where the caller treats them as zero. Vertex and index counts
        // pass false, so a negative one of those fails.
        if (count < 0) {
            if (negativeReadsNothing)
                return true;
            return Fail(what);
        }
        // Dividing the remaining bytes avoids multiplying a large count. Example: with 100 bytes
        // left and 48-byte vertices, at most 2 vertices pass.
        if (static_cast<size_t>(count) > m_in.Remaining() / recordSize)
            return Fail(what);
        return true;
    }

    bool ReadObject(MeshObjectRecord& record, int32_t depth)
    {
        // Each record is numbered before its children, so numbers follow preorder across the whole
        // file. A root numbered 0 gives its first child 1.
        record.preorderIndex = m_nextIndex++;
        int32_t leading = 0;
        // The leading int is read and discarded.
        if (!m_in.Int(leading) || !ReadName(record.name))
            return Fail("short object record");
        if (m_form == MeshForm::P3d) {
            if (!m_in.Vec3(record.position) || !m_in.Quat(record.rotation) || !ReadShape(record.physics))
                return Fail("short object record");
        }
        if (!ReadGeometry(record))
            return false;
        int32_t count = 0;
        if (m_form == MeshForm::P3d) {
            if (!m_in.Int(count))
                return Fail("short object record");
            if (!CheckCount(count, kShapeSize, "shape count", true))
                return false;
            // CheckCount has ensured that count * 52 bytes remain, so each ReadShape finds its
            // bytes and its result need not be checked.
            record.shapes.resize(count > 0 ? static_cast<size_t>(count) : 0);
            for (MeshShapeRecord& shape : record.shapes)
                ReadShape(shape);
        } else {
            if (!m_in.Int(count))
                return Fail("short object record");
            if (!CheckCount(count, kOldBoxSize, "box count", true))
                return false;
            record.boxes.resize(count > 0 ? static_cast<size_t>(count) : 0);
            for (MeshBoxRecord& box : record.boxes) {
                // This take is likewise sure to succeed. Only bytes 0 to 11 (centre) and 16 to 27
                // (half extents) of each 96-byte box are used.
                const uint8_t* bytes = m_in.Take(kOldBoxSize);
                box.centre = {BoundedReader::LoadFloat(bytes), BoundedReader::LoadFloat(bytes + 4),
                              BoundedReader::LoadFloat(bytes + 8)};
                box.halfExtents = {BoundedReader::LoadFloat(bytes + 16), BoundedReader::LoadFloat(bytes + 20),
                                   BoundedReader::LoadFloat(bytes + 24)};
            }
        }
        if (!m_in.Int(count))
            return Fail("short object record");
        if (!CheckCount(count, MinRecord(), "child count", true))
            return false;
        if (count > 0) {
            // Top-level objects are at depth 1, so kMaxMeshNesting bounds the recursion.
            if (depth >= kMaxMeshNesting)
                return Fail("objects nested too deep");
            record.children.resize(static_cast<size_t>(count));
            for (MeshObjectRecord& child : record.children) {
                if (!ReadObject(child, depth + 1))
                    return false;
            }
        }
        return true;
    }

    /// A name field without a zero byte keeps all 260 bytes.
    bool ReadName(std::string& name)
    {
        const uint8_t* field = m_in.Take(kNameSize);
        if (!field)
            return false;
        const void* zero = std::memchr(field, 0, kNameSize);
        name.assign(reinterpret_cast<const char*>(field),
                    zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : kNameSize);
        ToLower(name);
        return true;
    }

    bool ReadShape(MeshShapeRecord& shape)
    {
        const uint8_t* bytes = m_in.Take(kShapeSize);
        if (!bytes)
            return false;
        // The first 4 bytes hold the type, and twelve floats follow in the order assigned below.
        shape.type = static_cast<int32_t>(BoundedReader::LoadU32(bytes));
        float fields[12];
        for (int i = 0; i < 12; ++i)
            fields[i] = BoundedReader::LoadFloat(bytes + 4 + 4 * i);
        shape.size1 = fields[0];
        shape.size2 = fields[1];
        shape.size3 = fields[2];
        shape.position = {fields[3], fields[4], fields[5]};
        shape.rotation = {fields[6], fields[7], fields[8], fields[9]};
        shape.diameter = fields[10];
        shape.mass = fields[11];
        return true;
    }

    bool ReadGeometry(MeshObjectRecord& record)
    {
        int32_t vertexCount = 0;
        if (!m_in.Int(vertexCount))
            return Fail("short object record");
        if (!CheckCount(vertexCount, kVertexSize, "vertex count", false))
            return false;
        // CheckCount has bounded vertexCount * 48 by the remaining bytes, so this take covers
        // every vertex read below.
        const uint8_t* bytes = m_in.Take(static_cast<size_t>(vertexCount) * kVertexSize);
        record.vertices.resize(static_cast<size_t>(vertexCount));
        // The mesh file's box starts from these uneven values; only a box grown over at least one vertex is used.
        Vector3 minimum{5000000.0f, 5000000.0f, 5000000.0f};
        Vector3 maximum{-500000.0f, -5000000.0f, -500000.0f};
        for (MeshVertex& v : record.vertices) {
            v.position = {BoundedReader::LoadFloat(bytes), BoundedReader::LoadFloat(bytes + 4),
                          BoundedReader::LoadFloat(bytes + 8)};
            v.normal = {BoundedReader::LoadFloat(bytes + 12), BoundedReader::LoadFloat(bytes + 16),
                        BoundedReader::LoadFloat(bytes + 20)};
            // Every vertex gets the caller's colour; bytes 24 to 27 of each vertex record are not
            // read.
            v.diffuse = m_colour;
            v.specular = BoundedReader::LoadU32(bytes + 28);
            v.uv0 = {BoundedReader::LoadFloat(bytes + 32), BoundedReader::LoadFloat(bytes + 36)};
            v.uv1 = {BoundedReader::LoadFloat(bytes + 40), BoundedReader::LoadFloat(bytes + 44)};
            bytes += kVertexSize;
            for (int axis = 0; axis < 3; ++axis) {
                if (v.position[axis] < minimum[axis])
                    minimum[axis] = v.position[axis];
                if (v.position[axis] > maximum[axis])
                    maximum[axis] = v.position[axis];
            }
        }
        // An object without vertices keeps whatever box the record started with.
        if (!record.vertices.empty()) {
            record.boxMinimum = minimum;
            record.boxMaximum = maximum;
        }
        // Only the first such object in the file is logged.
        if (record.vertices.size() >= kMaxBatchVertices && !m_reportedLarge) {
            m_reportedLarge = true;
            LogError("Mesh file %s: object %s has %zu vertices, more than one batch can draw", m_fileName.c_str(),
                     record.name.c_str(), record.vertices.size());
        }

        int32_t indexCount = 0;
        if (!m_in.Int(indexCount))
            return Fail("short object record");
        if (!CheckCount(indexCount, 2, "index count", false))
            return false;
        const uint8_t* indexBytes = m_in.Take(static_cast<size_t>(indexCount) * 2);
        // Whole triangles only, and only those inside this object's vertices: anything else would reach past the
        // batch's buffers or shift every later object of the batch.
        const size_t triangles = static_cast<size_t>(indexCount) / 3;
        // Example: 7 indices make 2 triangles, so the 7th index is dropped and flagged.
        if (triangles * 3 != static_cast<size_t>(indexCount))
            m_droppedTriangles = true;
        record.indices.resize(triangles * 3);
        size_t kept = 0;
        for (size_t t = 0; t < triangles; ++t) {
            const uint16_t a = BoundedReader::LoadU16(indexBytes + 6 * t);
            const uint16_t b = BoundedReader::LoadU16(indexBytes + 6 * t + 2);
            const uint16_t c = BoundedReader::LoadU16(indexBytes + 6 * t + 4);
            // Example: with 4 vertices, triangle (0, 1, 4) is skipped and the later triangles move
            // up into its place.
            if (a >= record.vertices.size() || b >= record.vertices.size() || c >= record.vertices.size()) {
                m_droppedTriangles = true;
                continue;
            }
            record.indices[kept++] = a;
            record.indices[kept++] = b;
            record.indices[kept++] = c;
        }
        // This trims off the room left by skipped triangles.
        record.indices.resize(kept);
        return true;
    }

    BoundedReader m_in;
    MeshForm m_form;
    uint32_t m_colour;
    const std::string& m_fileName;
    int32_t m_nextIndex = 0;
    bool m_droppedTriangles = false;
    bool m_reportedLarge = false;
};

} // namespace

bool ReadMeshFile(const uint8_t* data, size_t size, MeshForm form, uint32_t vertexColour,
                  const std::string& fileName, MeshFileContents& out)
{
    // Output starts empty, so earlier contents never mix with this file's.
    out = {};
    MeshFileReader reader(data, size, form, vertexColour, fileName);
    if (!reader.ReadObjects(out)) {
        // A failure partway through leaves no partial objects behind.
        out = {};
        return false;
    }
    // The tail is read only after all objects succeed, and damage in it leaves the objects in
    // place.
    reader.ReadTail(out);
    return true;
}
