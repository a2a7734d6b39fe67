/*
 * Exercises CPGameObject copying, ray hit tests, flames, damage forwarding and fire materials
 * against the recording fakes. Each fixture installs a script command sink, the object hooks and
 * the part-call record. Tests then read renderCopies, trackCopies, physicsCopies, materials,
 * commands and enemyCalls to see what the object asked of its parts and hooks. Copies are always
 * made through CopyOf, which builds a fresh object with the source's name and then calls CopyFrom.
 */
#include "GameObjectFakes.h"

#include <tinyxml.h>

using namespace fakes;

namespace {

class GameObjectCopyTest : public GameObjectTestBase {};

/// A copy made the way callers make one: constructed with the source's name, then CopyFrom.
std::unique_ptr<CPGameObject> CopyOf(CPGameObject& source)
{
    auto copy = std::make_unique<CPGameObject>(source.GetName());
    // A refused copy is reported as a test failure, but the object is still returned so the test
    // can go on checking it.
    EXPECT_TRUE(copy->CopyFrom(&source));
    return copy;
}

TEST_F(GameObjectCopyTest, ACopiedTreeKeepsOrderNamesKindsAndParents)
{
    Part bodyPart, lampPart;
    CPGameObject root("car"), body("body"), lamp("lamp"), wheel1("wheel"), wheel2("wheel");
    root.AddChild(&body);
    root.AddChild(&wheel1);
    root.AddChild(&wheel2);
    body.AddChild(&lamp);
    body.SetKind(GameObjectKind::Mesh);
    body.SetRenderPart(&bodyPart);
    lamp.SetKind(GameObjectKind::Light);
    lamp.SetRenderPart(&lampPart);
    wheel2.SetKind(GameObjectKind::Sprite);
    wheel2.SetRenderPart(&bodyPart);
    root.SetPosition({3, 0, 0});
    root.SetFlameIndex(2);
    root.SetVisible(false);
    root.GetDescription().Parse("<car mass=\"1200\"/>");
    root.SetParamText("not copied");
    // The source's world matrices are computed here so the copy's matrices, compared below, have a
    // real position to match.
    root.UpdateTransform();

    auto copy = CopyOf(root);
    std::vector<CountedPtr<CPGameObject>> original, copied;
    // Collect lists the tree depth first, parents before children: car, body, lamp, wheel, wheel.
    // The same index therefore names matching nodes in both lists, and the parent checks below
    // depend on that order.
    root.Collect(original);
    copy->Collect(copied);
    ASSERT_EQ(copied.size(), original.size());
    for (size_t i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(copied[i].Get(), original[i].Get());
        EXPECT_EQ(copied[i]->GetName(), original[i]->GetName());
        EXPECT_EQ(copied[i]->GetKind(), original[i]->GetKind());
        EXPECT_TRUE(MatrixNear(copied[i]->GetWorldMatrix(), original[i]->GetWorldMatrix()));
        if (i > 0) {
            EXPECT_NE(copied[i]->GetParent(), nullptr);
        }
    }
    EXPECT_EQ(copied[1]->GetParent(), copy.get());
    EXPECT_EQ(copied[2]->GetParent(), copied[1].Get());
    // Two children share the name "wheel". The copy's FindChild returns index 4, the second wheel,
    // so the later namesake replaces the earlier one in the name lookup.
    EXPECT_EQ(copy->FindChild("wheel").Get(), copied[4].Get()) << "the later namesake is filed";
    EXPECT_EQ(copy->GetFlameIndex(), 2);
    EXPECT_FALSE(copy->IsVisible());
    // The copy starts inactive. It is not dirty, because its world matrices already match the
    // source's. Param text is not carried over.
    EXPECT_FALSE(copy->IsActive());
    EXPECT_FALSE(copy->IsDirty());
    EXPECT_EQ(copy->GetParamText(), "");
    ASSERT_NE(copy->GetDescription().RootElement(), nullptr);
    EXPECT_STREQ(copy->GetDescription().RootElement()->Attribute("mass"), "1200");
    // The description is parsed into a separate XML document: same attribute value, different root
    // element.
    EXPECT_NE(copy->GetDescription().RootElement(), root.GetDescription().RootElement());
}

TEST_F(GameObjectCopyTest, EachKindsPartIsCopiedOnceForTheNewOwner)
{
    Part mesh, animated, light, sprite, plain;
    fakes::Task& particles = NewTask();
    struct Case {
        GameObjectKind kind;
        IPObject* part;
    };
    const Case cases[] = {{GameObjectKind::Mesh, &mesh},
                          {GameObjectKind::Animated, &animated},
                          {GameObjectKind::Light, &light},
                          {GameObjectKind::Sprite, &sprite},
                          {GameObjectKind::Group, &plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Cleared for each case so the size check counts only this case's copy.
        renderCopies.clear();
        CPGameObject source("source");
        source.SetKind(c.kind);
        source.SetRenderPart(c.part);
        auto copy = CopyOf(source);
        // A Group's part is not copied, even when one is set on the source.
        if (c.kind == GameObjectKind::Group) {
            EXPECT_TRUE(renderCopies.empty());
            EXPECT_FALSE(copy->GetRenderPart());
            continue;
        }
        // Every other render kind makes exactly one CloneFor call. That call receives the copy as
        // owner, and the kind is already set on the copy when it happens.
        ASSERT_EQ(renderCopies.size(), 1u);
        EXPECT_EQ(renderCopies[0].source, c.part);
        EXPECT_EQ(renderCopies[0].kind, c.kind);
        EXPECT_EQ(renderCopies[0].owner, copy.get());
        auto* made = dynamic_cast<Part*>(copy->GetRenderPart().Get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->owner, copy.get());
    }

    // A particle system is copied through the task's Clone rather than CloneFor. The fixture's
    // attachParticleSystem hook then records the copy as the clone's attached object.
    CPGameObject smoke("smoke");
    smoke.SetKind(GameObjectKind::ParticleSystem);
    smoke.SetRenderPart(&particles);
    auto copy = CopyOf(smoke);
    EXPECT_EQ(particles.clones, 1);
    auto* clone = dynamic_cast<fakes::Task*>(copy->GetRenderPart().Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->cloneOf, &particles);
    EXPECT_EQ(clone->attached, copy.get());
}

TEST_F(GameObjectCopyTest, TracksAndPhysicsAreCopiedForTheCopy)
{
    fakes::Task& idle = NewTask();
    fakes::Task& wave = NewTask();
    CPPhysicData physics;
    physics.mass = 15;
    CPGameObject source("flag");
    source.AddAnimation("idle", &idle);
    source.AddAnimation("wave", &wave);
    source.SetPhysicData(&physics);

    auto copy = CopyOf(source);
    // There is one CloneFor per animation track, both with the copy as owner.
    ASSERT_EQ(trackCopies.size(), 2u);
    EXPECT_EQ(trackCopies[0].owner, copy.get());
    auto* copiedIdle = dynamic_cast<fakes::Task*>(copy->GetIdleTrack().Get());
    ASSERT_NE(copiedIdle, nullptr);
    EXPECT_EQ(copiedIdle->cloneOf, &idle);
    // The fake task defaults loop to false, so this shows that the copy calls SetLoop(true) on its
    // idle track.
    EXPECT_TRUE(copiedIdle->loop) << "the copy's idle track loops again";
    EXPECT_TRUE(copy->HasAnimations());
    EXPECT_FALSE(copy->IsStatic());
    ASSERT_TRUE(copy->GetPhysicData());
    EXPECT_NE(copy->GetPhysicData().Get(), &physics);
    EXPECT_EQ(copy->GetPhysicData()->mass, 15);
    ASSERT_EQ(physicsCopies.size(), 1u);
    EXPECT_EQ(physicsCopies[0].owner, copy.get());
    // Drops the source's counted reference to the stack-held physics data before the test ends.
    source.SetPhysicData({});
}

/// A track of a class without the part interface.
class PlainTrack : public IPRunnable {
public:
    void Update() override {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "PlainTrack"; }
    int32_t TaskKind() const override { return 1; }
};

TEST_F(GameObjectCopyTest, PartsWithoutThePartInterfaceAreLeftOutOfTheCopy)
{
    // Hooks are emptied, so the copy and the later transform, fire-material and flame calls must
    // cope with no hooks and with missing parts.
    GetGameObjectHooks() = GameObjectHooks{};
    LogCapture log;
    PlainPart part;
    PlainTrack track;
    CPGameObject first("first"), second("second");
    // Two sources are copied in turn so the log can show how often the render-part message
    // appears.
    for (CPGameObject* source : {&first, &second}) {
        source->SetKind(GameObjectKind::Mesh);
        source->SetRenderPart(&part);
        source->AddAnimation("spin", &track);
        auto copy = CopyOf(*source);
        EXPECT_FALSE(copy->GetRenderPart());
        EXPECT_FALSE(copy->GetAnimation("spin"));
        copy->UpdateTransform();
        copy->ApplyFireMaterial();
        copy->Flame();
    }
    // The first and last positions match only if the message appears at most once across both
    // copies.
    EXPECT_EQ(log.Text().find("no render part can be made"), log.Text().rfind("no render part can be made"))
        << "reported once per run";
    EXPECT_TRUE(log.Contains("no keyframe track can be made"));
}

TEST_F(GameObjectCopyTest, CopiedBoxesKeepOnlyTheirSizeAndFollowTheCopy)
{
    CPGameObject source("crate");
    BoundingVolume box({0, 0, 1}, {1, 2, 3});
    // The rotation and offset in the box's local matrix are not carried into the copy.
    box.m_local = MatrixRotationZ(1.0f) * MatrixTranslation(7, 0, 0);
    source.GetCollisionBoxes().push_back(box);
    source.SetPosition({0, 10, 0});
    source.UpdateTransform();

    auto copy = CopyOf(source);
    ASSERT_EQ(copy->GetCollisionBoxes().size(), 1u);
    const BoundingVolume& copied = copy->GetCollisionBoxes()[0];
    EXPECT_TRUE(IsIdentity(copied.m_local));
    EXPECT_EQ(copied.m_centre, (Vector3{0, 0, 1}));
    EXPECT_EQ(copied.m_halfExtents, (Vector3{1, 2, 3}));
    // The centre (0,0,1) with half extents (1,2,3), moved by the copy's y of 10, gives a minimum y
    // of 10 - 2 = 8 and a maximum z of 1 + 3 = 4.
    EXPECT_TRUE(MatrixNear(copied.m_world, MatrixTranslation(0, 10, 0)));
    EXPECT_TRUE(Near(copy->GetCollisionBounds().m_minimum.y, 8));
    EXPECT_TRUE(Near(copy->GetCollisionBounds().m_maximum.z, 4));
}

TEST_F(GameObjectCopyTest, TheCopySharesTheScriptOfItsSource)
{
    fakes::Task& script = NewTask();
    CPGameObject source("guard");
    source.SetScript(&script);
    auto copy = CopyOf(source);
    // The script is shared, not cloned.
    EXPECT_EQ(copy->GetScript(), &script);
    copy->Activate(50);
    source.Activate(50);
    // Each Activate sends "add_object" to the shared script with that object's handle, in call
    // order.
    EXPECT_EQ(TakeCommands(), (std::vector<Command>{{&script, "add_object", Handle(copy.get())},
                                                    {&script, "add_object", Handle(&source)}}));
}

TEST_F(GameObjectCopyTest, CopyingAnObjectIntoItselfIsRefused)
{
    LogCapture log;
    CPGameObject object("loop"), child("child");
    object.AddChild(&child);
    // Copying an object into itself and copying from null both return false and leave the children
    // untouched.
    EXPECT_FALSE(object.CopyFrom(&object));
    EXPECT_FALSE(object.CopyFrom(nullptr));
    EXPECT_EQ(object.GetChildren().size(), 1u);
    EXPECT_TRUE(log.Contains("CopyFrom of the object itself refused"));
}

TEST_F(GameObjectCopyTest, CopyingAParentIntoItsOwnChildEnds)
{
    CPGameObject parent("parent"), child("child");
    parent.AddChild(&child);
    // The source's subtree contains the target, yet the copy finishes. The target takes the
    // parent's name and ends with one child named "child".
    EXPECT_TRUE(child.CopyFrom(&parent));
    EXPECT_EQ(child.GetName(), "parent");
    ASSERT_EQ(child.GetChildren().size(), 1u);
    EXPECT_EQ(child.GetChildren()[0]->GetName(), "child");
}

TEST_F(GameObjectCopyTest, ACopyDeletesWhatItMadeWhenItGoes)
{
    fakes::Task& particles = NewTask();
    Part part;
    CPGameObject source("tree"), leaf("leaf"), smoke("smoke");
    source.AddChild(&leaf);
    source.AddChild(&smoke);
    leaf.SetKind(GameObjectKind::Mesh);
    leaf.SetRenderPart(&part);
    smoke.SetKind(GameObjectKind::ParticleSystem);
    smoke.SetRenderPart(&particles);

    const size_t before = LiveObjects().size();
    {
        auto copy = CopyOf(source);
        // Activation starts the copied particle system in the kernel. The leaf's part copy and the
        // task clone add to the live object count.
        copy->Activate(10);
        EXPECT_EQ(kernel.RunningTasks().size(), 1u) << "the copied particle system runs";
        EXPECT_GT(LiveObjects().size(), before);
    }
    // Destroying the copy releases everything it made and removes its task from the kernel.
    EXPECT_EQ(LiveObjects().size(), before);
    EXPECT_TRUE(kernel.RunningTasks().empty());
}

TEST_F(GameObjectCopyTest, ScriptOwnerIsTheNearestObjectWithAScript)
{
    fakes::Task& script = NewTask();
    CPGameObject root("root"), middle("middle"), leaf("leaf"), lone("lone");
    root.AddChild(&middle);
    middle.AddChild(&leaf);
    // GetScriptOwner walks up from the object itself to the nearest holder of a script. With no
    // script anywhere it ends at the tree's top, and a lone object is its own owner.
    EXPECT_EQ(leaf.GetScriptOwner().Get(), &root) << "without scripts the root";
    EXPECT_EQ(lone.GetScriptOwner().Get(), &lone);
    middle.SetScript(&script);
    EXPECT_EQ(leaf.GetScriptOwner().Get(), &middle);
    EXPECT_EQ(middle.GetScriptOwner().Get(), &middle);
}

/// A tree of boxes for ray tests: boxes of half extent 1 at the given x positions along the x axis.
class HitTestTest : public GameObjectTestBase {
protected:
    // The child's unit box sits at world x 20, spanning 19 to 21, behind whatever boxes Build
    // gives the root.
    HitTestTest()
    {
        root.AddChild(&child);
        child.GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{1, 1, 1});
        child.SetPosition({20, 0, 0});
    }
    void Build(std::initializer_list<float> xs)
    {
        root.GetCollisionBoxes().clear();
        for (float x : xs)
            root.GetCollisionBoxes().emplace_back(Vector3{x, 0, 0}, Vector3{1, 1, 1});
        // Marking the root dirty makes UpdateTransform recompute the world boxes after the list is
        // replaced.
        root.SetDirty(true);
        root.UpdateTransform();
    }
    // Rays start at x = -10 and point along +x, with the given length.
    RayQuery Ray(float length)
    {
        RayQuery query;
        query.origin = {-10, 0, 0};
        query.direction = {1, 0, 0};
        query.distance = length;
        return query;
    }

    CPGameObject root{"root"};
    CPGameObject child{"child"};
};

TEST_F(HitTestTest, TheNearerBoxWinsInEitherOrder)
{
    for (auto xs : {std::initializer_list<float>{5, 0}, std::initializer_list<float>{0, 5}}) {
        Build(xs);
        RayQuery query = Ray(100);
        EXPECT_TRUE(root.HitTest(query));
        // The box at 0 spans -1 to 1, so its near face is 9 from the origin. The box at 5 would be
        // hit at 14, so 9 wins in either listing order.
        EXPECT_TRUE(Near(query.distance, 9)) << query.distance; // the face at x = -1
        EXPECT_TRUE(Near(query.hitPoint.x, -1) && Near(query.hitPoint.y, 0)) << "the nearest hit's point";
        EXPECT_EQ(query.hitObject.Get(), &root);
        // A point with x = -1 on the hit plane gives -1·a + w = 0, which places it on the -x face.
        EXPECT_TRUE(Near(query.hitPlane.x * -1 + query.hitPlane.w, 0)) << "the -x face's plane";
    }
}

TEST_F(HitTestTest, ChildrenAreTestedBehindTheirParentsBoxes)
{
    Build({});
    RayQuery query = Ray(100);
    EXPECT_TRUE(root.HitTest(query));
    EXPECT_EQ(query.hitObject.Get(), &child);
    EXPECT_EQ(query.hitOwner.Get(), &root) << "no script anywhere: the root owns the hit";
    // With no root boxes the ray reaches the child's face at x 19, which is 29 from the origin.
    EXPECT_TRUE(Near(query.distance, 29));
    EXPECT_TRUE(Near(query.hitPoint.x, 19));

    RayQuery shortRay = Ray(20);
    shortRay.hitPoint = {7, 7, 7};
    // A ray of length 20 ends at x 10, short of the child, so it misses. The hit point preset to
    // 7s stays unchanged.
    EXPECT_FALSE(root.HitTest(shortRay));
    EXPECT_FALSE(shortRay.hitObject);
    EXPECT_TRUE(Near(shortRay.hitPoint.x, 7)) << "a miss leaves the hit point alone";
}

TEST_F(HitTestTest, NothingIsHitWithoutCollisionOrLengthOrWhenIgnored)
{
    Build({0});
    struct Case {
        const char* what;
        float length;
        bool rootCollision;
        CPGameObject* ignore;
        bool hit;
    };
    // Zero, negative and NaN lengths all miss. Collision off at the root, or ignoring the root,
    // also hides the child, because the ray would otherwise reach it at 29.
    const Case cases[] = {
        {"plain", 100, true, nullptr, true},
        {"zero length", 0, true, nullptr, false},
        {"negative length", -50, true, nullptr, false},
        {"NaN length", std::nanf(""), true, nullptr, false},
        {"collision off at the root hides the subtree", 100, false, nullptr, false},
        {"the root ignored", 100, true, &root, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.SetCollision(c.rootCollision);
        RayQuery query = Ray(c.length);
        query.ignoreObject = c.ignore;
        EXPECT_EQ(root.HitTest(query), c.hit);
        EXPECT_EQ(static_cast<bool>(query.hitObject), c.hit);
    }
    // Collision is restored, then only the child is ignored: the root's own box at 0 is still hit.
    root.SetCollision(true);
    RayQuery query = Ray(100);
    query.ignoreObject = &child;
    EXPECT_TRUE(root.HitTest(query));
    EXPECT_EQ(query.hitObject.Get(), &root);
}

TEST_F(GameObjectCopyTest, FlameStartsOnceAndReachesChildren)
{
    fakes::Task& fire = NewTask();
    flames = {&fire};
    CPGameObject house("house"), roof("roof"), chimney("chimney");
    house.AddChild(&roof);
    house.AddChild(&chimney);
    roof.SetFlameIndex(0);
    // Index 7 is past the one-entry table, so the fixture's flamePrototype hook returns null and
    // the chimney gets no flame.
    chimney.SetFlameIndex(7); // not in the table
    roof.SetPosition({0, 0, 5});

    LogCapture log;
    house.Flame();
    EXPECT_EQ(fire.clones, 1);
    ASSERT_EQ(roof.GetChildren().size(), 1u);
    CPGameObject* flame = roof.GetChildren()[0].Get();
    EXPECT_EQ(flame->GetName(), "flame");
    EXPECT_EQ(flame->GetKind(), GameObjectKind::ParticleSystem);
    auto* task = dynamic_cast<fakes::Task*>(flame->GetRenderPart().Get());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->attached, flame);
    // The flame's task runs at priority 200 and is the only task the kernel runs.
    EXPECT_EQ(task->Priority(), 200);
    EXPECT_EQ(kernel.RunningTasks(), (std::vector<IPRunnable*>{task}));
    // The flame child sits at the roof's position (0,0,5), although no UpdateTransform was called
    // before Flame.
    EXPECT_TRUE(MatrixNear(flame->GetWorldMatrix(), MatrixTranslation(0, 0, 5)));
    // The roof's flame index is reset to -1. This is why the second Flame below clones nothing.
    EXPECT_EQ(roof.GetFlameIndex(), -1);
    EXPECT_TRUE(chimney.GetChildren().empty());
    EXPECT_TRUE(log.Contains("CPGameObject - chimney: flame 7 is not in the flames table"));

    house.Flame();
    EXPECT_EQ(fire.clones, 1) << "an object catches fire once";
    EXPECT_EQ(roof.GetChildren().size(), 1u);
}

TEST_F(GameObjectCopyTest, ABurningObjectTakesItsFlameWithItWhenItGoes)
{
    fakes::Task& fire = NewTask();
    flames = {&fire};
    const size_t before = LiveObjects().size();
    {
        CPGameObject barrel("barrel");
        barrel.SetFlameIndex(0);
        barrel.Flame();
        EXPECT_EQ(kernel.RunningTasks().size(), 1u);
    }
    EXPECT_EQ(LiveObjects().size(), before);
    // The flame child and its running task go with the barrel.
    EXPECT_TRUE(kernel.RunningTasks().empty());
}

TEST_F(GameObjectCopyTest, DamageReachesTheScriptUnlessSilentAndAlwaysTheEnemy)
{
    fakes::Task& script = NewTask();
    EnemyController enemy;
    enemy.id = 4;
    CPGameObject target("target");
    target.SetScript(&script);
    target.SetEnemyController(&enemy);

    // The silent flag (true) keeps the damage command from the script.
    target.Damage({1, 2, 3}, {0, 0, -1}, 12.345f, 77, true);
    EXPECT_TRUE(TakeCommands().empty());
    target.Damage({1, 2, 3}, {0, 0, -1}, 12.345f, 77, false);
    target.Damage({}, {}, -0.5f, 0, false);
    // The amount is sent to the script with two decimals: 12.345 becomes "12.35" and -0.5 becomes
    // "-0.50".
    EXPECT_EQ(TakeCommands(), (std::vector<Command>{{&script, "damage", "12.35"}, {&script, "damage", "-0.50"}}));
    ASSERT_EQ(enemyCalls.size(), 3u);
    // The enemy controller receives all three calls, the silent one included. It gets the
    // unrounded amount, and its noEffect and oilOnly flags are both printed as 0.
    EXPECT_EQ(enemyCalls[0], "damage 4 (1,2,3) (0,0,-1) 12.345 0 0");

    target.PartAction();
    target.OnPartAnimation();
    EXPECT_EQ(enemyCalls.back(), "end 4");
    // PartAction maps to the attack step and OnPartAnimation to the animation end, so they are
    // recorded at indices 3 and 4.
    EXPECT_EQ(enemyCalls[3], "attack 4");
    target.SetEnemyController(nullptr);
    target.PartAction();
    // With the controller removed, PartAction calls no enemy hook and the record stays at five.
    EXPECT_EQ(enemyCalls.size(), 5u);
}

TEST_F(GameObjectCopyTest, FireMaterialGoesToMeshAndAnimatedPartsOfTheSubtree)
{
    CPMaterial fireMaterial;
    Part meshPart, animatedPart, lightPart;
    CPGameObject root("root"), mesh("mesh"), animated("animated"), light("light"), bare("bare");
    root.AddChild(&mesh);
    mesh.AddChild(&animated);
    root.AddChild(&light);
    root.AddChild(&bare);
    mesh.SetKind(GameObjectKind::Mesh);
    mesh.SetRenderPart(&meshPart);
    animated.SetKind(GameObjectKind::Animated);
    animated.SetRenderPart(&animatedPart);
    light.SetKind(GameObjectKind::Light);
    light.SetRenderPart(&lightPart);
    // With no flame material set, this object is skipped.
    bare.SetKind(GameObjectKind::Mesh); // no flame material: keeps its own
    for (CPGameObject* object : {&mesh, &animated, &light})
        object->SetFlameMaterial(&fireMaterial);

    root.ApplyFireMaterial();
    // Only the Mesh and Animated parts with a flame material get SetMaterial, in tree order. The
    // Light is skipped by its kind.
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0].part, &meshPart);
    EXPECT_EQ(materials[1].part, &animatedPart);
    EXPECT_EQ(materials[1].material, &fireMaterial);
}

} // namespace
