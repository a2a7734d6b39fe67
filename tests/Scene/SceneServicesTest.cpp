/*
 * Tests the scene services installed into the engine. A copied game object tree gives each copied
 * node its own render part and physics record, owned by the copy and destroyed with it. The render
 * hooks reach light data, terrain candidates and decal geometry. Installing the subsystems again
 * and again, into more than one description manager, still makes one copy of each part. The
 * fixture resets the game object and render hook tables after the base TearDown, so later tests
 * start without them.
 */
#include "SceneTestSupport.h"

#include "Render/RenderHooks.h"
#include "Render/RenderInstaller.h"
#include "Scene/AnimatedMeshReader.h"
#include "Scene/AnimatedObject.h"
#include "Scene/PartAnimation.h"
#include "Scene/Light.h"
#include "Scene/ParticleSystem.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"
#include "Scene/SceneServices.h"
#include "Scene/Sprite.h"
#include "Script/ScriptManager.h"

#include <map>

using namespace scenetest;
using scenewriters::RdfWriter;

namespace {

class SceneServicesTest : public SceneTest {
protected:
    void TearDown() override
    {
        SceneTest::TearDown();
        GetGameObjectHooks() = GameObjectHooks{};
        GetRenderHooks() = RenderHooks{};
    }
};

// A copied tree (the level's cars, a script's clone) gets its own parts, owned by the copy.
TEST_F(SceneServicesTest, CopiedTreesGetTheirOwnParts)
{
    scenewriters::P3dObject body = QuadObject("body");
    // The body's physics mass 300 is checked again on the copy's physics record.
    body.physics.mass = 300;
    WriteMesh("car.p3d", P3d({body}));
    // The keys add a sprite, a light and a particle system under the body, and the body section
    // gets one vertex effect; the cone 0.5, range 9 and period 0.2 are read back from the copy.
    WriteDescription("car.rdf", RdfWriter("car.p3d")
                                    .Key("sprite", "glow,0,0,1,0.5,body,1,0,0,0.5")
                                    .Key("light", "lamp,body,x,0,0,1,1,1,1,0,9")
                                    .Key("psystem", "smoke,body,0,0,0,0.2,soot")
                                    .Section("body")
                                    .Key("vertexeffect", "fade 10"));
    CountedPtr<CPGameObject> original = Load("car.rdf");
    ASSERT_TRUE(original);
    {
        CPGameObject copy("body");
        // CopyFrom reports success, and every part it makes names the copied node as its owner,
        // not the original.
        ASSERT_TRUE(copy.CopyFrom(original));
        auto* mesh = dynamic_cast<CPRenderObject*>(copy.GetRenderPart().Get());
        ASSERT_NE(mesh, nullptr);
        EXPECT_NE(mesh, original->GetRenderPart().Get());
        EXPECT_EQ(mesh->GetOwner(), &copy);
        EXPECT_EQ(mesh->GetVertexEffects().size(), 1u);
        ASSERT_TRUE(copy.GetPhysicData());
        EXPECT_EQ(copy.GetPhysicData()->GetOwner(), &copy);
        EXPECT_EQ(copy.GetPhysicData()->GetMass(), 300.0f);

        CountedPtr<CPGameObject> glow = copy.FindChild("glow");
        auto* sprite = dynamic_cast<CPSprite*>(glow->GetRenderPart().Get());
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->GetOwner(), glow.Get());
        EXPECT_EQ(sprite->m_cone, 0.5f);
        CountedPtr<CPGameObject> lamp = copy.FindChild("lamp");
        auto* light = dynamic_cast<CPLight*>(lamp->GetRenderPart().Get());
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->GetOwner(), lamp.Get());
        EXPECT_EQ(light->m_light.Range, 9.0f);
        CountedPtr<CPGameObject> smoke = copy.FindChild("smoke");
        auto* system = dynamic_cast<CPParticleSystem*>(smoke->GetRenderPart().Get());
        ASSERT_NE(system, nullptr);
        // A particle system reports its node through GetAttached rather than GetOwner.
        EXPECT_EQ(system->GetAttached(), smoke.Get());
        EXPECT_EQ(system->m_period, 0.2f);
    }
    // The copy went with its parts; the original's parts are untouched.
    EXPECT_EQ(dynamic_cast<CPRenderObject*>(original->GetRenderPart().Get())->GetOwner(), original.Get());
}

TEST_F(SceneServicesTest, RendererReachesLightsCandidatesAndGeometry)
{
    RenderHooks& hooks = GetRenderHooks();
    CPGameObject lamp("lamp");
    CPLight light;
    light.SetOwner(&lamp);
    lamp.SetPosition({1, 2, 3});
    lamp.UpdateTransform();
    ASSERT_TRUE(hooks.lightData);
    // lightData gives the light's record, whose position follows the owner moved to (1,2,3).
    EXPECT_EQ(hooks.lightData(light)->Position.y, 2.0f);
    CPSprite sprite(1);
    // A sprite is not a light, so lightData gives null for it.
    EXPECT_EQ(hooks.lightData(sprite), nullptr);

    CPPhysicData physics(nullptr);
    physics.m_candidates[0] = 7;
    // The count is clamped: 0 gives 0, 1 gives 1, -4 gives 0 and 5000 gives 1000.
    for (auto [count, expected] : {std::pair{0, 0}, {1, 1}, {-4, 0}, {5000, 1000}}) {
        physics.m_candidateCount = count;
        EXPECT_EQ(hooks.terrainCandidates(physics).size(), static_cast<size_t>(expected)) << count;
    }
    // The count is still 5000 from the last pass, and the first candidate comes back as the 7 set
    // above.
    EXPECT_EQ(hooks.terrainCandidates(physics)[0], 7);

    CPRenderObject decal;
    std::vector<MeshVertex> vertices(3);
    vertices[2].position.z = 0.03f;
    const std::vector<uint16_t> indices = {0, 1, 2};
    // setGeometry fills the local and world copies and the index list from one set of vertices and
    // indices.
    hooks.setGeometry(decal, vertices, indices);
    EXPECT_EQ(decal.LocalVertices().size(), 3u);
    EXPECT_EQ(decal.WorldVertices()[2].position.z, 0.03f);
    EXPECT_EQ(decal.GetIndexCount(), 3);
}

/// Live engine objects by class name.
std::map<std::string, int> LiveCounts()
{
    std::map<std::string, int> counts;
    for (IPObject* object : LiveObjects())
        ++counts[object->TypeName()];
    return counts;
}

// However often the subsystems are installed and description managers made, a copy makes each part once.
TEST_F(SceneServicesTest, InstallingTwiceCopiesEachPartOnce)
{
    auto second = std::make_unique<DescriptionManager>();
    // Readers go into two managers and every install runs twice; the copy below must still make
    // exactly one of each part.
    for (int i = 0; i < 2; ++i) {
        InstallAnimationReaders(*m_manager);
        InstallAnimationReaders(*second);
        InstallScriptHost();
        InstallRenderServices();
        InstallSceneServices();
    }

    // Parts outlive the objects that hold them.
    CPRenderObject mesh;
    mesh.LocalVertices().resize(3);
    mesh.WorldVertices().resize(3);
    mesh.Indices() = {0, 1, 2};
    CPSprite sprite(2.0f);
    sprite.m_cone = 0.5f;
    CPLight light;
    light.m_light.Range = 9;
    CPAnimatedObject animated;
    CPPartAnimation track;
    // Two keys of 0.5 each; the copy must keep the same durations.
    track.SetKeys({MatrixIdentity(), MatrixTranslation(0, 0, 1)}, {0.5f, 0.5f});
    CPGameObject root("root"), body("body"), glow("glow"), lamp("lamp"), legs("legs");
    // The mesh is given its owner directly; the other parts are only attached through
    // SetRenderPart below.
    mesh.SetOwner(&body);
    const struct {
        CPGameObject* object;
        GameObjectKind kind;
        IPObject* part;
    } parts[] = {{&body, GameObjectKind::Mesh, &mesh},
                 {&glow, GameObjectKind::Sprite, &sprite},
                 {&lamp, GameObjectKind::Light, &light},
                 {&legs, GameObjectKind::Animated, &animated}};
    for (const auto& p : parts) {
        p.object->SetKind(p.kind);
        p.object->SetRenderPart(p.part);
        root.AddChild(p.object);
    }
    root.AddAnimation("idle", &track);

    // Taken after all the originals exist, so the difference counts only what the copy makes.
    const std::map<std::string, int> before = LiveCounts();
    {
        CPGameObject copy("root");
        ASSERT_TRUE(copy.CopyFrom(&root));
        std::map<std::string, int> made = LiveCounts();
        // Subtracting the earlier counts leaves only the objects the copy created.
        for (const auto& [name, count] : before)
            made[name] -= count;
        for (const char* name : {"CPRenderObject", "CPSprite", "CPLight", "CPAnimatedObject", "CPPartAnimation"})
            EXPECT_EQ(made[name], 1) << name;

        auto* meshCopy = dynamic_cast<CPRenderObject*>(copy.FindChild("body")->GetRenderPart().Get());
        ASSERT_NE(meshCopy, nullptr);
        EXPECT_NE(meshCopy, &mesh);
        EXPECT_EQ(meshCopy->GetOwner(), copy.FindChild("body").Get());
        EXPECT_EQ(meshCopy->Indices().size(), 3u);
        auto* spriteCopy = dynamic_cast<CPSprite*>(copy.FindChild("glow")->GetRenderPart().Get());
        ASSERT_NE(spriteCopy, nullptr);
        EXPECT_NE(spriteCopy, &sprite);
        EXPECT_EQ(spriteCopy->GetOwner(), copy.FindChild("glow").Get());
        EXPECT_EQ(spriteCopy->m_cone, 0.5f);
        auto* lightCopy = dynamic_cast<CPLight*>(copy.FindChild("lamp")->GetRenderPart().Get());
        ASSERT_NE(lightCopy, nullptr);
        EXPECT_NE(lightCopy, &light);
        EXPECT_EQ(lightCopy->GetOwner(), copy.FindChild("lamp").Get());
        EXPECT_EQ(lightCopy->m_light.Range, 9.0f);
        auto* animatedCopy = dynamic_cast<CPAnimatedObject*>(copy.FindChild("legs")->GetRenderPart().Get());
        ASSERT_NE(animatedCopy, nullptr);
        EXPECT_NE(animatedCopy, &animated);
        EXPECT_EQ(animatedCopy->GetOwner(), copy.FindChild("legs").Get());
        // The idle track added by name is found on the copy through GetIdleTrack, with the copy's
        // root as its target.
        auto* trackCopy = dynamic_cast<CPPartAnimation*>(copy.GetIdleTrack().Get());
        ASSERT_NE(trackCopy, nullptr);
        EXPECT_NE(trackCopy, &track);
        EXPECT_EQ(trackCopy->GetTarget(), &copy);
        EXPECT_EQ(trackCopy->GetKeyDurations(), track.GetKeyDurations());
        EXPECT_TRUE(trackCopy->IsLooping());
    }
    // Once the copy has gone, the counts match the snapshot taken before it was made.
    EXPECT_EQ(LiveCounts(), before) << "the copy went with the parts it made";
    // The second manager is released before the fixture's TearDown runs.
    second.reset();
}

} // namespace
