// Animated descriptions and keyframe files as the description manager loads them: the tree of the first file,
// the animations of further files, shared frames, boxes and physics, and the tracks of keyframe files.

#include "Scene/AnimatedMeshReader.h"

#include "SceneTestSupport.h"
#include "Scene/AnimatedObject.h"
#include "Scene/AnimationCache.h"
#include "Scene/PartAnimation.h"
#include "Scene/PhysicData.h"
#include "scenewriters/AnimationWriters.h"

#include <gtest/gtest.h>

using namespace scenetest;
using namespace scenewriters;

namespace {

/// A record of one quad whose frames move along x; `frames` frames of a tenth of a second.
AnimatedObjectRecord Record(const std::string& name, int32_t frames = 4, std::vector<AnimatedObjectRecord> children = {})
{
    AnimatedObjectRecord record;
    record.name = name;
    record.animation = MovingFrames(CannedQuad(1.0f), frames, {1, 0, 0});
    record.children = std::move(children);
    return record;
}

Bytes AnimatedFile(const AnimatedObjectRecord& root)
{
    AnimatedMeshFile file;
    file.root = root;
    return WriteAnimatedMesh(file).bytes;
}

CPAnimatedObject* Part(const CountedPtr<CPGameObject>& object)
{
    return object ? dynamic_cast<CPAnimatedObject*>(object->GetRenderPart().Get()) : nullptr;
}

class AnimatedMeshReaderTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InstallAnimationReaders(*m_manager);
    }

    AnimationCache m_cache;
};

TEST_F(AnimatedMeshReaderTest, EachEntryAddsAnAnimationAndTheFirstIsCurrent)
{
    const AnimatedObjectRecord tree = Record("Body", 4, {Record("arm", 2)});
    for (const char* file : {"robot_idle.anm", "robot_run.anm", "robot_death.anm"})
        WriteMesh(file, AnimatedFile(tree));
    WriteDescription("robot.rdf",
                     RdfWriter("anim;idle,robot_idle.anm;run,robot_run.anm;death,robot_death.anm")
                         .Section("body")
                         .Key("type", "3")
                         .Key("effectfile", "skin.fx")
                         .Key("texturefile1", "metal.tga")
                         .Key("vertexeffect", "fade 5"));
    CountedPtr<CPGameObject> root = Load("robot.rdf", 100);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "body"); // names of the first file are lower-cased
    EXPECT_EQ(root->GetKind(), GameObjectKind::Animated);
    for (const CountedPtr<CPGameObject>& object : {root, root->FindChild("arm")}) {
        CPAnimatedObject* part = Part(object);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetOwner(), object.Get());
        EXPECT_EQ(part->AnimationCount(), 3u);
        EXPECT_EQ(part->GetCurrent(), part->GetAnimation("idle"));
        EXPECT_NE(part->GetAnimation("run"), part->GetAnimation("death"));
    }
    EXPECT_EQ(Part(root)->GetAnimation("idle")->GetFrameCount(), 4);
    EXPECT_EQ(Part(root->FindChild("arm"))->GetAnimation("run")->GetFrameCount(), 2);

    // The body's section: the material on base + type, and the vertex effect on the animated part.
    CountedPtr<CPMaterial> material;
    Part(root)->GetMaterial(material);
    EXPECT_EQ(material.Get(), m_materials.Find(103, "skin.fx", {"metal.tga"}));
    EXPECT_EQ(Part(root)->GetVertexEffects().size(), 1u);
    EXPECT_FALSE(root->IsStatic());
}

TEST_F(AnimatedMeshReaderTest, FramesAreSharedByObjectNameAndFile)
{
    WriteMesh("robot_idle.anm", AnimatedFile(Record("body", 4, {Record("leg", 2), Record("leg", 3)})));
    WriteDescription("a.rdf", RdfWriter("anim;idle,robot_idle.anm"));
    WriteDescription("b.rdf", RdfWriter("anim;stand,robot_idle.anm"));
    WriteDescription("c.rdf", RdfWriter("anim;idle,ROBOT_IDLE.anm"));
    CountedPtr<CPGameObject> a = Load("a.rdf");
    CountedPtr<CPGameObject> b = Load("b.rdf");
    CountedPtr<CPGameObject> c = Load("c.rdf");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Part(a)->GetAnimation("idle"), Part(b)->GetAnimation("stand"));
    // The same file under another spelling of its name is the same file, read once.
    EXPECT_EQ(Part(a)->GetAnimation("idle"), Part(c)->GetAnimation("idle"));
    EXPECT_EQ(Part(c)->GetAnimation("idle")->GetFrameCount(), 4);

    // Two objects of one file that share a name keep their own frames.
    const auto& legs = a->GetChildren();
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(Part(legs[0])->GetCurrent()->GetFrameCount(), 2);
    EXPECT_EQ(Part(legs[1])->GetCurrent()->GetFrameCount(), 3);
}

TEST_F(AnimatedMeshReaderTest, BoundsAndPhysicsComeFromTheBlocksOnlyWithAMass)
{
    AnimatedObjectRecord plain = Record("plain");
    AnimatedObjectRecord boxed = Record("boxed");
    boxed.bounds = {0, 2, 4, 6, {1, 2, 3}, {0, 0, 0.70710677f, 0.70710677f}, 0, 1};
    boxed.physics = {0, 1, 2, 3, {}, {}, 0, 5};
    boxed.shapes = {{0, 2, 2, 2, {0, 0, 0}, {}, 0, 1}, {1, 0, 4, 0, {}, {}, 3, 1}};
    AnimatedObjectRecord massless = Record("massless");
    massless.shapes = {{0, 2, 4, 2, {0, 0, 1}, {}, 0, 1}, {1, 0, 4, 0, {}, {}, 3, 1}};
    WriteMesh("set.anm", AnimatedFile(Record("root", 4, {plain, boxed, massless})));
    WriteDescription("set.rdf", RdfWriter("anim;idle,set.anm"));
    CountedPtr<CPGameObject> root = Load("set.rdf");
    ASSERT_TRUE(root);

    CountedPtr<CPGameObject> p = root->FindChild("plain");
    const BoundingVolume& morph = Part(p)->GetCurrent()->GetBounds();
    // The flat quads' zero depth is raised to the smallest half extent the boxes allow.
    EXPECT_EQ(p->GetBoundingVolume().m_centre, morph.m_centre);
    EXPECT_EQ(morph.m_halfExtents, (Vector3{2.5f, 1, 0}));
    EXPECT_EQ(p->GetBoundingVolume().m_halfExtents, (Vector3{2.5f, 1, 0.001f}));
    EXPECT_FALSE(p->GetPhysicData());

    CountedPtr<CPGameObject> b = root->FindChild("boxed");
    EXPECT_EQ(b->GetBoundingVolume().m_halfExtents, (Vector3{1, 3, 2}));
    // Placed by the conjugated rotation, then moved to the block's position raised by half its height.
    const Matrix expected =
        MatrixRotationQuaternion({0, 0, -0.70710677f, 0.70710677f}) * MatrixTranslation(1, 2, 3 + 2);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(b->GetBoundingVolume().m_local.m[r][col], expected.m[r][col], 1e-5f);
    ASSERT_TRUE(b->GetPhysicData());
    EXPECT_EQ(b->GetPhysicData()->GetMassSizes(), (Vector3{1, 2, 3}));
    EXPECT_EQ(b->GetPhysicData()->GetGeometries().size(), 2u);
    EXPECT_EQ(b->GetCollisionBoxes().size(), 1u);

    // Without a mass there is no physics part; the box still stops rays.
    CountedPtr<CPGameObject> m = root->FindChild("massless");
    EXPECT_FALSE(m->GetPhysicData());
    ASSERT_EQ(m->GetCollisionBoxes().size(), 1u);
    EXPECT_EQ(m->GetCollisionBoxes()[0].m_halfExtents, (Vector3{1, 1, 2}));
}

TEST_F(AnimatedMeshReaderTest, AnUnmatchedChildOfAFurtherFileIsSkippedWhole)
{
    // Further files compare child names as stored: "Gun" finds no object (the first file's was lower-cased).
    const AnimatedObjectRecord tree = Record("body", 4, {Record("Gun", 4, {Record("barrel", 3)}), Record("arm", 2)});
    WriteMesh("idle.anm", AnimatedFile(tree));
    WriteMesh("fire.anm", AnimatedFile(tree));
    WriteDescription("soldier.rdf", RdfWriter("anim;idle,idle.anm;fire,fire.anm"));
    LogCapture log;
    CountedPtr<CPGameObject> root = Load("soldier.rdf");
    ASSERT_TRUE(root);
    EXPECT_EQ(Part(root)->AnimationCount(), 2u);
    EXPECT_EQ(Part(root->FindChild("gun"))->AnimationCount(), 1u);
    EXPECT_EQ(Part(root->FindChild("barrel"))->AnimationCount(), 1u);
    CPAnimatedObject* arm = Part(root->FindChild("arm"));
    ASSERT_EQ(arm->AnimationCount(), 2u);
    EXPECT_EQ(arm->GetAnimation("fire")->GetFrameCount(), 2);
    EXPECT_TRUE(log.Contains("\"Gun\""));

    // Logged once, not at every load.
    log.Clear();
    EXPECT_TRUE(Load("soldier.rdf"));
    EXPECT_FALSE(log.Contains("\"Gun\""));
}

TEST_F(AnimatedMeshReaderTest, SpritesOfAnimatedDescriptionsNeedAKnownParent)
{
    WriteMesh("lamp.anm", AnimatedFile(Record("pole", 4, {Record("head", 2)})));
    WriteDescription("lamp.rdf", RdfWriter("anim;idle,lamp.anm")
                                     .Key("sprite", "glow,1,2,3,0.5,head")
                                     .Key("sprite", "lost,0,0,0,1,nowhere")
                                     .Key("sprite", "halo,0,0,1,2"));
    CountedPtr<CPGameObject> root = Load("lamp.rdf");
    ASSERT_TRUE(root);
    CountedPtr<CPGameObject> glow = root->FindChild("head")->FindChild("glow");
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->GetKind(), GameObjectKind::Sprite);
    EXPECT_EQ(glow->GetBoundingVolume().m_halfExtents, (Vector3{0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(root->FindChild("lost"));
    EXPECT_EQ(root->FindChild("halo")->GetParent(), root.Get());
}

TEST_F(AnimatedMeshReaderTest, LevelsOfDetailLoadBeforeTheSpritesAndEndTheShadowTextures)
{
    // With the shadow files on disk, the sprite's section would take the shadow texture and effect; a `lod` entry
    // is loaded first, and its nested load ends the outer description's shadow textures.
    Write("Data/Textures/shadows/glow_s.tga", "t");
    Write("Data/Effects/flare_sh.fx", "e");
    WriteMesh("lamp.anm", AnimatedFile(Record("pole")));
    WriteMesh("far.p3d", P3d({QuadObject("far")}));
    WriteDescription("far.rdf", RdfWriter("far.p3d"));
    auto lamp = [](bool withLod) {
        RdfWriter rdf("anim;idle,lamp.anm");
        rdf.Key("shadowtextures", "shadows,_s.tga,_sh.fx").Key("sprite", "glow,0,0,1,0.5");
        if (withLod)
            rdf.Key("lod", "far.rdf,40");
        rdf.Section("glow").Key("effectfile", "flare.fx").Key("texturefile1", "glow.tga");
        return rdf;
    };
    WriteDescription("plain.rdf", lamp(false));
    WriteDescription("detailed.rdf", lamp(true));

    ASSERT_TRUE(Load("plain.rdf"));
    EXPECT_TRUE(m_materials.Find(0, "flare_sh.fx", {"glow.tga", "shadows\\glow_s.tga"}));
    m_materials.requests.clear();
    CountedPtr<CPGameObject> detailed = Load("detailed.rdf");
    ASSERT_TRUE(detailed);
    ASSERT_EQ(detailed->GetLodList().size(), 2u);
    EXPECT_EQ(detailed->GetLodList()[0].object.Get(), detailed.Get());
    EXPECT_EQ(detailed->GetLodList()[1].distance, 40);
    EXPECT_EQ(m_materials.requests.back(), (MaterialRequest{0, "flare.fx", {"glow.tga"}}));
}

TEST_F(AnimatedMeshReaderTest, KeyframeTracksGoToEveryObjectOfTheirNameTargetingTheLast)
{
    Matrix first = MatrixTranslation(1, 2, 3);
    Matrix second = MatrixRotationZ(0.5f) * MatrixTranslation(4, 5, 6);
    Write("Data/Animations/wave.kfa",
          WriteKeyframeFile({{"Leg", {{0.5f, first}, {0.5f, first}}},
                             {"LEG", {{0.25f, second}, {0.75f, first}, {1.0f, second}}},
                             {"empty", {}}})
              .bytes);
    WriteMesh("walker.anm", AnimatedFile(Record("body", 4, {Record("leg"), Record("leg")})));
    WriteDescription("walker.rdf",
                     RdfWriter("anim;idle,walker.anm").Section("body").Key("animation", "wave,wave.kfa;none,none.kfa"));
    CountedPtr<CPGameObject> root = Load("walker.rdf");
    ASSERT_TRUE(root);
    const auto& legs = root->GetChildren();
    ASSERT_EQ(legs.size(), 2u);
    auto* track = dynamic_cast<CPPartAnimation*>(legs[0]->GetAnimation("wave").Get());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(legs[1]->GetAnimation("wave").Get(), track); // one track for both, aimed at the later one
    EXPECT_EQ(track->GetTarget(), legs[1].Get());
    // The later track of a name replaces the earlier; keys keep the first three columns, the fourth (0,0,0,1).
    EXPECT_EQ(track->GetKeyDurations(), (std::vector<float>{0.25f, 0.75f, 1.0f}));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(track->GetKeyMatrices()[0].m[r][c], second.m[r][c]);
    EXPECT_FALSE(root->GetAnimation("none"));

    auto tracks = LoadPartAnimations("wave.kfa");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks.at("empty")->GetKeyMatrices().empty());
    // Outside a load the caller owns the tracks.
    std::vector<CPPartAnimation*> owned;
    for (const auto& [name, t] : tracks)
        owned.push_back(t.Get());
    tracks.clear();
    for (CPPartAnimation* t : owned)
        delete t;
}

TEST_F(AnimatedMeshReaderTest, DamagedKeyframeFilesAddNoTracks)
{
    const WrittenAnimationFile good = WriteKeyframeFile({{"arm", {{1, MatrixIdentity()}, {1, MatrixIdentity()}}}});
    std::vector<Bytes> damaged;
    for (size_t n = 1; n < good.bytes.size(); n += 9)
        damaged.push_back(Truncate(good.bytes, n));
    for (const AnimationCountField& count : good.counts)
        for (int32_t value : {0x7fffffff, 0x20000000})
            damaged.push_back(PatchInt32(good.bytes, count.offset, value));
    for (const Bytes& bytes : damaged) {
        Write("Data/Animations/bad.kfa", bytes);
        LogCapture log;
        EXPECT_TRUE(LoadPartAnimations("bad.kfa").empty());
        EXPECT_TRUE(log.Contains("bad.kfa"));
    }
    // Negative counts read nothing.
    Write("Data/Animations/none.kfa", PatchInt32(good.bytes, good.counts[0].offset, -4));
    EXPECT_TRUE(LoadPartAnimations("none.kfa").empty());
}

TEST_F(AnimatedMeshReaderTest, DamagedAnimatedMeshesLoadNothingAndNeverReadPastTheData)
{
    const WrittenAnimationFile good =
        WriteAnimatedMesh({{0, 0}, Record("body", 2, {Record("arm", 2, {Record("hand", 1)})})});
    std::vector<Bytes> damaged;
    for (size_t n = 8; n < good.bytes.size(); n += 97)
        damaged.push_back(Truncate(good.bytes, n));
    damaged.push_back(Truncate(good.bytes, good.bytes.size() - 1));
    for (const AnimationCountField& count : good.counts)
        for (int32_t value : {-1, 0x7fffffff, 0x10000})
            damaged.push_back(PatchInt32(good.bytes, count.offset, value));
    damaged.push_back(WriteNestedAnimatedMesh(65));
    WriteDescription("bad.rdf", RdfWriter("anim;idle,bad.anm"));
    for (const Bytes& bytes : damaged) {
        WriteMesh("bad.anm", bytes);
        LogCapture log;
        CountedPtr<CPGameObject> root = Load("bad.rdf");
        // Either the file still makes sense (a count of shapes or children of -1 reads none) or nothing loads.
        if (!root) {
            EXPECT_FALSE(log.Text().empty());
        }
    }
    WriteMesh("deep.anm", WriteNestedAnimatedMesh(64));
    WriteDescription("deep.rdf", RdfWriter("anim;idle,deep.anm"));
    EXPECT_TRUE(Load("deep.rdf"));
}

} // namespace
