/*
 * Tests how loading a mesh description applies the section named after each object: material
 * requests built from the effect, texture and type keys plus a base layer, shadow and fire
 * materials, flags and values, flame types, vertex effects, shared static buffers and keyframe
 * tracks. The first fixture writes a mesh and a description to disk, loads them, and inspects both
 * the material requests it recorded and the render part the loader attached. The second fixture
 * switches to the game's material manager and a renderer on the in-memory device, so that sharing
 * of real materials and buffers can be checked. Its TearDown releases the loaded trees before the
 * renderer and the materials they use.
 */
#include "SceneTestSupport.h"

#include "Base/Log.h"
#include "Core/GameObjectHooks.h"
#include "Core/PackWriter.h"
#include "Platform/Gfx/NullDevice.h"
#include "Render/MeshBuffers.h"
#include "Render/Render.h"
#include "Scene/ParticleSystem.h"
#include "Scene/PartAnimation.h"
#include "Scene/RenderObject.h"
#include "Scene/Sprite.h"
#include "Script/ScriptManager.h"

#include <climits>
#include <tuple>

using namespace scenetest;
using scenewriters::RdfWriter;

namespace {

class MaterialSectionTest : public SceneTest {
protected:
    /// Loads a one-object mesh description whose object "body" gets the given section.
    CountedPtr<CPGameObject> LoadBody(const RdfWriter& rdf, int32_t baseLayer = 0)
    {
        // The mesh always holds one quad object named "body", so the section named "body" in the
        // description applies to it.
        WriteMesh("body.p3d", P3d({QuadObject("body")}));
        WriteDescription("body.rdf", rdf);
        // The base layer is added to the section's type to give the material layer; for example,
        // 17 plus type 3 gives 20.
        return Load("body.rdf", baseLayer);
    }
    // Returns null when the render part is not a RenderObjectBase.
    static CPMaterial* MaterialOf(const CountedPtr<CPGameObject>& object)
    {
        CountedPtr<CPMaterial> material;
        if (auto* base = dynamic_cast<RenderObjectBase*>(object->GetRenderPart().Get()))
            base->GetMaterial(material);
        return material.Get();
    }
    // Returns null when the render part is not a CPRenderObject.
    static CPRenderObject* Mesh(const CountedPtr<CPGameObject>& object)
    {
        return dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get());
    }
};

TEST_F(MaterialSectionTest, EffectTexturesAndLayer)
{
    CountedPtr<CPGameObject> bare = LoadBody(RdfWriter("body.p3d"));
    ASSERT_TRUE(bare);
    ASSERT_EQ(m_materials.requests.size(), 1u);
    EXPECT_EQ(m_materials.requests[0], (MaterialRequest{0, "", {""}})) << "an empty effect and one empty texture";
    // The object wears the material that the recording source handed out for that request.
    EXPECT_EQ(MaterialOf(bare), m_materials.Find(0, "", {""}));

    m_materials.requests.clear();
    // Texture slots follow their numbers, not the order of the keys, so texturefile3, written
    // before texturefile2, still comes third.
    CountedPtr<CPGameObject> full = LoadBody(RdfWriter("body.p3d")
                                                 .Section("body")
                                                 .Key("effectfile", "car.fx")
                                                 .Key("texturefile1", "paint.tga")
                                                 .Key("texturefile3", "chrome.dds")
                                                 .Key("texturefile2", "dirt.tga")
                                                 .Key("type", "3"),
                                             17);
    ASSERT_EQ(m_materials.requests.size(), 1u);
    // The layer is 20: the base 17 plus type 3.
    EXPECT_EQ(m_materials.requests[0], (MaterialRequest{20, "car.fx", {"paint.tga", "dirt.tga", "chrome.dds"}}));

    m_materials.requests.clear();
    LoadBody(RdfWriter("body.p3d").Section("body").Key("type", "1e3"), INT_MAX);
    EXPECT_EQ(m_materials.requests[0].layer, INT_MAX) << "\"1e3\" is 1, and the sum saturates";
}

TEST_F(MaterialSectionTest, ShadowMaterials)
{
    CountedPtr<CPGameObject> plain = LoadBody(RdfWriter("body.p3d").Section("body").Key("shadow", "0"));
    EXPECT_EQ(plain->GetShadowMaterial().Get(), m_materials.Shadow()) << "made before the key clears the flag";
    EXPECT_FALSE(plain->HasShadow());

    CountedPtr<CPGameObject> holey = LoadBody(RdfWriter("body.p3d")
                                                  .Section("body")
                                                  .Key("effectfile", "holey.fx")
                                                  .Key("texturefile1", "leaf.tga"));
    // A holey effect gets a shadow material of its own, named from the effect's stem plus
    // "_shadow.fx", with the same first texture.
    EXPECT_EQ(holey->GetShadowMaterial().Get(), m_materials.Find(16, "holey_shadow.fx", {"leaf.tga"}));

    // A description that places a sprite object named glow, whose section turns shadow on.
    WriteDescription("glow.rdf", RdfWriter("empty").Key("sprite", "glow,0,0,0,1").Section("glow").Key("shadow", "1"));
    CountedPtr<CPGameObject> group = Load("glow.rdf");
    CountedPtr<CPGameObject> glow = group->FindChild("glow");
    EXPECT_TRUE(glow->HasShadow());
    EXPECT_FALSE(glow->GetShadowMaterial()) << "sprites come without shadow material";
    EXPECT_TRUE(MaterialOf(glow));
}

TEST_F(MaterialSectionTest, ShadowTexturesNeedBothFilesOnDisk)
{
    // The shadowtextures value is split at commas into a folder, a texture suffix and an effect
    // suffix, as the checks on the manager's fields below show.
    const RdfWriter rdf = RdfWriter("body.p3d")
                              .Key("shadowtextures", "shadows,_s.tga,_sh.fx")
                              .Section("body")
                              .Key("effectfile", "holey.fx")
                              .Key("texturefile1", "leaf.tga");
    // Only the texture exists here, so the request keeps holey.fx and its single texture.
    Write("Data/Textures/Shadows/body_s.tga", "t");
    CountedPtr<CPGameObject> textureOnly = LoadBody(rdf);
    EXPECT_EQ(m_materials.requests[0], (MaterialRequest{0, "holey.fx", {"leaf.tga"}}));
    EXPECT_FALSE(m_manager->m_shadowTexturesActive) << "cleared when the load ends";
    EXPECT_EQ(m_manager->m_shadowEffectSuffix, "_sh.fx");

    // With the effect also on disk, the effect becomes the stem plus "_sh.fx", and a second
    // texture is added: the folder, a backslash, and the object name plus "_s.tga".
    Write("Data/Effects/holey_sh.fx", "e");
    m_materials.requests.clear();
    CountedPtr<CPGameObject> both = LoadBody(rdf);
    EXPECT_EQ(m_materials.requests[0], (MaterialRequest{0, "holey_sh.fx", {"leaf.tga", "shadows\\body_s.tga"}}));
    EXPECT_EQ(both->GetShadowMaterial().Get(), m_materials.Shadow()) << "the effect is no longer holey.fx";

    // A short value leaves the fields it lacks empty.
    LoadBody(RdfWriter("body.p3d").Key("shadowtextures", "onlyfolder"));
    EXPECT_EQ(m_manager->m_shadowTextureFolder, "onlyfolder");
    EXPECT_EQ(m_manager->m_shadowTextureSuffix, "");
    EXPECT_EQ(m_manager->m_shadowEffectSuffix, "");

    // An effect name shorter than its extension leaves an empty stem.
    m_materials.requests.clear();
    // The effect named from the empty stem is written to disk, so the swap takes place and the
    // request asks for the suffix alone.
    Write("Data/Effects/_sh.fx", "e");
    LoadBody(RdfWriter("body.p3d").Key("shadowtextures", "shadows,_s.tga,_sh.fx").Section("body").Key("effectfile", "x"));
    EXPECT_EQ(m_materials.requests[0].effect, "_sh.fx");
}

TEST_F(MaterialSectionTest, FireTextureIsLookedForOnDiskOnly)
{
    // The ",nomip" after the name is not part of the fire lookup, which looks for the stem plus
    // "_fire.tga", here bark_fire.tga.
    const RdfWriter rdf = RdfWriter("body.p3d").Section("body").Key("texturefile1", "bark.tga,nomip");
    std::string reason;
    // A pack named game1.dat that holds Data/Textures/bark_fire.tga, so the texture exists only
    // inside a pack.
    PackNode textures{"Textures", true, {}, {{"bark_fire.tga", false, {1, 2, 3}, {}}}};
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildPackImage({"Data", true, {}, {textures}}, image, reason)) << reason;
    Write("Data/game1.dat", image);
    ASSERT_EQ(LoadPackArchives(), S_OK);
    EXPECT_FALSE(LoadBody(rdf)->GetFlameMaterial()) << "a texture in a pack is not found";

    // The file on disk differs in case and still matches, so the lookup ignores case; the material
    // asks for the lowercase name.
    Write("Data/Textures/Bark_Fire.TGA", "t");
    CountedPtr<CPGameObject> burning = LoadBody(rdf);
    ASSERT_TRUE(burning->GetFlameMaterial());
    EXPECT_EQ(burning->GetFlameMaterial().Get(), m_materials.Find(20, "holey.fx", {"bark_fire.tga"}));
}

TEST_F(MaterialSectionTest, AFireTextureNameIsTakenLiterallyNeverAsAPattern)
{
    Write("Data/Textures/bark_fire.tga", "t");
    // Each stem with "_fire.tga" after it would match bark_fire.tga as a pattern.
    for (const char* texture : {"*.tga", "b?rk.tga", "*ark.dds"}) {
        SCOPED_TRACE(texture);
        CountedPtr<CPGameObject> body = LoadBody(RdfWriter("body.p3d").Section("body").Key("texturefile1", texture));
        ASSERT_TRUE(body);
        EXPECT_FALSE(body->GetFlameMaterial());
    }
    // An uppercase stem still finds bark_fire.tga, so the lookup ignores case but not wildcards.
    EXPECT_TRUE(LoadBody(RdfWriter("body.p3d").Section("body").Key("texturefile1", "BARK.tga"))->GetFlameMaterial());
}

TEST_F(MaterialSectionTest, FlagsAndValues)
{
    CountedPtr<CPGameObject> body = LoadBody(RdfWriter("body.p3d")
                                                 .Section("body")
                                                 .Key("visible", "0")
                                                 .Key("collision", "0")
                                                 .Key("param", "Door Left")
                                                 .Key("flametype", "2")
                                                 .Key("script", "nobody")
                                                 .Key("unknown", "7"));
    EXPECT_FALSE(body->IsVisible());
    EXPECT_FALSE(body->IsCollision());
    // The param value is stored in lowercase with its space kept.
    EXPECT_EQ(body->GetParamText(), "door left");
    EXPECT_EQ(body->GetFlameIndex(), 2);
    EXPECT_EQ(body->GetScript(), nullptr);
    EXPECT_TRUE(body->IsStatic()) << "no script was found, so nothing changed";

    // Even with a script manager present, a name that nothing registered leaves the object without
    // a script and still static.
    ScriptManager scripts;
    CountedPtr<CPGameObject> again = LoadBody(RdfWriter("body.p3d").Section("body").Key("script", "nobody"));
    EXPECT_EQ(again->GetScript(), nullptr);
    EXPECT_TRUE(again->IsStatic());
}

TEST_F(MaterialSectionTest, AFlameTheTableLacksIsReportedOnceAndTheObjectCannotBurn)
{
    CPParticleSystem prototype(nullptr, {}); // the one entry of the flames table
    auto& hooks = GetGameObjectHooks();
    // The hook is global, so it is saved here and put back at the end of the test.
    const auto saved = hooks.flamePrototype;
    // Only index 0 has a prototype; any other index returns null, which the loader treats as a
    // flame the table lacks.
    hooks.flamePrototype = [&](int32_t index) -> IPRunnable* { return index == 0 ? &prototype : nullptr; };
    LogCapture log;
    CountedPtr<CPGameObject> known = LoadBody(RdfWriter("body.p3d").Section("body").Key("flametype", "0"));
    EXPECT_EQ(known->GetFlameIndex(), 0);
    EXPECT_FALSE(log.Contains("flametype"));
    // Both loads fall back to -1, while the log below must hold a single report.
    for (int i = 0; i < 2; ++i) {
        CountedPtr<CPGameObject> unknown = LoadBody(RdfWriter("body.p3d").Section("body").Key("flametype", "5"));
        EXPECT_EQ(unknown->GetFlameIndex(), -1);
    }
    const std::string& text = log.Text();
    const size_t first = text.find("flametype 5");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("flametype 5", first + 1), std::string::npos) << "reported once";
    hooks.flamePrototype = saved;
}

TEST_F(MaterialSectionTest, VertexEffectsOrStaticGeometry)
{
    // Effects are separated by semicolons, each a kind followed by its parameters; the unknown
    // kind bogus is dropped, leaving two.
    CountedPtr<CPGameObject> animated =
        LoadBody(RdfWriter("body.p3d").Section("body").Key("vertexeffect", "anim 4,2,8;fade 255;bogus 1"));
    CPRenderObject* mesh = Mesh(animated);
    ASSERT_EQ(mesh->GetVertexEffects().size(), 2u);
    EXPECT_STREQ(mesh->GetVertexEffects()[0]->Kind(), "anim");
    EXPECT_STREQ(mesh->GetVertexEffects()[1]->Kind(), "fade");
    // A vertex effect takes both the mesh and its object out of static geometry.
    EXPECT_FALSE(mesh->IsStatic());
    EXPECT_FALSE(animated->IsStatic());

    // The fade effect here, with two parameters separated by a space, still loads.
    CountedPtr<CPGameObject> truncated =
        LoadBody(RdfWriter("body.p3d").Section("body").Key("vertexeffect", "movingtex 0.5, 0.25;fade 10 20"));
    ASSERT_EQ(Mesh(truncated)->GetVertexEffects().size(), 1u) << "the space after the comma cut the parameters";
    EXPECT_STREQ(Mesh(truncated)->GetVertexEffects()[0]->Kind(), "fade");

    WriteDescription("glow.rdf",
                     RdfWriter("empty").Key("sprite", "glow,0,0,0,1").Section("glow").Key("vertexeffect", "fade 5"));
    CountedPtr<CPGameObject> glow = Load("glow.rdf")->FindChild("glow");
    EXPECT_EQ(dynamic_cast<CPSprite*>(glow->GetRenderPart().Get())->GetVertexEffects().size(), 1u);
    EXPECT_TRUE(glow->IsStatic()) << "a sprite's effects change only the sprite";

    // Without vertex effects, the mesh stays static and gets a buffer named file#index:object.
    CountedPtr<CPGameObject> first = LoadBody(RdfWriter("body.p3d"));
    CountedPtr<CPGameObject> second = LoadBody(RdfWriter("body.p3d"));
    EXPECT_TRUE(Mesh(first)->IsStatic());
    EXPECT_TRUE(first->IsStatic());
    EXPECT_EQ(Mesh(first)->GetMeshBufferName(), "body.p3d#0:body");
    EXPECT_EQ(Mesh(second)->GetMeshBufferName(), Mesh(first)->GetMeshBufferName()) << "later loads share it";
}

TEST_F(MaterialSectionTest, SameNamedObjectsKeepTheirOwnGeometry)
{
    scenewriters::P3dObject outer = QuadObject("Twin", 1);
    outer.children.push_back(QuadObject("twin", 5));
    // Twin holds a child also named twin, and other follows; buffer names are lowercase and
    // numbered in pre-order, so the twins get #0 and #1 and other gets #2.
    WriteMesh("Twins.P3D", P3d({outer, QuadObject("other")}));
    WriteDescription("twins.rdf", RdfWriter("Twins.P3D"));
    CountedPtr<CPGameObject> root = Load("twins.rdf");
    ASSERT_TRUE(root);
    CountedPtr<CPGameObject> parent = root->GetChildren()[0];
    CountedPtr<CPGameObject> child = parent->GetChildren()[0];
    EXPECT_EQ(Mesh(parent)->GetMeshBufferName(), "twins.p3d#0:twin");
    EXPECT_EQ(Mesh(child)->GetMeshBufferName(), "twins.p3d#1:twin");
    EXPECT_EQ(Mesh(root->GetChildren()[1])->GetMeshBufferName(), "twins.p3d#2:other");
    // The child's first vertex is at -5, unlike its parent's, so same-named objects did not share
    // geometry.
    EXPECT_EQ(Mesh(child)->LocalVertices()[0].position.x, -5.0f);
}

TEST_F(MaterialSectionTest, KeyframeTracksGoToEveryPartOfTheirName)
{
    scenewriters::P3dObject body = QuadObject("body");
    scenewriters::P3dObject door = QuadObject("door");
    door.children.push_back(QuadObject("handle"));
    body.children.push_back(door);
    body.children.push_back(QuadObject("handle"));
    WriteMesh("body.p3d", P3d({body}));
    WriteDescription("body.rdf",
                     RdfWriter("body.p3d").Section("body").Key("animation", "open,door.kf;wave,gone.kf"));
    std::vector<std::string> files;
    AnimationReaders readers;
    // Records each file it is asked for and returns tracks keyed by part name; gone.kf yields
    // none.
    readers.loadPartAnimations = [&](const std::string& file) {
        files.push_back(file);
        std::unordered_map<std::string, CountedPtr<CPPartAnimation>> tracks;
        if (file == "door.kf") {
            tracks["handle"] = new CPPartAnimation;
            tracks["door"] = new CPPartAnimation;
            // No part is named missing, and the load still succeeds.
            tracks["missing"] = new CPPartAnimation;
        }
        return tracks;
    };
    m_manager->SetAnimationReaders(readers);
    CountedPtr<CPGameObject> root = Load("body.rdf");
    ASSERT_TRUE(root);
    // Each file is read once, in the order of the key.
    EXPECT_EQ(files, (std::vector<std::string>{"door.kf", "gone.kf"}));
    CountedPtr<CPGameObject> door1 = root->GetChildren()[0];
    CountedPtr<CPGameObject> innerHandle = door1->GetChildren()[0];
    CountedPtr<CPGameObject> outerHandle = root->GetChildren()[1];
    auto track = [](const CountedPtr<CPGameObject>& object) {
        return dynamic_cast<CPPartAnimation*>(object->GetAnimation("open").Get());
    };
    ASSERT_NE(track(door1), nullptr);
    EXPECT_EQ(track(door1)->GetTarget(), door1.Get());
    ASSERT_NE(track(innerHandle), nullptr);
    EXPECT_EQ(track(innerHandle), track(outerHandle)) << "both handles share the one track";
    EXPECT_EQ(track(innerHandle)->GetTarget(), outerHandle.Get()) << "the later one in pre-order is its target";
    EXPECT_FALSE(door1->IsStatic()) << "a part with a track leaves the static buffers";
    // gone.kf gave no tracks, so no animation named wave is attached.
    EXPECT_FALSE(root->GetAnimation("wave"));
}

} // namespace

namespace {

// The game's own managers: materials from the material manager and buffers from the renderer's cache, on the
// in-memory device.
class MaterialSectionWithRenderer : public MaterialSectionTest {
protected:
    void SetUp() override
    {
        MaterialSectionTest::SetUp();
        // The screen settings are globals, so they are saved here and restored in TearDown.
        m_savedSize = {Config::screenWidth, Config::screenHeight, Config::fullScreen};
        Config::screenWidth = 320;
        Config::screenHeight = 240;
        Config::fullScreen = 0;
        // Each effect the tests may ask for is written as a minimal effect file that the material
        // manager can load.
        for (const char* effect : {"simple.fx", "shad2.fx", "car.fx"})
            Write(std::string("Data/Effects/") + effect, "fx 1\ntechnique t\n  pass p\n    fixed\n");
        m_materialManager = std::make_unique<MaterialManager>();
        // The renderer makes its device through this factory, here the in-memory null device.
        m_render = std::make_unique<CPRender>([]() -> GfxDevice* { return NullDevice::Create(); });
        ASSERT_TRUE(m_render->Start());
        // With no material source set, materials come from the game's material manager instead of
        // the fixture's recorder.
        m_manager->SetMaterialSource(nullptr);
    }
    void TearDown() override
    {
        m_manager.reset(); // its trees go before the renderer and the materials they use
        m_render.reset();
        m_materialManager.reset();
        // Puts back the screen settings saved in SetUp.
        std::tie(Config::screenWidth, Config::screenHeight, Config::fullScreen) = m_savedSize;
        MaterialSectionTest::TearDown();
    }

    std::tuple<int32_t, int32_t, int32_t> m_savedSize;
    std::unique_ptr<MaterialManager> m_materialManager;
    std::unique_ptr<CPRender> m_render;
};

TEST_F(MaterialSectionWithRenderer, LoadsShareMaterialsAndStaticBuffers)
{
    const RdfWriter rdf = RdfWriter("body.p3d").Section("body").Key("effectfile", "car.fx").Key("type", "3");
    CountedPtr<CPGameObject> first = LoadBody(rdf, 17);
    CountedPtr<CPGameObject> second = LoadBody(rdf, 17);
    ASSERT_TRUE(first && second);
    CPMaterial* material = MaterialOf(first);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Layer(), 20);
    // The type name includes the effect file.
    EXPECT_EQ(material->TypeName(), "CPMaterial - car.fx");
    // The same effect, textures and layer give the same material object on both loads.
    EXPECT_EQ(MaterialOf(second), material);
    // The shadow material is the renderer's shared one.
    EXPECT_EQ(first->GetShadowMaterial().Get(), m_render->GetShadowMaterial().Get());

    MeshBuffers* buffers = Mesh(first)->GetStaticBuffers();
    ASSERT_NE(buffers, nullptr);
    // One quad gives 4 vertices and 2 triangles.
    EXPECT_EQ(buffers->m_vertexCount, 4);
    EXPECT_EQ(buffers->m_primitiveCount, 2);
    EXPECT_EQ(Mesh(second)->GetStaticBuffers(), buffers) << "a second load of the file shares the buffers";

    CPRenderObject copy;
    // A copy shares the same static buffers rather than building new ones.
    copy.CopyFrom(Mesh(first));
    EXPECT_EQ(copy.GetStaticBuffers(), buffers);
    // Releasing the renderer's buffer cache does not take buffers away from objects that hold
    // them.
    m_render->ReleaseMeshBuffers();
    EXPECT_EQ(Mesh(first)->GetStaticBuffers(), buffers) << "objects keep the buffers they hold";
}

} // namespace
