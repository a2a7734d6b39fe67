/*
 * Exercises CPRenderBlock, which puts render objects into one CPIVBlock batch per material, writes
 * their geometry into a ring of vertex and index buffer pairs at Build, and drops the frame's
 * batches at Clear. The fixture starts the frame environment, makes two materials and installs a
 * light hook that hands back a FakeLight's D3DLIGHT9, so light game objects can reach the frame's
 * light queue. Most tests follow the order add, Build, check, Clear. The ring tests use small pair
 * sizes to force batches onto later pairs, leave objects out, and hold a pair open for the static
 * fill.
 */
#include "Render/RenderBlock.h"

#include "Core/GameObject.h"
#include "Base/Log.h"
#include "FrameFixture.h"
#include "Platform/Gfx/GfxResource.h"
#include "Render/DeviceResourceListener.h"
#include "Render/RenderHooks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

/// A light object's part: what the light hook reads.
class FakeLight : public IPObject {
public:
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "FakeLight"; }
    // Read through the hook installed in SetUp; tests set Range to tell queued lights apart.
    D3DLIGHT9 m_light;
};

class RenderBlockTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        Start();
        // Two materials on different layers, so every test has two separate batches to compare.
        m_a = Material(20);
        m_b = Material(21);
        // The hook yields a light only for FakeLight parts and nullptr for any other part.
        GetRenderHooks().lightData = [](IPObject& part) -> const D3DLIGHT9* {
            auto* light = dynamic_cast<FakeLight*>(&part);
            return light ? &light->m_light : nullptr;
        };
    }
    void TearDown() override
    {
        // The hook is cleared so it never outlives this fixture's light type.
        GetRenderHooks().lightData = nullptr;
        // The block goes first, while the game objects and lights it was given still exist, and
        // all of these go before the base fixture tears down.
        m_small.reset();
        m_tree.clear();
        m_lights.clear();
        FrameFixture::TearDown();
    }
    /// A render block over a ring of `pairs` pairs of `vertices` vertices and `indices` indices.
    CPRenderBlock& Small(int32_t pairs, int32_t vertices, int32_t indices)
    {
        // Any earlier block is freed first; the first Create argument is the static flag, off
        // here.
        m_small = std::make_unique<CPRenderBlock>();
        EXPECT_TRUE(m_small->Create(false, pairs, vertices, indices));
        return *m_small;
    }
    CPGameObject* GameObject(const std::string& name, GameObjectKind kind, IPObject* part, bool visible = true)
    {
        // Owned by m_tree so the raw pointers handed to blocks and parents stay valid until
        // TearDown.
        m_tree.push_back(std::make_unique<CPGameObject>(name));
        CPGameObject* o = m_tree.back().get();
        o->SetKind(kind);
        o->SetVisible(visible);
        if (part)
            o->SetRenderPart(part);
        return o;
    }
    // Reads a buffer's bytes back as written, for checking positions and indices after Build.
    static const MeshVertex* Vertices(GfxVertexBuffer* vb) { return reinterpret_cast<const MeshVertex*>(vb->Bytes()); }
    static const uint16_t* Indices(GfxIndexBuffer* ib) { return reinterpret_cast<const uint16_t*>(ib->Bytes()); }

    CPMaterial* m_a = nullptr;
    CPMaterial* m_b = nullptr;
    std::unique_ptr<CPRenderBlock> m_small;
    std::vector<std::unique_ptr<CPGameObject>> m_tree;
    std::vector<std::unique_ptr<FakeLight>> m_lights;
};

// The object helper's last argument is the x written into each vertex, so positions show which
// object a vertex came from.
TEST_F(RenderBlockTest, ObjectsOfOneMaterialShareOneContiguousRange)
{
    CPRenderBlock& block = Small(2, 0, 0);
    FakeRenderObject* first = Object(m_a, 4, 6, 1);
    FakeRenderObject* second = Object(m_a, 3, 3, 2);
    block.AddParticleObject(first);
    block.AddParticleObject(second);
    ASSERT_EQ(1u, block.FrameBatches().size());
    CPIVBlock* batch = block.BatchOf(m_a);
    // Before Build the batch already sums its objects: 6 + 3 = 9 indices and 4 + 3 = 7 vertices.
    EXPECT_EQ(9, batch->m_indexCount);
    EXPECT_EQ(7, batch->m_vertexCount);

    // Build writes both objects back to back, from vertex 0 and index 0 of pair 0.
    block.Build();
    EXPECT_TRUE(batch->m_enabled);
    ASSERT_EQ(1u, batch->m_ranges.size());
    EXPECT_EQ(0, batch->m_startVertex);
    EXPECT_EQ(0, batch->m_startIndex);
    EXPECT_EQ(block.Ring()->VertexBuffer(0), batch->m_vertexBuffer);
    // The lock covers only the written bytes: 7 vertices, not the pair's whole size.
    EXPECT_EQ(7u * sizeof(MeshVertex), batch->m_vertexBuffer->LockSize()) << "the device takes what was written";
    EXPECT_EQ(9u * sizeof(uint16_t), batch->m_indexBuffer->LockSize());
    const MeshVertex* v = Vertices(batch->m_vertexBuffer);
    const uint16_t* ix = Indices(batch->m_indexBuffer);
    EXPECT_EQ(1.0f, v[3].position.x);
    EXPECT_EQ(2.0f, v[4].position.x) << "the second object follows the first";
    // The first object's indices are written unchanged; the second's local 0, 1, 2 become 4, 5, 6
    // after the first object's 4 vertices.
    EXPECT_EQ(3, ix[3]);
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6}), std::vector<uint16_t>(ix + 6, ix + 9))
        << "the second object's indices are offset by the first's vertices";

    // A second Build without a Clear does not fill the objects again.
    block.Build();
    EXPECT_EQ(1, first->m_fills) << "built once until the next clear";
    // Clear empties the frame's batch list and disables the batch, but the material keeps its
    // batch object.
    block.Clear();
    EXPECT_TRUE(block.FrameBatches().empty());
    EXPECT_FALSE(batch->m_enabled);
    EXPECT_EQ(batch, block.BatchOf(m_a)) << "the batch is kept for the next frame";
}

TEST_F(RenderBlockTest, WhatTheAddersTake)
{
    CPRenderBlock& block = Small(2, 0, 0);
    FakeRenderObject* mesh = Object(m_a);
    FakeRenderObject* hidden = Object(m_a);
    FakeRenderObject* underGroup = Object(m_b);
    FakeRenderObject* particles = Object(m_b);
    FakeRenderObject* noMaterial = Object(nullptr);

    // An invisible parent hides its visible child; a visible group passes on to its children only.
    CPGameObject* root = GameObject("root", GameObjectKind::Mesh, mesh);
    // Its own part and its visible child must both be left out.
    CPGameObject* invisible = GameObject("invisible", GameObjectKind::Mesh, hidden, false);
    invisible->AddChild(GameObject("child", GameObjectKind::Mesh, Object(m_a)));
    // The group's own part is left out; only its member is added.
    CPGameObject* group = GameObject("group", GameObjectKind::Group, Object(m_b));
    group->AddChild(GameObject("member", GameObjectKind::Sprite, underGroup));
    root->AddChild(invisible);
    root->AddChild(group);
    // A particle system is not added by the tree walk, and neither are an unknown kind or a part
    // without a material.
    root->AddChild(GameObject("fire", GameObjectKind::ParticleSystem, particles));
    root->AddChild(GameObject("odd", static_cast<GameObjectKind>(9), Object(m_b)));
    root->AddChild(GameObject("bare", GameObjectKind::Animated, noMaterial));
    block.AddObjectTree(root);

    // Only the root mesh (in m_a) and the group's member (in m_b) made it in.
    ASSERT_EQ(2u, block.FrameBatches().size());
    EXPECT_EQ(std::vector<RenderObjectBase*>{mesh}, block.BatchOf(m_a)->m_objects);
    EXPECT_EQ(std::vector<RenderObjectBase*>{underGroup}, block.BatchOf(m_b)->m_objects);

    // Particle batches come through their own adder, without a game object.
    block.AddParticleObject(particles);
    // The particle object joins the group member in m_b's batch.
    EXPECT_EQ(2u, block.BatchOf(m_b)->m_objects.size());

    // Lights go to the frame's queue, 30 at most.
    for (int i = 0; i < 31; ++i) {
        // Owned by m_lights to outlive the queue, with Range set to i to show the order kept.
        m_lights.push_back(std::make_unique<FakeLight>());
        m_lights.back()->m_light.Range = float(i);
        block.AddObject(GameObject("light", GameObjectKind::Light, m_lights.back().get()));
    }
    // 31 lights are added and 30 kept; light 29 has Range 29, so the first 30 stay in order and
    // the 31st is dropped.
    EXPECT_EQ(30, m_render->m_lights.Count());
    EXPECT_EQ(29.0f, m_render->m_lights.Light(29).Range);
    block.Clear();
}

TEST_F(RenderBlockTest, WithTheStaticFlagOnlyFlaggedSubtreesAreAdded)
{
    auto block = std::make_unique<CPRenderBlock>();
    // true turns on the static flag, so the tree walk only takes subtrees marked static.
    ASSERT_TRUE(block->Create(true, 2, 0, 0));
    CPGameObject* root = GameObject("root", GameObjectKind::Group, nullptr);
    // The child keeps its default static setting, which the walk accepts once it starts at that
    // child.
    root->SetStatic(false);
    CPGameObject* flagged = GameObject("flagged", GameObjectKind::Mesh, Object(m_a));
    root->AddChild(flagged);
    block->AddObjectTree(root);
    EXPECT_TRUE(block->FrameBatches().empty()) << "an unflagged root stops the walk";
    block->AddObjectTree(flagged);
    EXPECT_EQ(1u, block->FrameBatches().size());
    block->Clear();
}

TEST_F(RenderBlockTest, AllStaticBatchIsEnabledWithoutGeometryAndGroupsByBuffers)
{
    CPRenderBlock& block = Small(2, 0, 0);
    std::vector<MeshVertex> vertices(3);
    std::vector<uint16_t> indices = {0, 1, 2};
    // Two named buffer sets; objects 0 and 2 get "rock", objects 1 and 3 get "tree".
    auto shared = m_render->GetMeshBuffers("rock", vertices.data(), indices.data(), 3, 3);
    auto other = m_render->GetMeshBuffers("tree", vertices.data(), indices.data(), 3, 3);
    FakeRenderObject* objects[4];
    for (int i = 0; i < 4; ++i) {
        objects[i] = Object(m_a);
        objects[i]->m_static = true;
        objects[i]->m_buffers = i % 2 ? other : shared;
        block.AddParticleObject(objects[i]);
    }
    FakeRenderObject* lost = Object(m_a);
    lost->m_static = true; // its buffers could not be made
    block.AddParticleObject(lost);

    CPIVBlock* batch = block.BatchOf(m_a);
    // Static objects bring no vertices into the batch's own count.
    EXPECT_EQ(0, batch->m_vertexCount);
    block.Build();
    EXPECT_TRUE(batch->m_enabled);
    EXPECT_EQ(0, batch->m_vertexCount);
    EXPECT_TRUE(batch->m_ranges.empty());
    ASSERT_EQ(4u, batch->m_staticObjects.size()) << "an object without buffers is skipped";
    // After Build, objects with the same buffers sit next to each other: 0 and 1 share one set, 2
    // and 3 the other.
    EXPECT_EQ(batch->m_staticObjects[0]->GetStaticBuffers(), batch->m_staticObjects[1]->GetStaticBuffers());
    EXPECT_EQ(batch->m_staticObjects[2]->GetStaticBuffers(), batch->m_staticObjects[3]->GetStaticBuffers());
    for (FakeRenderObject* o : objects)
        EXPECT_EQ(0, o->m_fills) << "static objects are never asked to fill";
    block.Clear();
    EXPECT_TRUE(batch->m_staticObjects.empty());
}

TEST_F(RenderBlockTest, SmallRingsMoveBatchesLeaveOutWhatDoesNotFitAndNeverWrap)
{
    // Pairs of 8 vertices and 12 indices: at most 7 vertices and 11 indices fit.
    {
        SCOPED_TRACE("a batch that does not fit behind another starts on a fresh pair");
        // a (5 vertices) fits pair 0, but b's 4 would make 9 of the 7 allowed, so b starts at
        // vertex 0 of pair 1.
        CPRenderBlock& block = Small(2, 8, 12);
        block.AddParticleObject(Object(m_a, 5, 6, 1));
        block.AddParticleObject(Object(m_b, 4, 6, 2));
        block.Build();
        CPIVBlock* a = block.BatchOf(m_a);
        CPIVBlock* b = block.BatchOf(m_b);
        EXPECT_TRUE(a->m_enabled);
        EXPECT_TRUE(b->m_enabled);
        EXPECT_EQ(block.Ring()->VertexBuffer(0), a->m_vertexBuffer);
        EXPECT_EQ(block.Ring()->VertexBuffer(1), b->m_vertexBuffer);
        EXPECT_EQ(0, b->m_startVertex);
        EXPECT_EQ(2.0f, Vertices(b->m_vertexBuffer)[0].position.x);
        block.Clear();
    }
    {
        SCOPED_TRACE("the object that crosses the limit is left out; the rest go on in the next pair");
        CPRenderBlock& block = Small(2, 8, 12);
        // The first two make 6 vertices; the third would make 9, so it is dropped rather than
        // moved, and the fourth starts pair 1.
        FakeRenderObject* parts[] = {Object(m_a, 3, 3, 1), Object(m_a, 3, 3, 2), Object(m_a, 3, 3, 3),
                                     Object(m_a, 3, 3, 4)};
        for (FakeRenderObject* p : parts)
            block.AddParticleObject(p);
        block.Build();
        CPIVBlock* a = block.BatchOf(m_a);
        EXPECT_EQ(0, parts[2]->m_fills);
        ASSERT_EQ(2u, a->m_ranges.size());
        EXPECT_EQ(6, a->m_ranges[0].vertexCount);
        EXPECT_EQ(block.Ring()->VertexBuffer(1), a->m_ranges[1].vertexBuffer);
        EXPECT_EQ(0, a->m_ranges[1].startVertex);
        EXPECT_EQ(3, a->m_ranges[1].vertexCount);
        EXPECT_EQ(9, a->m_vertexCount) << "what was written";
        EXPECT_EQ(4.0f, Vertices(a->m_ranges[1].vertexBuffer)[0].position.x);
        block.Clear();
    }
    {
        SCOPED_TRACE("an object larger than a pair is skipped where it stands");
        CPRenderBlock& block = Small(2, 8, 12);
        // 8 vertices can never fit in a pair that holds at most 7; it is passed over and pair 0
        // stays in use for the next object.
        FakeRenderObject* huge = Object(m_a, 8, 3, 1);
        FakeRenderObject* after = Object(m_a, 3, 3, 2);
        block.AddParticleObject(huge);
        block.AddParticleObject(after);
        block.Build();
        CPIVBlock* a = block.BatchOf(m_a);
        EXPECT_EQ(0, huge->m_fills);
        ASSERT_EQ(1u, a->m_ranges.size());
        EXPECT_EQ(block.Ring()->VertexBuffer(0), a->m_ranges[0].vertexBuffer) << "no pair used up";
        EXPECT_EQ(3, a->m_vertexCount);
        block.Clear();
    }
    {
        SCOPED_TRACE("no second lock of a pair filled this frame");
        // Three batches of 5 vertices need three pairs, and the ring has two. The third batch is
        // not written back into pair 0, so only two locks happen.
        CPRenderBlock& block = Small(2, 8, 12);
        CPMaterial* c = Material(22);
        block.AddParticleObject(Object(m_a, 5, 6, 1));
        block.AddParticleObject(Object(m_b, 5, 6, 2));
        block.AddParticleObject(Object(c, 5, 6, 3));
        m_device->ClearCalls();
        block.Build();
        EXPECT_EQ(2u, m_device->CountCalls("VertexBuffer::Lock"));
        EXPECT_TRUE(block.BatchOf(m_a)->m_enabled);
        EXPECT_TRUE(block.BatchOf(m_b)->m_enabled);
        EXPECT_FALSE(block.BatchOf(c)->m_enabled) << "the remaining batch stays disabled";
        EXPECT_EQ(1.0f, Vertices(block.Ring()->VertexBuffer(0))[0].position.x) << "pair 0 keeps its geometry";
        EXPECT_FALSE(block.Ring()->IsLocked());
        block.Clear();
    }
}

TEST_F(RenderBlockTest, EachFrameBeginsInThePairTheLastOneBeganIn)
{
    // Pairs of 8 vertices and 12 indices: two batches of 5 vertices need two pairs.
    CPRenderBlock& block = Small(3, 8, 12);
    CPIVertexBuffer& ring = *block.Ring();
    // Lock and Unlock(true) stand for a static fill: the ring moves past pair 0, so each frame's
    // fill starts in pair 1.
    ASSERT_TRUE(ring.Lock(0, 0, true, -1)); // the level's static fill takes pair 0
    ring.Unlock(true);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // Each frame writes x = frame, which shows pair 1 being overwritten with new geometry
        // every frame.
        FakeRenderObject* a = Object(m_a, 5, 6, float(frame));
        block.AddParticleObject(a);
        block.AddParticleObject(Object(m_b, 5, 6, 10));
        block.Build();
        EXPECT_EQ(ring.VertexBuffer(1), block.BatchOf(m_a)->m_vertexBuffer);
        // b spills into pair 2, and the next frame starts again in pair 1 instead of carrying on
        // around the ring.
        EXPECT_EQ(ring.VertexBuffer(2), block.BatchOf(m_b)->m_vertexBuffer) << "the overflow takes the next pair";
        EXPECT_EQ(float(frame), Vertices(ring.VertexBuffer(1))[0].position.x) << "this frame's geometry";
        EXPECT_EQ(1, a->m_fills);
        block.Clear();
    }
}

TEST_F(RenderBlockTest, WithoutARingNothingIsFilled)
{
    LogCapture log;
    // Making the first vertex buffer fail makes Create fail, log a DXError and leave the block
    // with no ring.
    m_device->FailNext("CreateVertexBuffer");
    CPRenderBlock block;
    EXPECT_FALSE(block.Create(false, 2, 0, 0));
    EXPECT_EQ(nullptr, block.Ring());
    EXPECT_TRUE(log.Contains("DXError"));
    FakeRenderObject* o = Object(m_a);
    // The batch is still created, but nothing is ever filled and the batch stays disabled.
    block.AddParticleObject(o);
    block.Build();
    block.AddStaticTree(GameObject("level", GameObjectKind::Mesh, Object(m_a)));
    EXPECT_EQ(0, o->m_fills);
    EXPECT_FALSE(block.BatchOf(m_a)->m_enabled);
    block.Clear();
}

TEST_F(RenderBlockTest, DeviceLossDisablesBatchesUntilTheNextBuild)
{
    CPRenderBlock& block = Small(2, 0, 0);
    FakeRenderObject* o = Object(m_a);
    block.AddParticleObject(o);
    block.Build();
    CPIVBlock* batch = block.BatchOf(m_a);
    ASSERT_TRUE(batch->m_enabled);

    // Losing the device disables the batch and marks the block for a rebuild.
    BroadcastLostDevice();
    EXPECT_FALSE(batch->m_enabled);
    EXPECT_TRUE(block.NeedsBuild());
    block.Build();
    EXPECT_FALSE(batch->m_enabled) << "no buffers until the reset";

    D3DPRESENT_PARAMETERS params = m_device->PresentParameters();
    ASSERT_EQ(D3D_OK, m_device->Reset(&params));
    // After the device reset, Build fills the object again, so its fill count goes from 1 to 2.
    BroadcastResetDevice();
    block.Build();
    EXPECT_TRUE(batch->m_enabled);
    EXPECT_EQ(2, o->m_fills);
    block.Clear();
}

TEST_F(RenderBlockTest, StaticPrefillWritesEachObjectOnceAndOnlyWhatFits)
{
    CPRenderBlock& block = Small(2, 16, 24);
    CPIVertexBuffer& ring = *block.Ring();
    FakeRenderObject* rock = Object(m_a, 4, 6, 1);
    FakeRenderObject* empty = Object(m_a, 0, 0);
    FakeRenderObject* big = Object(m_a, 12, 6);
    // AddStatic writes only while the ring is locked, and only once per object. It refuses objects
    // with no vertices and objects that would reach the pair's size: 4 + 12 = 16 of 16.
    EXPECT_FALSE(ring.AddStatic(rock)) << "not locked";
    ASSERT_TRUE(ring.Lock(0, 0, true, -1));
    EXPECT_TRUE(ring.AddStatic(rock));
    EXPECT_FALSE(ring.AddStatic(rock)) << "written once";
    EXPECT_FALSE(ring.AddStatic(empty));
    EXPECT_FALSE(ring.AddStatic(big)) << "4 + 12 vertices do not fit a pair of 16";
    EXPECT_EQ(1, rock->m_fills);
    EXPECT_EQ(0, big->m_fills);
    EXPECT_EQ(4, ring.m_verticesWritten);
    EXPECT_EQ(4, ring.m_staticVertexCount);

    // The level's tree: visible flagged meshes and the level-of-detail variants after the first.
    FakeRenderObject* lod = Object(m_a, 2, 3, 2);
    FakeRenderObject* hidden = Object(m_a, 2, 3, 3);
    // house's level-of-detail list holds house itself, far, and an empty entry. Only far, the
    // entry after the first, is written on top of house, and far is not a child of level.
    CPGameObject* level = GameObject("level", GameObjectKind::Group, nullptr);
    CPGameObject* house = GameObject("house", GameObjectKind::Mesh, Object(m_a, 2, 3, 4));
    CPGameObject* far = GameObject("house_far", GameObjectKind::Mesh, lod);
    CPGameObject* gone = GameObject("gone", GameObjectKind::Mesh, hidden, false);
    for (CPGameObject* o : {house, far, gone})
        o->SetStatic(true);
    house->GetLodList().push_back({house, 0});
    house->GetLodList().push_back({far, 50});
    house->GetLodList().push_back({nullptr, 100});
    level->AddChild(house);
    level->AddChild(gone);
    // Adds house (2 vertices) and far (2), raising the count from 4 to 8; gone is invisible, so it
    // is left out.
    block.AddStaticTree(level);
    ring.Unlock(true);
    EXPECT_EQ(8, ring.m_staticVertexCount);
    EXPECT_EQ(1, lod->m_fills);
    EXPECT_EQ(0, hidden->m_fills);
    // One map entry each for rock, house's object and far.
    EXPECT_EQ(3u, ring.m_staticMap.size());
}

TEST_F(RenderBlockTest, StaticFillHoldsTheCurrentPairOpenOnce)
{
    CPRenderBlock& block = Small(2, 16, 24);
    CPIVertexBuffer& ring = *block.Ring();
    // Opening the static fill locks the ring's current pair; opening it again while it is held
    // fails.
    ASSERT_TRUE(block.OpenStaticFill());
    EXPECT_TRUE(ring.IsLocked());
    EXPECT_FALSE(block.OpenStaticFill()) << "already open";
    CPGameObject* rock = GameObject("rock", GameObjectKind::Mesh, Object(m_a, 4, 6, 1));
    rock->SetStatic(true);
    block.AddStaticTree(rock);
    EXPECT_EQ(4, ring.m_staticVertexCount);
    // Closing unlocks the pair and moves the ring on to pair 1; a second close changes nothing.
    block.CloseStaticFill();
    EXPECT_FALSE(ring.IsLocked());
    EXPECT_EQ(1, ring.Current()) << "the ring moves on";
    block.CloseStaticFill();
    EXPECT_EQ(1, ring.Current()) << "a second close does nothing";

    // A lock taken outside the static fill makes OpenStaticFill fail, and CloseStaticFill then
    // leaves that lock in place.
    ASSERT_TRUE(ring.Lock(0, 0, true, -1));
    EXPECT_FALSE(block.OpenStaticFill()) << "the frame's fill holds the pair";
    block.CloseStaticFill();
    EXPECT_TRUE(ring.IsLocked()) << "and keeps it";
    ring.Unlock(true);
}

} // namespace
