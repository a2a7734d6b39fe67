/*
 * Tests the path from a description file to a CPGameObject tree. LoadMeshFile writes mesh bytes
 * and a test.rdf that names them, then loads that description. The checks cover the conversions
 * applied on load: rotations taken conjugated, diffuse replaced by the manager's vertex colour,
 * mass divided by Config::weight_div, box shapes lifted to stand on their base, type-2 shapes
 * skipped, and collision boxes built from shapes or older-form boxes. Damaged or very deep files
 * must either load, and then be deleted through the manager, or fail with a log line naming the
 * mesh file.
 */
#include "SceneTestSupport.h"

#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"

#include <cmath>

using namespace scenetest;
using namespace scenewriters;

namespace {

class MeshLoadTest : public SceneTest {
protected:
    // test.rdf is rewritten on every call, so each load sees only the mesh passed in.
    CountedPtr<CPGameObject> LoadMeshFile(const std::string& mesh, const Bytes& bytes)
    {
        WriteMesh(mesh, bytes);
        WriteDescription("test.rdf", RdfWriter(mesh));
        return Load("test.rdf");
    }
    static CPRenderObject* Mesh(const CountedPtr<CPGameObject>& object)
    {
        // The cast yields null when the render part is not a CPRenderObject, which is why callers
        // assert before using the result.
        return dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get());
    }
    static CPPhysicData* Physics(const CountedPtr<CPGameObject>& object)
    {
        return object->GetPhysicData().Get();
    }
};

// Unlike the reader test's helper, this one takes the rotation, so conjugation can be checked per
// shape type.
ShapeRecord Shape(int32_t type, float s1, float s2, float s3, Vector3 position, Quaternion rotation, float mass)
{
    ShapeRecord shape;
    shape.type = type;
    shape.size1 = s1;
    shape.size2 = s2;
    shape.size3 = s3;
    shape.position = position;
    shape.rotation = rotation;
    shape.diameter = 0.6f;
    shape.mass = mass;
    return shape;
}

TEST_F(MeshLoadTest, P3dObjectsRoundTrip)
{
    // s is about 0.7071, the component value for a quarter turn.
    const float s = std::sqrt(0.5f);
    const Quaternion quarterZ{0, 0, s, s}; // a quarter turn about z as stored
    P3dObject body;
    body.name = "Body";
    body.position = {1, 2, 3};
    body.rotation = quarterZ;
    body.physics = Shape(0, 2, 4, 1, {}, {}, 1500);
    body.mesh.vertices = {VertexBuilder().Position(-1, -2, 0).Diffuse(0x11111111).Specular(0x22),
                          VertexBuilder().Position(3, 2, 4), VertexBuilder().Position(0, 0, 1)};
    body.mesh.indices = {0, 1, 2};
    body.shapes = {Shape(0, 1, 2, 3, {0, 0, 0}, quarterZ, 10), Shape(2, 9, 9, 9, {}, {}, 0),
                   Shape(1, 0, 2.5f, 0, {1, 1, 0}, quarterZ, 5)};
    body.children.push_back(QuadObject("Wheel"));
    m_manager->m_vertexColour = 0xFF00FF00;
    // With weight_div at 100, the body's mass of 1500 loads as 15.
    Config::weight_div = 100;

    CountedPtr<CPGameObject> root = LoadMeshFile("car.p3d", P3d({body}));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "body");
    EXPECT_EQ(root->GetPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(root->GetRotation().z, -s) << "the file's rotation is taken conjugated";
    EXPECT_EQ(root->GetRotation().w, s);

    CPRenderObject* mesh = Mesh(root);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetOwner(), root.Get());
    ASSERT_EQ(mesh->LocalVertices().size(), 3u);
    EXPECT_EQ(mesh->LocalVertices()[0].diffuse, 0xFF00FF00u);
    EXPECT_EQ(mesh->WorldVertices()[0].diffuse, 0xFF00FF00u);
    EXPECT_EQ(mesh->WorldVertices()[0].specular, 0x22u);
    EXPECT_EQ(mesh->Indices(), (std::vector<uint16_t>{0, 1, 2}));
    // The positions span x -1..3, y -2..2 and z 0..4, which gives centre (1,0,2) and half extents
    // (2,2,2).
    EXPECT_EQ(root->GetBoundingVolume().m_centre, (Vector3{1, 0, 2}));
    EXPECT_EQ(root->GetBoundingVolume().m_halfExtents, (Vector3{2, 2, 2}));

    CPPhysicData* physics = Physics(root);
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->GetOwner(), root.Get());
    EXPECT_EQ(physics->GetMass(), 15.0f);
    EXPECT_EQ(physics->GetMassSizes(), (Vector3{2, 4, 1}));
    ASSERT_EQ(physics->GetGeometries().size(), 2u) << "the type-2 shape is skipped";
    const PhysicGeometry& box = physics->GetGeometries()[0];
    EXPECT_EQ(box.kind, 0);
    // The box has sizes 1, 2, 3 and stands at z 0. It ends up at z 1, so the second size acts as
    // the height: 0 + 2/2.
    EXPECT_EQ(box.position, (Vector3{0, 0, 1})) << "a box stands on its base: z + height / 2";
    EXPECT_EQ(box.rotation.z, s) << "the physics box keeps the stored rotation";
    EXPECT_EQ(box.size2, 2.0f);
    const PhysicGeometry& cylinder = physics->GetGeometries()[1];
    EXPECT_EQ(cylinder.kind, 1);
    EXPECT_EQ(cylinder.position, (Vector3{1, 1, 0}));
    // Unlike the box, the cylinder's rotation is conjugated.
    EXPECT_EQ(cylinder.rotation.z, -s);
    EXPECT_EQ(cylinder.size1, 5.0f);
    EXPECT_EQ(cylinder.size2, 2.5f);
    EXPECT_EQ(cylinder.diameter, 0.6f);

    ASSERT_EQ(root->GetCollisionBoxes().size(), 1u);
    const BoundingVolume& collision = root->GetCollisionBoxes()[0];
    EXPECT_EQ(collision.m_centre, (Vector3{}));
    // These are half of the box shape's sizes 1, 2 and 3, with the second and third swapped: (0.5,
    // 1.5, 1.0).
    EXPECT_EQ(collision.m_halfExtents, (Vector3{0.5f, 1.5f, 1.0f}));
    // The conjugated rotation followed by a move to the lifted box position (0,0,1). The
    // comparison allows 1e-6 per element.
    const Matrix expected = MatrixRotationQuaternion({0, 0, -s, s}) * MatrixTranslation(0, 0, 1);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(collision.m_local.m[r][c], expected.m[r][c], 1e-6f) << r << "," << c;
    }

    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren()[0]->GetName(), "wheel");
    EXPECT_TRUE(Physics(root->GetChildren()[0])) << "every .p3d object gets physics data";
}

TEST_F(MeshLoadTest, ObjectWithoutVerticesGetsAZeroBox)
{
    P3dObject empty;
    empty.name = "marker";
    CountedPtr<CPGameObject> root = LoadMeshFile("marker.p3d", P3d({empty}));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetBoundingVolume().m_centre, (Vector3{}));
    EXPECT_LE(root->GetBoundingVolume().m_halfExtents.x, 0.001f);
    // A maximum under 1 means the format's large start values did not leak into the visibility
    // bounds of an empty object.
    EXPECT_LT(root->GetVisibilityBounds().m_maximum.x, 1.0f) << "no box spread over millions of units";
}

TEST_F(MeshLoadTest, OlderFormHasBoxesButNoPoseOrPhysics)
{
    OldObject hull;
    hull.name = "Hull";
    hull.mesh = CannedBox({}, {1, 1, 1});
    hull.boxes = {{{1, 2, 3}, {4, 5, 6}}};
    hull.children.push_back({"Mast", 0, CannedQuad(1), {}, {}});
    CountedPtr<CPGameObject> root = LoadMeshFile("boat.msh", WriteOldMesh({0, {hull}}).bytes);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "hull");
    EXPECT_FALSE(root->GetPhysicData());
    // Older-form objects have no physics and a near-zero own box; their file boxes become
    // collision boxes unchanged.
    EXPECT_LE(root->GetBoundingVolume().m_halfExtents.x, 0.001f) << "no box of its own";
    ASSERT_EQ(root->GetCollisionBoxes().size(), 1u);
    EXPECT_EQ(root->GetCollisionBoxes()[0].m_centre, (Vector3{1, 2, 3}));
    EXPECT_EQ(root->GetCollisionBoxes()[0].m_halfExtents, (Vector3{4, 5, 6}));
    // The manager's colour is left at its default in this test and reads as 0xFFFFFFFF.
    EXPECT_EQ(Mesh(root)->LocalVertices()[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(root->GetChildren()[0]->GetName(), "mast");
}

TEST_F(MeshLoadTest, NamedTransformTailChangesNothing)
{
    P3dObject arm = QuadObject("arm");
    arm.position = {0, 0, 3};
    NamedTransform hook;
    hook.name = "arm";
    hook.columns[3] = 50;
    // No tail, one entry, and a duplicated entry. None may move the object, change its world
    // matrix or log anything.
    for (auto tail : {std::optional<std::vector<NamedTransform>>{},
                      std::optional<std::vector<NamedTransform>>{{hook}},
                      std::optional<std::vector<NamedTransform>>{{hook, hook}}}) {
        LogCapture log;
        CountedPtr<CPGameObject> root = LoadMeshFile("arm.p3d", WriteP3d({0, {arm}, tail}).bytes);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetPosition(), (Vector3{0, 0, 3}));
        EXPECT_EQ(root->GetWorldMatrix().m[3][0], 0.0f);
        EXPECT_FALSE(log.Contains("arm.p3d"));
    }
    const Bytes damaged = PatchInt32(WriteP3d({0, {arm}, std::vector<NamedTransform>{hook}}).bytes,
                                     WriteP3d({0, {arm}, std::nullopt}).bytes.size(), 9);
    LogCapture log;
    EXPECT_TRUE(LoadMeshFile("arm.p3d", damaged)) << "a damaged tail keeps the objects";
    EXPECT_TRUE(log.Contains("arm.p3d"));
}

TEST_F(MeshLoadTest, LargeObjectsLoadAndAreReportedOnce)
{
    P3dObject big;
    big.name = "terrain";
    // 70000 vertices is more than a 16-bit index can address. The object still loads, and the log
    // names the file once although two such objects are present.
    big.mesh.vertices.assign(70000, VertexBuilder().Position(1, 1, 1));
    LogCapture log;
    CountedPtr<CPGameObject> root = LoadMeshFile("terrain.p3d", P3d({big, big}));
    ASSERT_TRUE(root);
    // With two top-level objects, the loaded root holds them as children, and index 1 is the
    // second.
    EXPECT_EQ(Mesh(root->GetChildren()[1])->LocalVertices().size(), 70000u);
    const size_t first = log.Text().find("terrain.p3d");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.Text().find("terrain.p3d", first + 1), std::string::npos);
}

// Every prefix of a small file and every count patched to impossible values: a clean empty result with a line
// naming the file, or the objects; never a crash, never a read or an allocation past the file.
TEST_F(MeshLoadTest, DamagedFilesFailCleanly)
{
    P3dObject box = QuadObject("box");
    box.shapes = {Shape(0, 1, 1, 1, {}, {}, 1)};
    box.children.push_back(QuadObject("lid"));
    const WrittenFile p3d = WriteP3d({0, {box}, std::vector<NamedTransform>{NamedTransform{}}});
    OldObject crate{"crate", 0, CannedQuad(1), {{{0, 0, 0}, {1, 1, 1}}}, {{"lid", 0, CannedQuad(1), {}, {}}}};
    const WrittenFile old = WriteOldMesh({0, {crate}});

    struct Damaged {
        const char* mesh;
        Bytes bytes;
    };
    std::vector<Damaged> files;
    for (const auto& [mesh, written] : {std::pair{"box.p3d", &p3d}, std::pair{"crate.msh", &old}}) {
        // Every seventh prefix rather than each one, to keep the number of loads down.
        for (size_t n = 0; n < written->bytes.size(); n += 7)
            files.push_back({mesh, Truncate(written->bytes, n)});
        for (const CountField& field : written->counts) {
            const size_t remaining = written->bytes.size() - field.offset - 4;
            const size_t fit = field.recordSize ? remaining / static_cast<size_t>(field.recordSize) : remaining;
            for (int64_t value : {int64_t{-1}, int64_t{0x7fffffff}, static_cast<int64_t>(fit) + 1})
                files.push_back({mesh, PatchInt32(written->bytes, field.offset, static_cast<int32_t>(value))});
        }
    }
    // 200 levels, far past the nesting depth that reads.
    files.push_back({"deep.p3d", WriteNestedP3d(200)});
    files.push_back({"deep.msh", WriteNestedOldMesh(200)});
    for (const Damaged& file : files) {
        LogCapture log;
        CountedPtr<CPGameObject> root = LoadMeshFile(file.mesh, file.bytes);
        if (!root)
            EXPECT_TRUE(log.Contains(file.mesh));
        else
            m_manager->DeleteTree(root);
    }
}

} // namespace
