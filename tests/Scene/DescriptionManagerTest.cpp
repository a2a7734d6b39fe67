/*
 * Tests the description manager, which loads a description file and opens the mesh or animation
 * named on its first line. It builds a tree of game objects with the sprites, lights, particle
 * systems and level-of-detail variants the description lists. The SceneTest fixture supplies the
 * manager, the material store, and helpers that write meshes and descriptions into the game
 * folder. Load returns the tree's root or null. Each test writes its files first, then loads and
 * inspects the tree, the log or the materials.
 */
#include "SceneTestSupport.h"

#include "Core/DataFile.h"
#include "Core/PackWriter.h"
#include "Platform/FileSystem/AtomicWrite.h"
#include "Scene/Light.h"
#include "Scene/ParticleSystem.h"
#include "Scene/RenderObject.h"
#include "Scene/Sprite.h"

#include <tinyxml.h>

using namespace scenetest;
using scenewriters::RdfWriter;

namespace {

// Adds a helper for a description that names a one-quad mesh and nothing else.
class DescriptionManagerTest : public SceneTest {
protected:
    /// A one-object mesh file and a description of it.
    void MeshDescription(const std::string& rdf, const std::string& mesh, const std::string& object)
    {
        WriteMesh(mesh, P3d({QuadObject(object)}));
        WriteDescription(rdf, RdfWriter(mesh));
    }
};

TEST_F(DescriptionManagerTest, SingletonAndVertexColour)
{
    // The manager made by the fixture is the one the global accessor returns, until the manager is
    // destroyed.
    EXPECT_EQ(GetDescriptionManager(), m_manager.get());
    EXPECT_EQ(m_manager->m_vertexColour, 0xFFFFFFFFu);
    m_manager.reset();
    EXPECT_EQ(GetDescriptionManager(), nullptr);
}

TEST_F(DescriptionManagerTest, GrammarAsTheTreeShowsIt)
{
    scenewriters::P3dObject body = QuadObject("Body");
    body.children.push_back(QuadObject("Hood"));
    WriteMesh("Car.P3D", P3d({body}));
    // visible = 0 comes before any section and is ignored; the hood's effect line is dropped whole
    // because of its comment.
    WriteDescription("car.rdf", RdfWriter("Car.P3D")
                                    .Key("visible", "0")
                                    .Section("Body")
                                    .Key("effectfile", "first.fx")
                                    .Key("sprite", "glow,0,0,1,0.5,hood")
                                    .Section("hood")
                                    .Line("effectfile = hood.fx // a comment drops the whole line")
                                    .Section("body")
                                    .Key("effectfile", "second.fx"));
    // The materials checked below are found under the same number passed here, 0.
    CountedPtr<CPGameObject> root = Load("car.rdf", 0);
    ASSERT_TRUE(root) << "the upper-case extension is the .p3d form, and the file is found in any case";
    // The object name is lower-cased from the mesh's Body.
    EXPECT_EQ(root->GetName(), "body");
    EXPECT_TRUE(root->IsVisible());
    EXPECT_TRUE(m_materials.Find(0, "second.fx", {""})) << "the reopened section's later effect wins";
    EXPECT_FALSE(m_materials.Find(0, "first.fx", {""}));
    // The hood still gets a material, with an empty effect name, because its only effect line was
    // dropped.
    EXPECT_TRUE(m_materials.Find(0, "", {""})) << "the hood's effect line was dropped";
    CountedPtr<CPGameObject> glow = root->FindChild("glow");
    ASSERT_TRUE(glow) << "a sprite line inside a section still makes a sprite";
    EXPECT_EQ(glow->GetParent(), root->FindChild("hood").Get());
}

TEST_F(DescriptionManagerTest, FirstLineKinds)
{
    WriteMesh("x.anm", scenewriters::Bytes(64, 0));
    // capital.rdf names an animation with a capital A, group.rdf uses the word empty, and
    // short.rdf has a two-letter first line.
    WriteDescription("capital.rdf", RdfWriter("Anim;idle,x.anm"));
    WriteDescription("group.rdf", RdfWriter("empty").Key("sprite", "dot,1,2,3,0.25"));
    WriteDescription("short.rdf", RdfWriter("ab"));
    LogCapture log;
    EXPECT_FALSE(Load("capital.rdf")) << "a capital A makes it a mesh file name, and no such file exists";
    EXPECT_TRUE(log.Contains("Anim;idle,x.anm"));
    // The two-letter first line gives no object either.
    EXPECT_FALSE(Load("short.rdf"));

    // The word empty gives a group named empty that holds only what the entries add.
    CountedPtr<CPGameObject> group = Load("group.rdf");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "empty");
    EXPECT_EQ(group->GetKind(), GameObjectKind::Group);
    CountedPtr<CPGameObject> dot = group->FindChild("dot");
    ASSERT_TRUE(dot);
    // The sprite's box half-extents equal its size field, 0.25.
    EXPECT_EQ(dot->GetBoundingVolume().m_halfExtents, (Vector3{0.25f, 0.25f, 0.25f}));
    EXPECT_TRUE(dot->IsStatic()) << "only animated and mesh descriptions take sprites out of the static buffers";
    EXPECT_TRUE(group->GetLodList().empty());
}

TEST_F(DescriptionManagerTest, OneObjectIsTheRootSeveralHangUnderAGroup)
{
    WriteMesh("one.p3d", P3d({QuadObject("Only")}));
    WriteMesh("two.p3d", P3d({QuadObject("Left"), QuadObject("Right")}));
    WriteDescription("one.rdf", RdfWriter("one.p3d"));
    WriteDescription("Two.rdf", RdfWriter("two.p3d"));
    CountedPtr<CPGameObject> one = Load("one.rdf");
    ASSERT_TRUE(one);
    // With one object in the mesh, that object is the root, named in lower case, and the manager
    // remembers the mesh name.
    EXPECT_EQ(one->GetName(), "only");
    EXPECT_EQ(one->GetKind(), GameObjectKind::Mesh);
    EXPECT_EQ(one->GetSourceDescription(), "one.rdf");
    EXPECT_EQ(m_manager->m_currentMeshName, "one.p3d");

    CountedPtr<CPGameObject> two = Load("Two.rdf");
    ASSERT_TRUE(two);
    // With two objects, a group named after the description, keeping its case, holds them in file
    // order.
    EXPECT_EQ(two->GetName(), "Two.rdf");
    EXPECT_EQ(two->GetKind(), GameObjectKind::Group);
    EXPECT_EQ(two->GetSourceDescription(), "Two.rdf");
    ASSERT_EQ(two->GetChildren().size(), 2u);
    EXPECT_EQ(two->GetChildren()[1]->GetName(), "right");
}

TEST_F(DescriptionManagerTest, SpritesLightsAndParticleSystemsFindTheirParents)
{
    scenewriters::P3dObject post = QuadObject("post");
    post.children.push_back(QuadObject("arm"));
    WriteMesh("lamp.p3d", P3d({post}));
    // With weather off, the snow system must not be made on the first load.
    Config::weather = 0;
    // Sprite fields are name, x, y, z, size, parent, then direction x, y, z and cone; light and
    // particle system entries also begin with name and parent.
    WriteDescription("lamp.rdf", RdfWriter("lamp.p3d")
                                     .Key("sprite", "glow,1,2,3,0.5,arm,0,1,0,0.7")
                                     .Key("sprite", "stray,0,0,0,1,nowhere")
                                     .Key("light", "bulb,arm,x,1,0,2,0.5,0.25,1,0.1,12")
                                     .Key("light", "self,post,x,0,0,0,1,1,1,0,3")
                                     .Key("light", "orphan,,x,0,0,0,1,1,1,0,3")
                                     .Key("light", "lost,nowhere,x,0,0,0,1,1,1,0,3")
                                     .Key("psystem", "smoke,arm,0,0,1,0.25,soot,ash")
                                     .Key("psystem", "snow,post,0,0,0,1,flakes")
                                     .Key("linekeypoint", "1,2,3")
                                     .Key("linecolor", "ff00ff00"));
    CountedPtr<CPGameObject> root = Load("lamp.rdf");
    ASSERT_TRUE(root);
    CountedPtr<CPGameObject> arm = root->FindChild("arm");

    CountedPtr<CPGameObject> glow = root->FindChild("glow");
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->GetParent(), arm.Get());
    EXPECT_EQ(glow->GetKind(), GameObjectKind::Sprite);
    EXPECT_FALSE(glow->HasShadow());
    EXPECT_FALSE(glow->IsStatic());
    EXPECT_EQ(glow->GetPosition(), (Vector3{1, 2, 3}));
    auto* sprite = dynamic_cast<CPSprite*>(glow->GetRenderPart().Get());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetOwner(), glow.Get());
    EXPECT_EQ(sprite->m_size, 0.5f);
    EXPECT_EQ(sprite->m_direction, (Vector3{0, 1, 0}));
    EXPECT_EQ(sprite->m_cone, 0.7f);
    EXPECT_LE(glow->GetBoundingVolume().m_halfExtents.x, 0.001f) << "mesh descriptions give sprites no box";
    EXPECT_EQ(root->FindChild("stray")->GetParent(), root.Get()) << "a sprite with an unknown parent hangs under the root";
    auto* straySprite = dynamic_cast<CPSprite*>(root->FindChild("stray")->GetRenderPart().Get());
    EXPECT_EQ(straySprite->m_direction, (Vector3{})) << "without a tenth field direction and cone stay as made";
    EXPECT_EQ(straySprite->m_cone, 0.0f);

    CountedPtr<CPGameObject> bulb = root->FindChild("bulb");
    ASSERT_TRUE(bulb);
    EXPECT_EQ(bulb->GetParent(), arm.Get());
    EXPECT_EQ(bulb->GetKind(), GameObjectKind::Light);
    EXPECT_EQ(bulb->GetPosition(), (Vector3{1, 0, 2}));
    // The light's last field, 12, becomes both its range and the half-extents of its box.
    EXPECT_EQ(bulb->GetBoundingVolume().m_halfExtents, (Vector3{12, 12, 12}));
    auto* light = dynamic_cast<CPLight*>(bulb->GetRenderPart().Get());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light->m_light.Diffuse.g, 0.25f);
    EXPECT_EQ(light->m_light.Ambient.b, 1.0f);
    EXPECT_EQ(light->m_light.Specular.a, 0.0f);
    EXPECT_EQ(light->m_light.Attenuation1, 0.1f);
    EXPECT_EQ(light->m_light.Range, 12.0f);
    EXPECT_EQ(root->FindChild("self")->GetParent(), root.Get()) << "the root's own name reaches the root";
    // A light with an empty or unknown parent is not made at all, unlike a sprite, which falls
    // back to the root.
    EXPECT_FALSE(root->FindChild("orphan"));
    EXPECT_FALSE(root->FindChild("lost"));

    CountedPtr<CPGameObject> smoke = root->FindChild("smoke");
    ASSERT_TRUE(smoke);
    EXPECT_EQ(smoke->GetKind(), GameObjectKind::ParticleSystem);
    EXPECT_EQ(smoke->GetBoundingVolume().m_halfExtents, (Vector3{0.5f, 0.5f, 0.5f}));
    auto* system = dynamic_cast<CPParticleSystem*>(smoke->GetRenderPart().Get());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetAttached(), smoke.Get());
    // The particle system's fields after the period are its emitter names, in order.
    EXPECT_EQ(system->GetEmitterNames(), (std::vector<std::string>{"soot", "ash"}));
    EXPECT_EQ(system->m_period, 0.25f);
    EXPECT_FALSE(root->FindChild("snow")) << "no snow while the weather setting is off";

    ASSERT_EQ(root->GetKeyPoints().size(), 1u);
    EXPECT_EQ(root->GetKeyPoints()[0], (Vector3{1, 2, 3}));
    EXPECT_EQ(root->GetLineColour(), 0xFF00FF00u);

    // With weather on, loading the same description now yields the snow system.
    Config::weather = 1;
    CountedPtr<CPGameObject> snowy = Load("lamp.rdf");
    EXPECT_TRUE(snowy->FindChild("snow"));
}

TEST_F(DescriptionManagerTest, LevelOfDetailEntries)
{
    MeshDescription("near.rdf", "near.p3d", "near");
    MeshDescription("far.rdf", "far.p3d", "far");
    // far.rdf,80.9 gives distance 80, so the fraction is dropped; null,50 makes an entry with no
    // object.
    WriteDescription("tree.rdf", RdfWriter("near.p3d").Key("lod", "far.rdf,80.9").Key("lod", "null,50"));
    CountedPtr<CPGameObject> root = Load("tree.rdf");
    ASSERT_TRUE(root);
    const std::vector<LodEntry>& lods = root->GetLodList();
    // Three entries: the object itself at distance 0, then one per lod line in order.
    ASSERT_EQ(lods.size(), 3u);
    EXPECT_EQ(lods[0].object.Get(), root.Get()) << "the object itself first";
    EXPECT_EQ(lods[0].distance, 0);
    ASSERT_TRUE(lods[1].object);
    EXPECT_EQ(lods[1].object->GetName(), "far");
    EXPECT_EQ(lods[1].distance, 80);
    EXPECT_FALSE(lods[1].object->GetParent()) << "variants are not children";
    EXPECT_FALSE(lods[2].object);
    EXPECT_EQ(lods[2].distance, 50);
}

TEST_F(DescriptionManagerTest, DescriptionsThatLeadBackToThemselvesEndAtOnce)
{
    WriteMesh("a.p3d", P3d({QuadObject("a")}));
    WriteMesh("b.p3d", P3d({QuadObject("b")}));
    WriteDescription("a.rdf", RdfWriter("a.p3d").Key("lod", "b.rdf,10"));
    // b.rdf points back to A.rdf, which matches a.rdf in any case while a.rdf is still loading,
    // and it also names itself.
    WriteDescription("b.rdf", RdfWriter("b.p3d").Key("lod", "A.rdf,20").Key("lod", "b.rdf,30"));
    LogCapture log;
    CountedPtr<CPGameObject> a = Load("a.rdf");
    ASSERT_TRUE(a);
    CountedPtr<CPGameObject> b = a->GetLodList()[1].object;
    ASSERT_TRUE(b);
    ASSERT_EQ(b->GetLodList().size(), 3u);
    EXPECT_FALSE(b->GetLodList()[1].object) << "a.rdf is still loading";
    EXPECT_FALSE(b->GetLodList()[2].object) << "b.rdf names itself";
    EXPECT_TRUE(log.Contains("a.rdf leads back")); // names in the body of a description are lower-cased

    // A chain of distinct descriptions ends at the depth limit.
    for (int i = 0; i < 20; ++i) {
        // chain0 to chain19 each name the next, and chain20 never exists, but the walk below stops
        // earlier.
        WriteDescription("chain" + std::to_string(i) + ".rdf",
                         RdfWriter("a.p3d").Key("lod", "chain" + std::to_string(i + 1) + ".rdf,1"));
    }
    CountedPtr<CPGameObject> chain = Load("chain0.rdf");
    int depth = 0;
    // Counts the levels by following each node's first variant for as long as the node has one.
    for (CPGameObject* node = chain.Get(); node && node->GetLodList().size() > 1; node = node->GetLodList()[1].object.Get())
        ++depth;
    // Sixteen nodes carry a further variant, so the chain ends there although more descriptions
    // exist.
    EXPECT_EQ(depth, 16);
}

TEST_F(DescriptionManagerTest, MissingDescriptionsFallBackToWrongOnce)
{
    LogCapture log;
    EXPECT_FALSE(Load("ghost.rdf")) << "no wrong.rdf either: empty at once";
    EXPECT_TRUE(log.Contains("ghost.rdf"));
    EXPECT_TRUE(log.Contains("wrong.rdf"));
    EXPECT_FALSE(Load("wrong.rdf"));

    MeshDescription("wrong.rdf", "wrong.p3d", "wrong");
    // Now that wrong.rdf exists, the missing ghost.rdf loads its tree instead.
    CountedPtr<CPGameObject> first = Load("ghost.rdf", 20);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName(), "wrong");
    EXPECT_TRUE(m_materials.Find(20, "", {""})) << "the fallback keeps the base layer";
    CountedPtr<CPGameObject> second = Load("ghost.rdf");
    ASSERT_TRUE(second);
    EXPECT_NE(first.Get(), second.Get()) << "every load builds a new tree";
    size_t reports = 0;
    // Counts each mention of ghost.rdf in the log across the three loads of it.
    for (size_t at = log.Text().find("ghost.rdf"); at != std::string::npos; at = log.Text().find("ghost.rdf", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << "one line per missing name";

    // A path that leaves the game folder reads as missing.
    EXPECT_EQ(Load("..\\..\\..\\outside.rdf")->GetName(), "wrong");

    // A description whose mesh is missing has no root; that is no reason to fall back.
    WriteDescription("hollow.rdf", RdfWriter("hollow.p3d").Key("sprite", "s,0,0,0,1").Key("lod", "a.rdf,1"));
    EXPECT_FALSE(Load("hollow.rdf"));
}

TEST_F(DescriptionManagerTest, DescriptionsAndMeshesComeFromPacksToo)
{
    std::string reason;
    const auto mesh = P3d({QuadObject("packed")});
    const std::string rdf = RdfWriter("packed.p3d").Key("description", "packed.xml").Text();
    const std::string xml = "<object name=\"packed\"/>";
    // The pack mirrors the folders: Data holds Meshes, with the mesh and its description, and
    // Descriptions, with the XML.
    PackNode meshes{"Meshes", true, {}, {{"packed.p3d", false, mesh, {}},
                                         {"packed.rdf", false, {rdf.begin(), rdf.end()}, {}}}};
    PackNode descriptions{"Descriptions", true, {}, {{"packed.xml", false, {xml.begin(), xml.end()}, {}}}};
    PackNode data{"Data", true, {}, {meshes, descriptions}};
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildPackImage(data, image, reason)) << reason;
    // The image is written as Data/game1.dat and then registered by LoadPackArchives.
    Write("Data/game1.dat", image);
    ASSERT_EQ(LoadPackArchives(), S_OK);
    // Asked for with a capital P, the packed description is still found.
    CountedPtr<CPGameObject> root = Load("Packed.rdf");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "packed");
    // The description key names an XML file that is read from the Descriptions folder and parsed
    // into the root's document.
    EXPECT_EQ(root->GetDescriptionName(), "packed.xml");
    ASSERT_TRUE(root->GetDescription().RootElement());
    EXPECT_STREQ(root->GetDescription().RootElement()->Attribute("name"), "packed");
}

TEST_F(DescriptionManagerTest, AnimatedEntriesGoThroughTheReaders)
{
    WriteMesh("run.anm", scenewriters::Bytes(300, 0));
    WriteMesh("jump.anm", scenewriters::Bytes(300, 0));
    // The first line lists name,file pairs after anim;, and hop's file does not exist.
    WriteDescription("runner.rdf", RdfWriter("anim;run,run.anm;hop,missing.anm;jump,jump.anm")
                                       .Key("sprite", "eye,0,0,1,0.2,runner")
                                       .Key("sprite", "lost,0,0,1,0.2,nobody")
                                       .Key("light", "l,runner,x,0,0,0,1,1,1,0,2"));
    EXPECT_FALSE(Load("runner.rdf")) << "without the animated readers nothing is built";

    std::vector<std::string> calls;
    AnimationReaders readers;
    // Builds a group root and hands it to the manager to own, recording the name and file position
    // at each call.
    readers.readAnimatedObject = [&](DataFile& file, DescriptionFile&, int32_t, const std::string& name) {
        calls.push_back("read " + name + " at " + std::to_string(file.GetPosition()));
        auto* root = new CPGameObject("runner");
        root->SetKind(GameObjectKind::Group);
        m_manager->TakeOwnership(root);
        return CountedPtr<CPGameObject>(root);
    };
    readers.addObjectAnimations = [&](DataFile& file, CPGameObject& root, const std::string& name) {
        calls.push_back("add " + name + " at " + std::to_string(file.GetPosition()) + " to " + root.GetName());
    };
    m_manager->SetAnimationReaders(readers);
    CountedPtr<CPGameObject> root = Load("runner.rdf");
    ASSERT_TRUE(root);
    // The first pair is read as the object, hop is passed over because its file is missing, and
    // the last pair adds animations to the root; each position is where that reader was handed the
    // file.
    EXPECT_EQ(calls, (std::vector<std::string>{"read run at 8", "add jump at 268 to runner"}));
    EXPECT_EQ(m_manager->m_currentAnimationFile, "jump.anm");
    EXPECT_EQ(root->GetSourceDescription(), "runner.rdf");
    ASSERT_EQ(root->GetLodList().size(), 1u);
    CountedPtr<CPGameObject> eye = root->FindChild("eye");
    ASSERT_TRUE(eye);
    // Sprites in an animated description get a box of their size, 0.2.
    EXPECT_EQ(eye->GetBoundingVolume().m_halfExtents, (Vector3{0.2f, 0.2f, 0.2f}));
    EXPECT_FALSE(root->FindChild("lost")) << "an animated description drops a sprite it cannot place";
    EXPECT_FALSE(root->FindChild("l")) << "animated descriptions have no lights";
}

TEST_F(DescriptionManagerTest, TreesAreFreedWithTheirVariants)
{
    MeshDescription("far.rdf", "far.p3d", "far");
    WriteMesh("near.p3d", P3d({QuadObject("near")}));
    WriteDescription("near.rdf", RdfWriter("near.p3d").Key("lod", "far.rdf,5").Key("sprite", "s,0,0,0,1")
                                     .Key("psystem", "smoke,near,0,0,0,1,a"));
    CountedPtr<CPGameObject> root = Load("near.rdf");
    ASSERT_TRUE(root);
    // Every object the load made: the root, its far variant, a sprite, the root's render part and
    // the smoke system's render part.
    std::vector<IPObject*> made{root.Get(), root->GetLodList()[1].object.Get(), root->FindChild("s").Get(),
                                root->GetRenderPart().Get(), root->FindChild("smoke")->GetRenderPart().Get()};
    for (IPObject* object : made)
        EXPECT_TRUE(IsLiveObject(object));
    // Deleting the root frees all of them and nulls the pointer passed in.
    EXPECT_TRUE(m_manager->DeleteTree(root));
    EXPECT_FALSE(root);
    for (IPObject* object : made)
        EXPECT_FALSE(IsLiveObject(object));
    CPGameObject stranger("stranger");
    CountedPtr<CPGameObject> strangerPointer(&stranger);
    LogCapture log;
    // A tree the manager did not make is refused and named in the log.
    EXPECT_FALSE(m_manager->DeleteTree(strangerPointer));
    EXPECT_TRUE(log.Contains("stranger"));
}

} // namespace
