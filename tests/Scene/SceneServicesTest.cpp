#include "SceneTestSupport.h"

#include "Render/RenderHooks.h"
#include "Scene/Light.h"
#include "Scene/ParticleSystem.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"
#include "Scene/SceneServices.h"
#include "Scene/Sprite.h"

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
    body.physics.mass = 300;
    WriteMesh("car.p3d", P3d({body}));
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
        EXPECT_EQ(system->GetAttached(), smoke.Get());
        EXPECT_EQ(system->m_period, 0.2f);
    }
    // The copy went with its parts; the original's parts are untouched.
    EXPECT_EQ(dynamic_cast<CPRenderObject*>(original->GetRenderPart().Get())->GetOwner(), original.Get());

    // Installing again does not wrap the entries a second time.
    InstallSceneServices();
    EXPECT_TRUE(GetGameObjectHooks().copyRenderPart);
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
    EXPECT_EQ(hooks.lightData(light)->Position.y, 2.0f);
    CPSprite sprite(1);
    EXPECT_EQ(hooks.lightData(sprite), nullptr);

    CPPhysicData physics(nullptr);
    physics.m_candidates[0] = 7;
    for (auto [count, expected] : {std::pair{0, 0}, {1, 1}, {-4, 0}, {5000, 1000}}) {
        physics.m_candidateCount = count;
        EXPECT_EQ(hooks.terrainCandidates(physics).size(), static_cast<size_t>(expected)) << count;
    }
    EXPECT_EQ(hooks.terrainCandidates(physics)[0], 7);

    CPRenderObject decal;
    std::vector<MeshVertex> vertices(3);
    vertices[2].position.z = 0.03f;
    hooks.setGeometry(decal, std::move(vertices), {0, 1, 2});
    EXPECT_EQ(decal.LocalVertices().size(), 3u);
    EXPECT_EQ(decal.WorldVertices()[2].position.z, 0.03f);
    EXPECT_EQ(decal.GetIndexCount(), 3);
}

} // namespace
