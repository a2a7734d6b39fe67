// The script functions on game objects: position, rotation, boxes and copies.

#include "GameTestSupport.h"

#include "Core/GameObjectHooks.h"
#include "Game/ClonedObjects.h"
#include "Scene/PhysicData.h"
#include "Script/ScriptArgs.h"

#include <cmath>
#include <vector>

namespace {

// Each test gets a script global `crate` that is a handle to an object the fixture owns. It also
// gets a ClonedObjects owner that Clone adds its copies to, and a saved copy of the object hooks,
// so a test may replace them.
class ObjectScripts : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // Tests swap in hooks whose lambdas capture local vectors by reference. The saved hooks
        // are put back in TearDown, so no later call reaches a finished test's locals.
        m_savedHooks = GetGameObjectHooks();
        // Clone puts its copies in the registered owner. WithoutAnOwnerCloneCopiesNothing unsets
        // it to show that no copy is made without one.
        SetClonedObjects(&m_clones);
        m_object = std::make_unique<CPGameObject>("crate");
        PushObject(L, m_object.get());
        lua_setglobal(L, "crate");
    }
    void TearDown() override
    {
        // The owner is unregistered before its copies are deleted, and the copies go before the
        // fixture's own object.
        SetClonedObjects(nullptr);
        m_clones.DeleteAll();
        m_object.reset();
        GetGameObjectHooks() = m_savedHooks;
        GameTest::TearDown();
    }

    ClonedObjects m_clones;
    std::unique_ptr<CPGameObject> m_object;
    GameObjectHooks m_savedHooks;
};

} // namespace

TEST_F(ObjectScripts, SetPositionMovesTheObjectItsBodyAndItsTransform)
{
    // The body lives on the stack. The object keeps a PartPtr to it, so the test detaches it again
    // before returning.
    CPPhysicData physics(m_object.get());
    m_object->SetPhysicData(PartPtr<CPPhysicData>(&physics));
    std::vector<Vector3> moved;
    // Every position handed to the body is recorded, so a refused call shows up as no new entry.
    GetGameObjectHooks().movePhysicsBody = [&](CPPhysicData&, const Vector3& p) { moved.push_back(p); };

    ASSERT_EQ(Run("SetPosition(crate, 1, 2, 3); x, y, z = GetPosition(crate)"), "");
    EXPECT_EQ(Global("x") + "," + Global("y") + "," + Global("z"), "1,2,3");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_FLOAT_EQ(moved[0].z, 3);
    // Row 3 of the world matrix carries the translation. Its y of 2 shows the transform was
    // rebuilt by SetPosition itself.
    EXPECT_FALSE(m_object->IsDirty()) << "the transform is brought up to date";
    EXPECT_FLOAT_EQ(m_object->GetWorldMatrix().m[3][1], 2);

    LogCapture log;
    // A NaN x, an infinite y and a nil object are each refused. The position keeps its x of 1, the
    // body is not moved again, and the log names SetPosition.
    ASSERT_EQ(Run("SetPosition(crate, 0/0, 0, 0); SetPosition(crate, 1, 1/0, 0); SetPosition(nil, 5, 5, 5)"), "");
    EXPECT_FLOAT_EQ(m_object->GetPosition().x, 1);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_TRUE(log.Contains("SetPosition"));
    m_object->SetPhysicData(nullptr);
}

TEST_F(ObjectScripts, WithoutAnObjectPositionAndBoxAreZeros)
{
    // With no argument or with nil, GetPosition still returns three values, all 0. GetBBoxInfo
    // with no object or with a number returns nine values that sum to 0.
    ASSERT_EQ(Run("n = select('#', GetPosition()); a, b, c = GetPosition(nil);"
                  "m = select('#', GetBBoxInfo()); s = 0; for _, v in ipairs({GetBBoxInfo(42)}) do s = s + v end"),
              "");
    EXPECT_EQ(Global("n"), "3");
    EXPECT_EQ(Global("a") + Global("b") + Global("c"), "000");
    EXPECT_EQ(Global("m"), "9");
    EXPECT_EQ(Global("s"), "0");
}

TEST_F(ObjectScripts, SetRotationTurnsByXThenYThenZ)
{
    CPPhysicData physics(m_object.get());
    m_object->SetPhysicData(PartPtr<CPPhysicData>(&physics));
    std::vector<Quaternion> turned;
    GetGameObjectHooks().turnPhysicsBody = [&](CPPhysicData&, const Quaternion& q) { turned.push_back(q); };

    // A turn about x alone gives the quaternion (sin a/2, 0, 0, cos a/2). For a = 0.5 that is
    // about (0.2474, 0, 0, 0.9689). The value -1 checks a negative angle and 2 one past a right
    // angle.
    for (float a : {0.5f, 2.0f, -1.0f}) {
        ASSERT_EQ(Run("SetRotation(crate, " + std::to_string(a) + ", 0, 0)"), "");
        const Quaternion& q = m_object->GetRotation();
        EXPECT_NEAR(q.x, std::sin(a / 2), 1e-6) << a;
        EXPECT_NEAR(q.y, 0, 1e-6);
        EXPECT_NEAR(q.z, 0, 1e-6);
        EXPECT_NEAR(q.w, std::cos(a / 2), 1e-6);
        ASSERT_FALSE(turned.empty());
        EXPECT_NEAR(turned.back().x, q.x, 1e-7) << "the body turns with the object";
        EXPECT_NEAR(turned.back().w, q.w, 1e-7);
    }

    // Each angle about its own axis, and a combination against the matrices it stands for.
    ASSERT_EQ(Run("SetRotation(crate, 0, 0.8, 0)"), "");
    // A turn of 0.8 about y gives y = sin 0.4.
    EXPECT_NEAR(m_object->GetRotation().y, std::sin(0.4f), 1e-6);
    ASSERT_EQ(Run("SetRotation(crate, 0, 0, -3)"), "");
    // Only the size of z is compared, since a turn of -3 may come out with either sign of the
    // quaternion.
    EXPECT_NEAR(std::fabs(m_object->GetRotation().z), std::sin(1.5f), 1e-6);
    ASSERT_EQ(Run("SetRotation(crate, 0.3, -1.2, 2.9)"), "");
    // Three non-zero angles pin down the order: the quaternion's matrix must equal X times Y times
    // Z. Only the 3 by 3 rotation part is compared.
    const Matrix expected = MatrixRotationX(0.3f) * MatrixRotationY(-1.2f) * MatrixRotationZ(2.9f);
    const Matrix actual = MatrixRotationQuaternion(m_object->GetRotation());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5) << r << c;
    EXPECT_FALSE(m_object->IsDirty());

    // Counting the turns so far lets the refused calls below be seen to add none.
    const size_t turns = turned.size();
    LogCapture log;
    ASSERT_EQ(Run("SetRotation(crate, 1/0, 0, 0); SetRotation(nil, 1, 0, 0)"), "");
    EXPECT_EQ(turned.size(), turns);
    EXPECT_TRUE(log.Contains("SetRotation"));
    m_object->SetPhysicData(nullptr);
}

TEST_F(ObjectScripts, BoxInfoIsTheVisibilityBounds)
{
    // The centre has a z of 1, the box a z half-size of 4, and the object stands at z 30. So the
    // top lies at 30 + 1 + 4 = 35, as checked at the end.
    m_object->SetBoundingVolume(BoundingVolume({0, 0, 1}, {2, 3, 4}));
    m_object->SetPosition({10, 20, 30});
    m_object->UpdateTransform();
    const BoundingBox& box = m_object->GetVisibilityBounds();
    // The table r holds the nine values as centre, minimum and maximum, each as x, y, z, matched
    // in that order.
    ASSERT_EQ(Run("r = {GetBBoxInfo(crate)}"), "");
    const float expected[9] = {box.m_centre.x,  box.m_centre.y,  box.m_centre.z,  box.m_minimum.x, box.m_minimum.y,
                               box.m_minimum.z, box.m_maximum.x, box.m_maximum.y, box.m_maximum.z};
    for (int i = 0; i < 9; ++i) {
        // Lua tables start at 1, so value i is read as r[i + 1].
        ASSERT_EQ(Run("v = r[" + std::to_string(i + 1) + "]"), "");
        EXPECT_FLOAT_EQ(std::stof(Global("v")), expected[i]) << i;
    }
    EXPECT_FLOAT_EQ(box.m_maximum.z, 35) << "the box follows the object";
}

TEST_F(ObjectScripts, CloneMakesAKeptCopyWithTheSameNameAndNoParent)
{
    // Children outlive their parents: references between objects never destroy.
    CPGameObject child("lid");
    CPGameObject crate("crate");
    CPGameObject parent("shelf");
    parent.AddChild(CountedPtr<CPGameObject>(&crate));
    crate.AddChild(CountedPtr<CPGameObject>(&child));
    PushObject(L, &crate);
    lua_setglobal(L, "crate");

    // A copy can itself be cloned, so the owner ends with two copies. Clone(nil) still gives a
    // handle that names no object, and `same` compares the copy's handle with the original's.
    ASSERT_EQ(Run("copy = Clone(crate); other = Clone(copy); same = copy == crate;"
                  "none = Clone(nil); t = type(none); x = GetPosition(none)"),
              "");
    lua_getglobal(L, "copy");
    CPGameObject* copy = ArgObject<CPGameObject>(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &crate);
    EXPECT_EQ(copy->GetName(), "crate");
    EXPECT_EQ(copy->GetParent(), nullptr);
    ASSERT_EQ(copy->GetChildren().size(), 1u);
    EXPECT_EQ(copy->GetChildren()[0]->GetName(), "lid");
    // The child is copied into a new object rather than shared with the original.
    EXPECT_NE(copy->GetChildren()[0].Get(), &child) << "a deep copy";
    EXPECT_EQ(Global("same"), "false");
    EXPECT_EQ(Global("t"), "userdata") << "no copy is still a handle";
    EXPECT_EQ(m_clones.Count(), 2u);

    // Deleting the copies leaves the script's handle in place, and GetPosition through it then
    // falls back to zeros.
    m_clones.DeleteAll();
    EXPECT_EQ(m_clones.Count(), 0u);
    ASSERT_EQ(Run("x, y, z = GetPosition(copy)"), "");
    EXPECT_EQ(Global("x"), "0") << "a deleted copy's handle names nothing";
}

TEST_F(ObjectScripts, TheRacePathCountIsOne)
{
    // The count is asked with only the crate set up and still comes back as 1.
    ASSERT_EQ(Run("n = GetSplineLineCount()"), "");
    EXPECT_EQ(Global("n"), "1");
}

TEST_F(ObjectScripts, WithoutAnOwnerCloneCopiesNothing)
{
    // With no owner registered, Clone returns a handle naming nothing. The owner is set back
    // before the checks, so TearDown finds it as usual.
    SetClonedObjects(nullptr);
    ASSERT_EQ(Run("copy = Clone(crate)"), "");
    SetClonedObjects(&m_clones);
    lua_getglobal(L, "copy");
    EXPECT_EQ(ArgObject<CPGameObject>(L, -1), nullptr);
    lua_pop(L, 1);
    EXPECT_EQ(m_clones.Count(), 0u);
}
