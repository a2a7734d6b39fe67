/*
 * Tests CPGameObject on the GameObjectTestBase fixture, whose members the tests read to see what
 * objects hand outward: commands to scripts (TakeCommands, commands), world matrices given to
 * parts, animation requests, physics body moves and the kernel's running tasks. Each test builds a
 * small tree with AddChild, then checks several behaviours: lookup by name, refusal of cycles, how
 * UpdateTransform carries a parent's move to its children, and how far each setter and flag
 * reaches. Others cover collision and visibility bounds, and how Activate and Deactivate start and
 * stop scripts, idle tracks and particle tasks. Objects live on the stack unless a test deletes
 * one to see what destruction does.
 */
#include "GameObjectFakes.h"

#include <tinyxml.h>

using namespace fakes;

namespace {

// Names the tests below after CPGameObject; it adds nothing to the shared fixture.
class GameObjectTest : public GameObjectTestBase {};

TEST_F(GameObjectTest, ChildrenWithOneNameAreAllKeptAndTheLaterIsFound)
{
    CPGameObject root("root");
    CPGameObject first("wheel"), second("wheel"), deep("hub"), other("body");
    root.AddChild(&first);
    root.AddChild(&second);
    root.AddChild(&other);
    other.AddChild(&deep);

    ASSERT_EQ(root.GetChildren().size(), 3u);
    EXPECT_EQ(root.GetChildren()[0].Get(), &first);
    EXPECT_EQ(root.GetChildren()[1].Get(), &second);
    // Both wheels are kept in insertion order, and FindChild returns the later one, second.
    EXPECT_EQ(root.FindChild("wheel").Get(), &second);
    // hub hangs under other, so the search goes below direct children.
    EXPECT_EQ(root.FindChild("hub").Get(), &deep);
    EXPECT_FALSE(root.FindChild("root")) << "the object's own name is never compared";
    EXPECT_FALSE(root.FindChild("nothing"));
    EXPECT_EQ(second.GetParent(), &root);

    std::vector<CountedPtr<CPGameObject>> all;
    root.Collect(all);
    std::vector<CPGameObject*> order;
    for (auto& object : all)
        order.push_back(object.Get());
    // Collect puts the object itself first, then its descendants: root, first, second, other,
    // deep.
    EXPECT_EQ(order, (std::vector<CPGameObject*>{&root, &first, &second, &other, &deep}));
}

TEST_F(GameObjectTest, OwnChildrenAreFoundBeforeDeeperOnes)
{
    CPGameObject root("root"), holder("holder"), deepLamp("lamp"), lamp("lamp");
    root.AddChild(&holder);
    holder.AddChild(&deepLamp);
    root.AddChild(&lamp);
    // lamp is root's own child and deepLamp sits a level down; the own child is found although
    // deepLamp was attached first.
    EXPECT_EQ(root.FindChild("lamp").Get(), &lamp);
}

TEST_F(GameObjectTest, ADestroyedChildIsNotFoundAndItsNamesakeTakesItsPlace)
{
    CPGameObject root("root");
    CPGameObject keeper("door");
    root.AddChild(&keeper);
    {
        auto* later = new CPGameObject("door");
        auto* grandchild = new CPGameObject("knob");
        later->AddChild(grandchild);
        root.AddChild(later);
        EXPECT_EQ(root.FindChild("door").Get(), later);
        // Deleting later takes it out of root's children, so the lookup returns keeper again, and
        // knob, reachable only through later, is gone.
        delete later;
        EXPECT_EQ(grandchild->GetParent(), nullptr) << "children of a destroyed object become roots";
        delete grandchild;
    }
    ASSERT_EQ(root.GetChildren().size(), 1u);
    EXPECT_EQ(root.FindChild("door").Get(), &keeper);
    EXPECT_FALSE(root.FindChild("knob"));
}

TEST_F(GameObjectTest, AChildThatWouldContainItsParentIsRefused)
{
    LogCapture log;
    CPGameObject root("root"), child("child");
    root.AddChild(&child);
    // child already hangs under root, so root under child would close a loop; it is refused and
    // logged, and the self-add and null add below are refused too.
    child.AddChild(&root);
    root.AddChild(&root);
    root.AddChild(nullptr);
    EXPECT_TRUE(child.GetChildren().empty());
    // Only the first AddChild took effect.
    EXPECT_EQ(root.GetChildren().size(), 1u);
    EXPECT_TRUE(log.Contains("would contain itself"));
    // With the dirty flag set, the update walks the tree, which ends because no loop got in.
    root.SetDirty(true);
    root.UpdateTransform(); // would never end on a cycle
}

TEST_F(GameObjectTest, ChildrenFollowAMovedParentAfterTheUpdate)
{
    CPGameObject root("root"), child("child");
    root.AddChild(&child);
    child.SetPosition({1, 0, 0});
    // The first update clears the dirty flag and raises the changed flag.
    root.UpdateTransform();
    EXPECT_FALSE(root.IsDirty());
    EXPECT_TRUE(root.IsTransformChanged());

    // A setter marks the object dirty again and lowers the changed flag; world matrices wait for
    // the next update.
    root.SetPosition({0, 10, 0});
    EXPECT_TRUE(root.IsDirty());
    EXPECT_FALSE(root.IsTransformChanged());
    EXPECT_TRUE(MatrixNear(child.GetWorldMatrix(), MatrixTranslation(1, 0, 0))) << "nothing moves before the update";

    root.UpdateTransform();
    // The child's local position stays (1, 0, 0); only its world matrix takes the parent's move,
    // (1, 0, 0) + (0, 10, 0) = (1, 10, 0).
    EXPECT_EQ(child.GetPosition(), (Vector3{1, 0, 0}));
    EXPECT_TRUE(MatrixNear(child.GetWorldMatrix(), MatrixTranslation(1, 10, 0)));

    // A quarter turn of the parent about Z carries the child's offset from +x to +y.
    root.SetRotation({0, 0, std::sin(0.785398163f), std::cos(0.785398163f)});
    root.UpdateTransform();
    // After the update, the child's parent matrix equals the parent's world matrix.
    EXPECT_TRUE(MatrixNear(child.GetParentMatrix(), root.GetWorldMatrix()));
    // The quaternion's half angle of pi/4 makes a quarter turn, carrying the child's (1, 0, 0) to
    // (0, 1, 0); added to the parent's (0, 10, 0), this puts the child's origin at (0, 11, 0).
    const Vector3 at = Vec3TransformCoord({0, 0, 0}, child.GetWorldMatrix());
    EXPECT_TRUE(Near(at.x, 0) && Near(at.y, 11) && Near(at.z, 0)) << at.x << " " << at.y << " " << at.z;
}

TEST_F(GameObjectTest, SettersReachTheLodVariantsAndThePhysicsBody)
{
    CPGameObject farVariant("tree_far"), object("tree"); // the variant outlives the list that holds it
    // The LOD list holds the object itself, with 0, and farVariant, with 100; the setters below
    // reach farVariant through it.
    object.GetLodList().push_back({&object, 0});
    object.GetLodList().push_back({&farVariant, 100});
    object.SetPhysicData(new CPPhysicData);

    object.SetPosition({1, 2, 3});
    object.SetStatic(false);
    object.SetShadow(false);
    EXPECT_EQ(farVariant.GetPosition(), (Vector3{1, 2, 3}));
    EXPECT_FALSE(farVariant.IsStatic());
    EXPECT_FALSE(farVariant.HasShadow());
    // Only SetPosition moves the physics body: one move, to (1, 2, 3), and the static and shadow
    // setters add none.
    ASSERT_EQ(bodyMoves.size(), 1u);
    EXPECT_EQ(bodyMoves[0], (Vector3{1, 2, 3}));

    object.UpdateTransform();
    // UpdateTransform also gives the LOD variant the object's world matrix.
    EXPECT_TRUE(MatrixNear(farVariant.GetWorldMatrix(), MatrixTranslation(1, 2, 3)));
    IPObject* physics = object.GetPhysicData().Object();
    // The body is taken out with an empty value, then freed by the test itself.
    object.SetPhysicData({});
    delete physics;
}

TEST_F(GameObjectTest, FlagsSpreadAsFarAsEachFlagGoes)
{
    CPGameObject root("root"), child("child"), grandchild("grandchild");
    root.AddChild(&child);
    child.AddChild(&grandchild);

    root.SetStatic(false);
    EXPECT_TRUE(child.IsStatic()) << "the static flag stays on its object";
    root.SetShadow(false);
    // Shadow reaches two levels down, to grandchild.
    EXPECT_FALSE(grandchild.HasShadow());
    root.SetVisible(false);
    // Visibility stays on root: child is still visible.
    EXPECT_TRUE(child.IsVisible());

    root.SetStatic(true);
    root.SetScript({});
    EXPECT_TRUE(root.IsStatic()) << "an empty script changes nothing";
    fakes::Task& script = NewTask();
    // A script set on child clears static on child and grandchild, but not on root above it.
    child.SetScript(&script);
    EXPECT_TRUE(root.IsStatic());
    EXPECT_FALSE(child.IsStatic());
    EXPECT_FALSE(grandchild.IsStatic());
    EXPECT_EQ(child.GetScript(), &script);
}

TEST_F(GameObjectTest, BoundsOfAnEmptyBoxListAreTheEmptyBoxUntilAChildBringsBoxes)
{
    CPGameObject root("root"), child("child");
    // An empty box is inverted, with a minimum of 1e6 on each axis above a maximum of -1e6, so the
    // segment through the origin misses it.
    const Vector3 inverted{1000000, 1000000, 1000000};
    EXPECT_EQ(root.GetCollisionBounds().m_minimum, inverted) << "before the first update";
    root.UpdateTransform();
    EXPECT_EQ(root.GetCollisionBounds().m_minimum, inverted);
    EXPECT_EQ(root.GetCollisionBounds().m_maximum, -inverted);
    EXPECT_FALSE(root.GetCollisionBounds().IntersectSegment({0, 0, -5}, {0, 0, 1}, 10));

    child.GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{1, 1, 1});
    child.SetPosition({5, 0, 0});
    root.AddChild(&child);
    root.SetDirty(true);
    root.UpdateTransform();
    const BoundingBox& bounds = root.GetCollisionBounds();
    // The child's box, read as centre (0, 0, 0) with half size (1, 1, 1), spans -1 to 1 in x;
    // moved by the child's 5, it gives 4 to 6 with centre 5 in root's bounds.
    EXPECT_TRUE(Near(bounds.m_minimum.x, 4) && Near(bounds.m_maximum.x, 6)) << bounds.m_minimum.x;
    EXPECT_TRUE(Near(bounds.m_centre.x, 5));

    BoundingVolume own({0, 0, 0}, {2, 2, 2});
    // The volume set here, centre 0 and half size 2, becomes the visibility bounds, so maximum y
    // is 2.
    root.SetBoundingVolume(own);
    EXPECT_TRUE(Near(root.GetVisibilityBounds().m_maximum.y, 2));
}

TEST_F(GameObjectTest, MeshObjectsHandTheirWorldMatrixToTheirPart)
{
    LogCapture log;
    Part part; // parts outlive the objects that hold them
    CPGameObject mesh("mesh"), bare("bare");
    mesh.SetKind(GameObjectKind::Mesh);
    mesh.SetRenderPart(&part);
    mesh.SetPosition({0, 0, 4});
    // A Mesh object with a render part hands the part its world matrix on update, here the move to
    // (0, 0, 4).
    mesh.UpdateTransform();
    ASSERT_EQ(worldMatrices.size(), 1u);
    EXPECT_EQ(worldMatrices[0].part, &part);
    EXPECT_TRUE(MatrixNear(worldMatrices[0].world, MatrixTranslation(0, 0, 4)));

    // bare is a Mesh without a part: two updates hand no matrix over and log the missing part just
    // once.
    bare.SetKind(GameObjectKind::Mesh);
    bare.UpdateTransform();
    bare.SetDirty(true);
    bare.UpdateTransform();
    EXPECT_EQ(worldMatrices.size(), 1u);
    EXPECT_EQ(log.Text().find("without its render part"), log.Text().rfind("without its render part"))
        << "logged once per object";
    // Log lines name the object as CPGameObject - followed by its name.
    EXPECT_TRUE(log.Contains("CPGameObject - bare"));
}

TEST_F(GameObjectTest, ActivationSendsAddObjectOnceAndDeactivationDeleteObject)
{
    CPGameObject root("root"), child("child");
    fakes::Task& script = NewTask();
    fakes::Task& idle = NewTask();
    root.AddChild(&child);
    root.SetScript(&script);
    // AddAnimation under the name idle makes the task child's looping idle track and clears
    // child's static flag.
    child.AddAnimation("idle", &idle);
    EXPECT_TRUE(idle.loop);
    EXPECT_EQ(child.GetIdleTrack().Get(), &idle);
    EXPECT_FALSE(child.IsStatic());

    root.Deactivate();
    EXPECT_TRUE(TakeCommands().empty()) << "deactivating an inactive object does nothing";

    root.Activate(300);
    // The second Activate on an already active object sends no second add_object.
    root.Activate(300);
    // A command holds the script task, the command's name and the handle of the object.
    EXPECT_EQ(TakeCommands(), (std::vector<Command>{{&script, "add_object", Handle(&root)}}));
    EXPECT_TRUE(child.IsActive());
    EXPECT_TRUE(script.IsRunning());
    EXPECT_EQ(script.Priority(), 300);
    EXPECT_TRUE(idle.IsRunning());
    EXPECT_EQ(idle.Priority(), 300);
    // Activation starts root's script and child's idle track, both at the priority 300 given; idle
    // is listed first.
    EXPECT_EQ(kernel.RunningTasks(), (std::vector<IPRunnable*>{&idle, &script}));

    // Deactivation reaches the child, kills its idle track and sends delete_object, while the
    // script keeps running.
    root.Deactivate();
    EXPECT_EQ(TakeCommands(), (std::vector<Command>{{&script, "delete_object", Handle(&root)}}));
    EXPECT_FALSE(child.IsActive());
    EXPECT_TRUE(idle.IsKilled());
    EXPECT_TRUE(script.IsRunning()) << "the script keeps running";

    // AnimationEnd sends animation_end to the script even after deactivation.
    root.AnimationEnd();
    EXPECT_EQ(TakeCommands(), (std::vector<Command>{{&script, "animation_end", Handle(&root)}}));
}

TEST_F(GameObjectTest, WithoutAScriptNothingIsSent)
{
    CPGameObject object("quiet");
    object.Activate(10);
    object.Deactivate();
    object.AnimationEnd();
    // None of these calls, Damage included, sends a command when no script is set.
    object.Damage({}, {}, 5.0f, 0, false);
    EXPECT_TRUE(commands.empty());
}

TEST_F(GameObjectTest, ParticleSystemsRunOnlyWhileTheirObjectIsActiveAndVisible)
{
    fakes::Task& shown = NewTask();
    fakes::Task& hidden = NewTask();
    CPGameObject visible("smoke"), invisible("steam");
    visible.SetKind(GameObjectKind::ParticleSystem);
    visible.SetRenderPart(&shown);
    invisible.SetKind(GameObjectKind::ParticleSystem);
    invisible.SetRenderPart(&hidden);
    // Only the visible particle object starts its task, at the priority passed to Activate, and
    // Deactivate later kills it.
    invisible.SetVisible(false);

    visible.Activate(40);
    invisible.Activate(40);
    EXPECT_TRUE(shown.IsRunning());
    EXPECT_EQ(shown.Priority(), 40);
    EXPECT_FALSE(hidden.IsRunning());

    visible.Deactivate();
    EXPECT_TRUE(shown.IsKilled());
}

TEST_F(GameObjectTest, AParticleObjectWithoutItsTaskIsSkippedAndLoggedOnce)
{
    LogCapture log;
    Part notATask;
    {
        CPGameObject missing("spark"), wrong("ember");
        missing.SetKind(GameObjectKind::ParticleSystem);
        wrong.SetKind(GameObjectKind::ParticleSystem);
        wrong.SetRenderPart(&notATask);
        // Activate, Deactivate, Activate: across the repeats each object logs its problem once,
        // and no task starts.
        for (CPGameObject* object : {&missing, &wrong}) {
            object->Activate(1);
            object->Deactivate();
            object->Activate(1);
        }
    }
    EXPECT_TRUE(log.Contains("CPGameObject - spark: a particle-system object without its task"));
    EXPECT_TRUE(log.Contains("CPGameObject - ember: a particle-system object whose part is not a task"));
    EXPECT_EQ(log.Text().find("spark"), log.Text().rfind("spark"));
    EXPECT_TRUE(kernel.RunningTasks().empty());
}

TEST_F(GameObjectTest, AnimationRequestsGoToAnimatedPartsThroughTheWholeTree)
{
    Part legsPart, armPart;
    CPGameObject root("root"), legs("legs"), arm("arm");
    root.AddChild(&legs);
    legs.AddChild(&arm);
    legs.SetKind(GameObjectKind::Animated);
    legs.SetRenderPart(&legsPart);
    arm.SetKind(GameObjectKind::Mesh); // not animated: passes the request on without using it
    arm.SetRenderPart(&armPart);

    AnimationRequest request;
    request.name = "walk";
    // The request passes from root through legs to arm; only legs, the Animated one, hands it to
    // its part, so one animation is recorded.
    root.SetAnimation(request, false);
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0].part, &legsPart);
    EXPECT_EQ(animations[0].name, "walk");
}

TEST_F(GameObjectTest, DestructionDeactivatesAndLeavesTheParent)
{
    CPGameObject root("root");
    fakes::Task& script = NewTask();
    auto* child = new CPGameObject("child");
    child->SetScript(&script);
    root.AddChild(child);
    root.Activate(5);
    // This drops the add_object sent on activation, leaving only what the deletion sends.
    TakeCommands();
    // The handle is taken before the delete, while child is still live.
    const std::string handle = Handle(child);
    // Deleting the active child sends delete_object to its script and takes it out of root's
    // children.
    delete child;
    EXPECT_EQ(TakeCommands(), (std::vector<Command>{{&script, "delete_object", handle}}));
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_FALSE(root.FindChild("child"));
    // TypeName is CPGameObject - followed by the object's name.
    EXPECT_EQ(root.TypeName(), "CPGameObject - root");
}

TEST_F(GameObjectTest, NewObjectsHoldTheirStartingValues)
{
    CPGameObject object("fresh");
    EXPECT_EQ(object.GetKind(), GameObjectKind::Group);
    EXPECT_EQ(object.GetFlameIndex(), -1);
    EXPECT_TRUE(object.IsDirty());
    EXPECT_TRUE(object.IsVisible() && object.IsCollision() && object.IsStatic() && object.HasShadow());
    EXPECT_TRUE(IsIdentity(object.GetWorldMatrix()) && IsIdentity(object.GetParentMatrix()));
    EXPECT_EQ(object.GetLineColour(), 0xFF4E4E4Eu);
    // The description starts as an XML node with no first child.
    EXPECT_EQ(object.GetDescription().FirstChild(), nullptr);
}

} // namespace
