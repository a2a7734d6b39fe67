// Shapes of mesh files become kit shapes that coincide with the collision boxes the reader builds.
#include "Vehicles/Physics.h"

#include "Scene/SceneTestSupport.h"

#include "Scene/PhysicData.h"

using namespace scenetest;
using namespace scenewriters;

namespace {

// Each test writes a one-object mesh and its description to disk, loads them through the scene
// reader and builds the physics bodies. It then compares the rigid body's bounds with the shapes
// it was given.
class PhysicsShapesTest : public SceneTest {
protected:
    /// Loads a one-object .p3d with these shapes and gives it bodies; returns the object.
    CountedPtr<CPGameObject> LoadWithBodies(const std::vector<ShapeRecord>& shapes)
    {
        P3dObject object = QuadObject("Body");
        object.physics.size1 = 2;
        object.physics.size2 = 1;
        object.physics.size3 = 4;
        object.physics.mass = 15;
        object.shapes = shapes;
        WriteMesh("shape.p3d", P3d({object}));
        WriteDescription("shape.rdf", RdfWriter("shape.p3d"));
        CountedPtr<CPGameObject> loaded = Load("shape.rdf");
        // Bodies are made only when loading succeeded. A failed load returns null without touching
        // the simulator, and each test asserts on that null before reading bounds.
        if (loaded) {
            m_physics.InitSimulator();
            // The object is added after the simulator has been initialised, because the bodies are
            // created in the world that InitSimulator makes.
            m_physics.AddObject(loaded, true, 1);
        }
        return loaded;
    }
    // Half the size of the rigid body's bounding box along each world axis. For example, bounds
    // from -0.5 to 0.5 give 0.5. This lets a shape's sizes be read back from the kit.
    static Vector3 HalfExtents(const CountedPtr<CPGameObject>& object)
    {
        KitVec3 low, high;
        KitGetBounds(object->GetPhysicData()->GetRigidBody(), low, high);
        return {(high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2};
    }

    CPPhysics m_physics;
};

// Builds one shape record with mass 1. The diameter defaults to 0, so only tests that pass one get
// a round shape.
ShapeRecord Shape(int32_t type, float s1, float s2, float s3, Quaternion rotation, float diameter = 0)
{
    ShapeRecord shape;
    shape.type = type;
    shape.size1 = s1;
    shape.size2 = s2;
    shape.size3 = s3;
    shape.rotation = rotation;
    shape.diameter = diameter;
    shape.mass = 1;
    return shape;
}

// The tolerance of 1e-4 absorbs float error from turning the shapes into kit shapes.
void ExpectNear(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Sizes 1, 2, 3 come back as half extents 0.5, 1.5, 1.0. So size1 lies along x, size3 along y and
// size2 along z.
TEST_F(PhysicsShapesTest, BoxSizesGoToTheKitAsWidthDepthHeight)
{
    CountedPtr<CPGameObject> object = LoadWithBodies({Shape(0, 1, 2, 3, {0, 0, 0, 1})});
    ASSERT_TRUE(object);
    ExpectNear(HalfExtents(object), {0.5f, 1.5f, 1.0f});
}

TEST_F(PhysicsShapesTest, ATurnedBoxCoincidesWithItsCollisionBox)
{
    // A 3-cycle, which differs from its conjugate: a box turned the wrong way would show other extents.
    CountedPtr<CPGameObject> object = LoadWithBodies({Shape(0, 1, 2, 3, {0.5f, 0.5f, 0.5f, 0.5f})});
    // The rotation (0.5, 0.5, 0.5, 0.5) permutes the axes, so the unturned extents 0.5, 1.5, 1.0
    // become 1.5, 1.0, 0.5.
    ASSERT_TRUE(object);
    ExpectNear(HalfExtents(object), {1.5f, 1.0f, 0.5f});
    ASSERT_EQ(object->GetCollisionBoxes().size(), 1u);
    BoundingVolume box = object->GetCollisionBoxes()[0];
    // Using the local transform as the world one measures the collision box in the object's own
    // frame. The comparison then shows whether the reader and the kit turned the box the same way.
    box.m_world = box.m_local;
    box.Update();
    ExpectNear((box.m_worldMax - box.m_worldMin) * 0.5f, HalfExtents(object));
}

TEST_F(PhysicsShapesTest, ACylinderIsACapsuleAlongLocalY)
{
    // Type 1 with length 2 and diameter 1 gives half extents 0.5, 1.5, 0.5. The radius is 0.5
    // across, and along y the half length is 2/2 plus a 0.5 cap.
    CountedPtr<CPGameObject> object = LoadWithBodies({Shape(1, 0, 2, 0, {0, 0, 0, 1}, 1)});
    ASSERT_TRUE(object);
    ExpectNear(HalfExtents(object), {0.5f, 1.5f, 0.5f});
}

} // namespace
