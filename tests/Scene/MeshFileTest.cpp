/*
 * Tests that ReadMeshFile turns .p3d and older-form mesh bytes into MeshFileContents, using bytes
 * built by the scenewriters helpers. Each fixture is a P3dFile or OldMeshFile structure that is
 * serialised with WriteP3d or WriteOldMesh. It may then be truncated, or have one count field
 * patched at an offset listed in WrittenFile::counts, before it goes through Read. The checks
 * cover pre-order numbering, lowercased names, bounding boxes computed from vertex positions, the
 * named-transform tail, triangle filtering, and nesting and size limits. A failed read must leave
 * no objects, set declaredCount to 0 and log a line naming the file.
 */
#include "Scene/MeshFile.h"

#include "Base/Log.h"
#include "scenewriters/SceneWriters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scenewriters;

namespace {

// Vertex colour passed to every read. It is distinctive so a test can show that each diffuse
// colour comes from this argument and not from the file.
constexpr uint32_t kColour = 0xAABBCCDD;

// Calls ReadMeshFile with the fixed colour. The name is only used in log lines, which is what the
// failure tests search for.
bool Read(const Bytes& bytes, MeshForm form, MeshFileContents& out, const std::string& name = "test.p3d")
{
    return ReadMeshFile(bytes.data(), bytes.size(), form, kColour, name, out);
}

// Only type, sizes, position and mass vary between calls; rotation and diameter are fixed so the
// reader's copy of them can be checked against known values.
ShapeRecord Shape(int32_t type, float s1, float s2, float s3, Vector3 position, float mass)
{
    ShapeRecord shape;
    shape.type = type;
    shape.size1 = s1;
    shape.size2 = s2;
    shape.size3 = s3;
    shape.position = position;
    shape.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    shape.diameter = 0.7f;
    shape.mass = mass;
    return shape;
}

// A body with a wheel below it and a second top-level object: every field kind, three shape types and a tail.
P3dFile CarFile()
{
    P3dObject wheel;
    wheel.name = "Wheel";
    wheel.mesh = CannedQuad(0.5f);
    P3dObject body;
    body.name = "Body";
    body.leading = 77;
    body.position = {1, 2, 3};
    body.rotation = {0.5f, -0.5f, 0.25f, 0.75f};
    body.physics = Shape(0, 2, 4, 1, {}, 1500);
    // Only the first vertex sets every field, each to a different value, so a field read from the
    // wrong place would show up. The other two vertices exist to stretch the bounding box.
    body.mesh.vertices = {
        VertexBuilder().Position(-1, -2, -3).Normal(0, 1, 0).Diffuse(0x11223344).Specular(0x55667788).Uv(0.25f, 0.5f)
            .Uv1(0.75f, 1),
        VertexBuilder().Position(4, 5, 6),
        VertexBuilder().Position(0, 0, 9),
    };
    body.mesh.indices = {0, 1, 2};
    // Shape types 0, 2 and 1, in that order, so the test can show the type-2 record is kept in the
    // middle of the list.
    body.shapes = {Shape(0, 1, 2, 3, {0, 0, 0}, 10), Shape(2, 9, 9, 9, {}, 0), Shape(1, 0, 2, 0, {1, 1, 0}, 5)};
    body.children.push_back(wheel);
    P3dObject spare;
    spare.name = "spare";
    spare.mesh = CannedBox({}, {1, 1, 1});
    NamedTransform first;
    first.name = "Hook";
    first.columns[3] = 7;
    NamedTransform second = first;
    // Same name as first but a different value. Reading "Hook" back as 8 shows the later entry
    // wins, even with another entry between the two.
    second.columns[3] = 8;
    NamedTransform other;
    other.name = "tow";
    return {0, {body, spare}, std::vector<NamedTransform>{first, other, second}};
}

// Older-form fixture: a hull with two boxes and a child with one box, so boxes are read at two
// depths.
OldMeshFile OldFile()
{
    OldObject child;
    child.name = "Door";
    child.mesh = CannedQuad(1);
    child.boxes = {{{0, 1, 0}, {0.5f, 0.5f, 0.5f}}};
    OldObject hull;
    hull.name = "HULL";
    hull.mesh = CannedBox({}, {2, 1, 1});
    hull.boxes = {{{1, 2, 3}, {4, 5, 6}}, {{-1, 0, 0}, {1, 1, 1}}};
    hull.children.push_back(child);
    return {0, {hull}};
}

TEST(MeshFile, ReadsEveryFieldOfP3dRecordsInPreOrder)
{
    MeshFileContents contents;
    ASSERT_TRUE(Read(WriteP3d(CarFile()).bytes, MeshForm::P3d, contents));
    // declaredCount is the top-level count from the file, so the nested wheel is not counted.
    EXPECT_EQ(contents.declaredCount, 2);
    ASSERT_EQ(contents.objects.size(), 2u);

    const MeshObjectRecord& body = contents.objects[0];
    EXPECT_EQ(body.name, "body");
    // Pre-order numbering goes body 0, its child wheel 1, then the second top-level object spare
    // 2. A child is numbered before the next sibling of its parent.
    EXPECT_EQ(body.preorderIndex, 0);
    EXPECT_EQ(body.position, (Vector3{1, 2, 3}));
    EXPECT_EQ(body.rotation.x, 0.5f); // as stored: the object takes the conjugate later
    EXPECT_EQ(body.rotation.y, -0.5f);
    EXPECT_EQ(body.rotation.w, 0.75f);
    EXPECT_EQ(body.physics.size1, 2);
    EXPECT_EQ(body.physics.size2, 4);
    EXPECT_EQ(body.physics.size3, 1);
    EXPECT_EQ(body.physics.mass, 1500);

    ASSERT_EQ(body.vertices.size(), 3u);
    const MeshVertex& v = body.vertices[0];
    EXPECT_EQ(v.position, (Vector3{-1, -2, -3}));
    EXPECT_EQ(v.normal, (Vector3{0, 1, 0}));
    EXPECT_EQ(v.diffuse, kColour); // every diffuse colour is the manager's vertex colour
    EXPECT_EQ(v.specular, 0x55667788u);
    EXPECT_EQ(v.uv0.x, 0.25f);
    EXPECT_EQ(v.uv0.y, 0.5f);
    EXPECT_EQ(v.uv1.x, 0.75f);
    EXPECT_EQ(v.uv1.y, 1.0f);
    // The box is the per-axis extreme of the three positions (-1,-2,-3), (4,5,6) and (0,0,9). That
    // gives a minimum of (-1,-2,-3) and a maximum of (4,5,9), with z taken from the third vertex.
    EXPECT_EQ(body.boxMinimum, (Vector3{-1, -2, -3}));
    EXPECT_EQ(body.boxMaximum, (Vector3{4, 5, 9}));
    EXPECT_EQ(body.indices, (std::vector<uint16_t>{0, 1, 2}));

    ASSERT_EQ(body.shapes.size(), 3u); // the type-2 record is kept here and skipped when objects are built
    EXPECT_EQ(body.shapes[1].type, 2);
    EXPECT_EQ(body.shapes[2].type, 1);
    EXPECT_EQ(body.shapes[2].position, (Vector3{1, 1, 0}));
    EXPECT_EQ(body.shapes[2].diameter, 0.7f);
    EXPECT_EQ(body.shapes[2].mass, 5);

    ASSERT_EQ(body.children.size(), 1u);
    EXPECT_EQ(body.children[0].name, "wheel");
    EXPECT_EQ(body.children[0].preorderIndex, 1);
    // CannedQuad has four vertices and CannedBox has 36 indices, so these counts show that the
    // child's and the second object's meshes were read in full.
    EXPECT_EQ(body.children[0].vertices.size(), 4u);
    EXPECT_EQ(contents.objects[1].name, "spare");
    EXPECT_EQ(contents.objects[1].preorderIndex, 2);
    EXPECT_EQ(contents.objects[1].indices.size(), 36u);
}

TEST(MeshFile, ReadsOlderFormBoxesAndNoPose)
{
    MeshFileContents contents;
    ASSERT_TRUE(Read(WriteOldMesh(OldFile()).bytes, MeshForm::Old, contents, "hull.msh"));
    ASSERT_EQ(contents.objects.size(), 1u);
    const MeshObjectRecord& hull = contents.objects[0];
    EXPECT_EQ(hull.name, "hull");
    // A CannedBox has 24 vertices. Index 5 shows the vertex colour replaces the diffuse colour
    // beyond the first vertex too.
    EXPECT_EQ(hull.vertices.size(), 24u);
    EXPECT_EQ(hull.vertices[5].diffuse, kColour);
    ASSERT_EQ(hull.boxes.size(), 2u);
    EXPECT_EQ(hull.boxes[0].centre, (Vector3{1, 2, 3}));
    EXPECT_EQ(hull.boxes[0].halfExtents, (Vector3{4, 5, 6}));
    EXPECT_TRUE(hull.shapes.empty());
    ASSERT_EQ(hull.children.size(), 1u);
    EXPECT_EQ(hull.children[0].name, "door");
    EXPECT_EQ(hull.children[0].boxes[0].centre, (Vector3{0, 1, 0}));
    EXPECT_FALSE(contents.hasTail);
}

TEST(MeshFile, BoundingBoxGrowsFromTheFormatsStartValuesAndIsZeroWithoutVertices)
{
    struct Case {
        std::vector<Vector3> points;
        Vector3 minimum, maximum;
    };
    // The third case shows where the maximum starts: (-500000, -5000000, -500000). A point below
    // it on every axis leaves it unchanged, while the minimum moves down to the point.
    const Case cases[] = {
        {{}, {0, 0, 0}, {0, 0, 0}},
        {{{1, 2, 3}}, {1, 2, 3}, {1, 2, 3}},
        // The maximum starts lower on y than on x and z, and only larger values replace it.
        {{{-6000000, -6000000, -6000000}}, {-6000000, -6000000, -6000000}, {-500000, -5000000, -500000}},
        {{{1, 0, 0}, {-1, 5, 2}}, {-1, 0, 0}, {1, 5, 2}},
    };
    for (const Case& c : cases) {
        P3dObject object;
        object.name = "o";
        for (Vector3 p : c.points)
            object.mesh.vertices.push_back(VertexBuilder().Position(p.x, p.y, p.z));
        MeshFileContents contents;
        ASSERT_TRUE(Read(WriteP3d({0, {object}, std::nullopt}).bytes, MeshForm::P3d, contents));
        // Streaming the point count names the failing case, since each case has a different number
        // of points.
        EXPECT_EQ(contents.objects[0].boxMinimum, c.minimum) << c.points.size();
        EXPECT_EQ(contents.objects[0].boxMaximum, c.maximum) << c.points.size();
    }
}

TEST(MeshFile, NamedTransformTable)
{
    MeshFileContents contents;
    ASSERT_TRUE(Read(WriteP3d(CarFile()).bytes, MeshForm::P3d, contents));
    EXPECT_TRUE(contents.hasTail);
    ASSERT_EQ(contents.transforms.size(), 2u);
    const Matrix& hook = contents.transforms.at("hook");
    // Three tail entries give two keys, because names are lowercased and duplicates overwrite. The
    // value written to columns[3] reads back as m[3][0].
    EXPECT_EQ(hook.m[3][0], 8.0f); // the later entry of the same name replaced the first
    EXPECT_EQ(hook.m[0][0], 1.0f);
    EXPECT_EQ(hook.m[1][1], 1.0f);
    EXPECT_EQ(hook.m[2][2], 1.0f);
    EXPECT_EQ(hook.m[3][3], 1.0f); // the fourth column is (0, 0, 0, 1)
    EXPECT_EQ(hook.m[0][3], 0.0f);
    EXPECT_TRUE(contents.transforms.count("tow"));

    P3dFile noTail = CarFile();
    // The same contents object is reused, so this read must clear hasTail and the previous read's
    // transforms, not merely leave them alone.
    noTail.transforms.reset();
    ASSERT_TRUE(Read(WriteP3d(noTail).bytes, MeshForm::P3d, contents));
    EXPECT_FALSE(contents.hasTail);
    EXPECT_TRUE(contents.transforms.empty());
}

TEST(MeshFile, DamagedTailKeepsTheObjectsAndNamesTheFile)
{
    const WrittenFile written = WriteP3d(CarFile());
    // The last count field written is the tail's entry count, so each case damages only the tail.
    const size_t tail = written.counts.back().offset;
    const Bytes cases[] = {
        PatchInt32(written.bytes, tail, -1),
        PatchInt32(written.bytes, tail, 4),                        // more entries than bytes
        PatchInt32(written.bytes, tail + 4, 1000),                 // a name longer than the rest of the file
        Truncate(written.bytes, written.bytes.size() - 1),         // the last matrix cut short
        Truncate(written.bytes, tail + 2),                         // not even a count
    };
    for (const Bytes& bytes : cases) {
        LogCapture log;
        MeshFileContents contents;
        // Tail damage does not fail the read: both objects are kept, the table is emptied and the
        // file is named in the log.
        ASSERT_TRUE(Read(bytes, MeshForm::P3d, contents, "towbar.p3d"));
        EXPECT_EQ(contents.objects.size(), 2u);
        EXPECT_TRUE(contents.transforms.empty());
        EXPECT_TRUE(log.Contains("towbar.p3d"));
    }
}

TEST(MeshFile, BadTrianglesAreDroppedAndReportedOncePerFile)
{
    struct Case {
        std::vector<uint16_t> indices;
        std::vector<uint16_t> kept;
    };
    // The second case drops (0,4,3) because index 4 is past the quad's four vertices, and keeps
    // the triangles on either side of it. The last case drops the only triangle, leaving an empty
    // list.
    const Case cases[] = {
        {{0, 1, 2, 0, 2, 3}, {0, 1, 2, 0, 2, 3}},
        {{0, 1, 2, 0, 4, 3, 1, 2, 3}, {0, 1, 2, 1, 2, 3}}, // 4 is past the four vertices
        {{0, 1, 2, 3}, {0, 1, 2}},                         // a trailing index
        {{0, 1, 2, 3, 2}, {0, 1, 2}},
        {{65535, 0, 1}, {}},
    };
    for (const Case& c : cases) {
        P3dObject first;
        first.name = "first";
        first.mesh = CannedQuad(1);
        first.mesh.indices = c.indices;
        P3dObject second = first;
        second.name = "second";
        LogCapture log;
        MeshFileContents contents;
        // Both objects carry the same bad indices. A single mention of the file in the log
        // therefore means one report per file, not one per object.
        ASSERT_TRUE(Read(WriteP3d({0, {first, second}, std::nullopt}).bytes, MeshForm::P3d, contents, "tri.p3d"));
        EXPECT_EQ(contents.objects[0].indices, c.kept);
        EXPECT_EQ(contents.objects[1].indices, c.kept);
        const bool dropped = c.kept != c.indices;
        const std::string& text = log.Text();
        const size_t first_report = text.find("tri.p3d");
        EXPECT_EQ(first_report != std::string::npos, dropped);
        if (dropped) {
            EXPECT_EQ(text.find("tri.p3d", first_report + 1), std::string::npos) << "reported once per file";
        }
    }
}

TEST(MeshFile, MalformedFilesYieldNothingAndAreLoggedByName)
{
    P3dObject object;
    object.name = "box";
    object.mesh = CannedBox({}, {1, 1, 1});
    const WrittenFile written = WriteP3d({0, {object}, std::nullopt});
    const size_t vertexCount = written.counts[1].offset;
    const size_t indexCount = written.counts[2].offset;
    // Bytes left after the vertex count field. Dividing by 48 and adding one asks for one more
    // vertex record than the rest of the file could hold at that size.
    const size_t after = written.bytes.size() - vertexCount - 4;

    struct Case {
        const char* what;
        Bytes bytes;
        MeshForm form;
    };
    const Case cases[] = {
        {"empty file", {}, MeshForm::P3d},
        {"header without a count", Truncate(written.bytes, 6), MeshForm::P3d},
        {"negative vertex count", PatchInt32(written.bytes, vertexCount, -1), MeshForm::P3d},
        {"negative index count", PatchInt32(written.bytes, indexCount, -3), MeshForm::P3d},
        {"vertices past the end", PatchInt32(written.bytes, vertexCount, static_cast<int32_t>(after / 48 + 1)),
         MeshForm::P3d},
        {"huge vertex count", PatchInt32(written.bytes, vertexCount, 0x7fffffff), MeshForm::P3d},
        {"huge object count", PatchInt32(written.bytes, 4, 0x7fffffff), MeshForm::P3d},
        {"one byte short", Truncate(written.bytes, written.bytes.size() - 1), MeshForm::P3d},
        {"65 levels", WriteNestedP3d(64), MeshForm::P3d},
        {"65 older levels", WriteNestedOldMesh(64), MeshForm::Old},
    };
    for (const Case& c : cases) {
        LogCapture log;
        MeshFileContents contents;
        // Preset so the check below shows that a failed read resets declaredCount to 0.
        contents.declaredCount = 99;
        EXPECT_FALSE(Read(c.bytes, c.form, contents, "broken.p3d")) << c.what;
        EXPECT_TRUE(contents.objects.empty()) << c.what;
        EXPECT_EQ(contents.declaredCount, 0) << c.what;
        EXPECT_TRUE(log.Contains("broken.p3d")) << c.what;
    }
}

TEST(MeshFile, LimitsThatStillRead)
{
    MeshFileContents contents;
    // The nested writers take the number of levels below the top: 63 reads as 64 levels, while 64
    // (65 levels) fails in the malformed cases above.
    ASSERT_TRUE(Read(WriteNestedP3d(63), MeshForm::P3d, contents)); // 64 levels
    const MeshObjectRecord* deepest = &contents.objects[0];
    while (!deepest->children.empty())
        deepest = &deepest->children[0];
    EXPECT_EQ(deepest->name, "n63");
    ASSERT_TRUE(Read(WriteNestedOldMesh(63), MeshForm::Old, contents));

    // A name field without a zero byte keeps its 260 bytes.
    P3dObject named;
    named.name = NameWithoutNul('Q');
    ASSERT_TRUE(Read(WriteP3d({0, {named}, std::nullopt}).bytes, MeshForm::P3d, contents));
    // Lowercasing applies to the whole 260-byte field as well: 'Q' becomes 'q'.
    EXPECT_EQ(contents.objects[0].name, std::string(260, 'q'));

    // Negative shape, box and child counts read nothing; object counts of 0 or less give no objects.
    P3dObject plain;
    plain.name = "plain";
    const WrittenFile p3d = WriteP3d({0, {plain}, std::nullopt});
    // Only the shape and child counts are patched to -5 here. The object itself must still read.
    for (const CountField& field : p3d.counts) {
        if (field.kind != CountField::Kind::Shapes && field.kind != CountField::Kind::Children)
            continue;
        ASSERT_TRUE(Read(PatchInt32(p3d.bytes, field.offset, -5), MeshForm::P3d, contents));
        EXPECT_EQ(contents.objects.size(), 1u);
    }
    OldObject oldPlain;
    oldPlain.name = "plain";
    const WrittenFile old = WriteOldMesh({0, {oldPlain}});
    // In the older form the fourth count field is the box count, asserted first so the patch hits
    // the intended field.
    ASSERT_EQ(old.counts[3].kind, CountField::Kind::Boxes);
    ASSERT_TRUE(Read(PatchInt32(old.bytes, old.counts[3].offset, -1), MeshForm::Old, contents));
    for (int32_t count : {0, -1}) {
        ASSERT_TRUE(Read(PatchInt32(p3d.bytes, 4, count), MeshForm::P3d, contents));
        // The raw count is kept even though no object is read. The unread object record then
        // counts as a tail, so hasTail is true.
        EXPECT_EQ(contents.declaredCount, count);
        EXPECT_TRUE(contents.objects.empty());
        EXPECT_TRUE(contents.hasTail); // the unread object record is left over
    }
}

// Every prefix of each fixture and every count patched to impossible values either reads or fails with a report;
// the sanitizers watch for anything read or allocated past the file.
TEST(MeshFile, DamagedFixturesNeverReadPastTheFile)
{
    struct Fixture {
        WrittenFile written;
        MeshForm form;
    };
    const Fixture fixtures[] = {{WriteP3d(CarFile()), MeshForm::P3d}, {WriteOldMesh(OldFile()), MeshForm::Old}};
    for (const Fixture& fixture : fixtures) {
        const Bytes& bytes = fixture.written.bytes;
        std::vector<Bytes> damaged;
        for (size_t n = 0; n < bytes.size(); ++n)
            damaged.push_back(Truncate(bytes, n));
        for (const CountField& field : fixture.written.counts) {
            const size_t remaining = bytes.size() - field.offset - 4;
            // Number of whole records that fit after the count field, or the byte count when the
            // field has no record size. For example, 100 remaining bytes with 48-byte records
            // gives 2, so 3 is tried.
            const size_t fit = field.recordSize ? remaining / static_cast<size_t>(field.recordSize) : remaining;
            for (int64_t value : {int64_t{-1}, int64_t{0x7fffffff}, static_cast<int64_t>(fit) + 1})
                damaged.push_back(PatchInt32(bytes, field.offset, static_cast<int32_t>(value)));
        }
        for (const Bytes& file : damaged) {
            LogCapture log;
            MeshFileContents contents;
            // A damaged file may still read. Only a failure must leave no objects and name the
            // file.
            if (!Read(file, fixture.form, contents, "damaged.p3d")) {
                EXPECT_TRUE(contents.objects.empty());
                EXPECT_TRUE(log.Contains("damaged.p3d"));
            }
        }
    }
}

} // namespace
