/*
 * Tests the mesh part of a game object. They cover filling caller buffers with vertices and
 * rebased 16-bit indices, the static mode that skips that fill, and refreshing the world vertex
 * copy from the owner's transform. They also cover chaining vertex effects, copying a render
 * object, baking a matrix into the local vertices, and grouping vertices into damage zones that
 * impacts mark and roughen. Geometry is set through SetGeometry, which gives the world and local
 * copies the same vertices. Fixtures attach each render object to a CPGameObject and detach it in
 * TearDown before either member is destroyed.
 */
#include "Scene/RenderObject.h"

#include "Core/GameObject.h"
#include "Core/Random.h"
#include "Render/Material.h"
#include "scenewriters/SceneWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using scenewriters::VertexBuilder;

namespace {

MeshVertex At(float x, float y, float z)
{
    // Every test vertex has the same normal, colours and texture coordinates, so only the position
    // tells vertices apart; the diffuse value is checked later to see which vertices a step
    // rewrote.
    return VertexBuilder().Position(x, y, z).Normal(0, 0, 1).Diffuse(0xFF102030).Specular(0x01020304).Uv(0.5f, 0.25f);
}

void SetGeometry(CPRenderObject& object, std::vector<MeshVertex> vertices, std::vector<uint16_t> indices)
{
    // The world copy is assigned first because the local copy then takes the vector by move; both
    // start equal.
    object.WorldVertices() = vertices;
    object.LocalVertices() = std::move(vertices);
    object.Indices() = std::move(indices);
}

/// Records how it is applied and marks what it writes, so the order of a chain shows in the output.
class MarkingAnimator : public TextureAnimator {
public:
    // One entry per Apply call, so a test can see which buffer each effect read and which it
    // wrote, and how many vertices.
    struct Call {
        const MeshVertex* destination;
        const MeshVertex* source;
        int32_t count;
    };
    MarkingAnimator(float mark, std::vector<Call>* calls) : m_mark(mark), m_calls(calls) {}
    void Update(float) override {}
    void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) override
    {
        m_calls->push_back({destination, source, count});
        // memmove rather than memcpy because a later effect in a chain is applied with destination
        // and source being the same buffer.
        std::memmove(destination, source, sizeof(MeshVertex) * static_cast<size_t>(count));
        // Each call shifts uv1.x one decimal place and adds its mark: marks 1 then 2 on a starting
        // 0 give (0*10+1)*10+2 = 12, which shows the order the chain ran in.
        for (int32_t i = 0; i < count; ++i)
            destination[i].uv1.x = destination[i].uv1.x * 10 + m_mark;
    }
    // The clone shares the same call log pointer, so an effect on a copied render object records
    // into the same vector.
    std::unique_ptr<TextureAnimator> Clone() const override { return std::make_unique<MarkingAnimator>(m_mark, m_calls); }
    const char* Kind() const override { return "marking"; }

private:
    float m_mark;
    // Not owned: points at a vector in the test's scope, which must outlive every animator holding
    // it, clones included.
    std::vector<Call>* m_calls;
};

TEST(RenderObject, FillWritesExactlyItsCountsAndAddsTheBaseIn16Bits)
{
    CPRenderObject object;
    // Three vertices and six indices, two triangles over the same three corners.
    SetGeometry(object, {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {0, 1, 2, 2, 1, 0});
    ASSERT_EQ(object.GetVertexCount(), 3);
    ASSERT_EQ(object.GetIndexCount(), 6);

    // Both buffers are larger than the counts, so any write past them would show in the untouched
    // slots.
    std::vector<MeshVertex> vertices(5);
    vertices[3].position.x = 77; // beyond the count: must stay
    std::vector<uint16_t> indices(8, 0xABCD);
    // The base 65534 is added to each index in 16 bits and wraps: 0 gives 65534, 1 gives 65535, 2
    // gives 65536 mod 65536 = 0; the last two slots keep their fill value.
    object.FillBuffers(vertices.data(), indices.data(), 65534, 0);
    EXPECT_EQ(vertices[1].position.x, 1.0f);
    EXPECT_EQ(vertices[3].position.x, 77.0f);
    EXPECT_EQ(indices, (std::vector<uint16_t>{65534, 65535, 0, 0, 65535, 65534, 0xABCD, 0xABCD}));

    CPRenderObject empty;
    EXPECT_EQ(empty.GetVertexCount(), 0);
    EXPECT_EQ(empty.GetIndexCount(), 0);
    // An empty object writes nothing, so the first index left by the previous fill is still 65534.
    empty.FillBuffers(vertices.data(), indices.data(), 0, 0);
    EXPECT_EQ(indices[0], 65534);
}

TEST(RenderObject, StaticObjectFillsNothingButCopiesItsRawIndices)
{
    CPRenderObject object;
    SetGeometry(object, {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {2, 0, 1});
    object.SetStatic(true);
    std::vector<MeshVertex> vertices(3);
    std::vector<uint16_t> indices(3, 9);
    // While static, FillBuffers leaves both buffers untouched even with a base of 100.
    object.FillBuffers(vertices.data(), indices.data(), 100, 0);
    EXPECT_EQ(indices, (std::vector<uint16_t>{9, 9, 9}));
    EXPECT_EQ(vertices[1].position.x, 0.0f);

    uint16_t first = 0, last = 0;
    // With base 0, FillIndices writes the stored indices 2, 0, 1 and reports the first and last of
    // them, 2 and 1.
    object.FillIndices(indices.data(), 0, &first, &last);
    EXPECT_EQ(indices, (std::vector<uint16_t>{2, 0, 1}));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 1);
}

// Fixture with a render object owned by a mesh game object; the world copy is given marker values
// so a test can tell which fields a refresh rewrites.
class OwnedRenderObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_owner.SetKind(GameObjectKind::Mesh);
        m_owner.SetRenderPart(m_object.get());
        SetGeometry(*m_object, {At(1, 0, 0), At(0, 2, 0)}, {0, 1, 0});
        // Texture coordinates and specular colours of the world copy are set apart from the local ones.
        for (MeshVertex& v : m_object->WorldVertices()) {
            // Values the local copy does not have, so a refresh that overwrote specular or uv0
            // would show in the output.
            v.specular = 0xCAFE;
            v.uv0 = {9, 9};
        }
    }
    // The owner lets go of its render part before the members are destroyed.
    void TearDown() override { m_owner.SetRenderPart(nullptr); }

    // Buffers sized exactly to the counts with base 0, so the output is the world copy as the fill
    // leaves it.
    std::vector<MeshVertex> Fill()
    {
        std::vector<MeshVertex> out(static_cast<size_t>(m_object->GetVertexCount()));
        std::vector<uint16_t> indices(static_cast<size_t>(m_object->GetIndexCount()));
        m_object->FillBuffers(out.data(), indices.data(), 0, 0);
        return out;
    }

    std::unique_ptr<CPRenderObject> m_object = std::make_unique<CPRenderObject>(&m_owner);
    CPGameObject m_owner{"body"};
};

TEST_F(OwnedRenderObject, RefreshesTheWorldCopyOnlyAfterTheOwnerMoved)
{
    // Moving the owner and updating its transform raises the changed flag that the next fill acts
    // on.
    m_owner.SetPosition({10, 0, 0});
    m_owner.UpdateTransform();
    ASSERT_TRUE(m_owner.IsTransformChanged());
    std::vector<MeshVertex> out = Fill();
    // Local (1,0,0) moved by (10,0,0) gives (11,0,0); local (0,2,0) gives (10,2,0).
    EXPECT_EQ(out[0].position, (Vector3{11, 0, 0}));
    EXPECT_EQ(out[1].position, (Vector3{10, 2, 0}));
    EXPECT_FALSE(m_owner.IsTransformChanged()) << "the refresh clears the flag";
    EXPECT_EQ(out[0].specular, 0xCAFEu) << "specular colours of the world copy are not touched";
    EXPECT_EQ(out[0].uv0.x, 9.0f) << "texture coordinates of the world copy are not touched";
    EXPECT_EQ(out[0].diffuse, 0xFF102030u);

    // Unmoved, the world copy goes out as it is, even though the local vertices changed.
    m_object->LocalVertices()[0].position = {5, 5, 5};
    m_object->LocalVertices()[0].diffuse = 0xFF000001;
    // The flag was cleared by the previous fill, so the changed local vertex is not copied and the
    // old world position goes out.
    EXPECT_EQ(Fill()[0].position, (Vector3{11, 0, 0}));

    // A scaled frame scales the normals too: they are not renormalised.
    m_owner.SetParentMatrix(MatrixScaling(2, 2, 2));
    // The owner is marked dirty before UpdateTransform so the new parent matrix is taken in and
    // the changed flag is raised again.
    m_owner.SetDirty(true);
    m_owner.UpdateTransform();
    out = Fill();
    // Local (5,5,5) moved by (10,0,0) and then scaled by 2 gives (30,10,10), so the owner's own
    // translation applies before the parent's scale.
    EXPECT_EQ(out[0].position, (Vector3{30, 10, 10}));
    // The normal (0,0,1) scaled by 2 keeps length 2.
    EXPECT_FLOAT_EQ(Vec3Length(out[0].normal), 2.0f);
    // Diffuse is taken from the local vertex at each refresh, so the change made while unmoved
    // shows now.
    EXPECT_EQ(out[0].diffuse, 0xFF000001u);
}

TEST_F(OwnedRenderObject, VertexEffectsRunFromTheWorldCopyThenInPlace)
{
    std::vector<MarkingAnimator::Call> calls;
    // Effects run in the order they were added: mark 1 first, then mark 2.
    m_object->AddVertexEffect(std::make_unique<MarkingAnimator>(1.0f, &calls));
    m_object->AddVertexEffect(std::make_unique<MarkingAnimator>(2.0f, &calls));
    m_object->AddVertexEffect(nullptr); // an entry that made no animator adds nothing
    ASSERT_TRUE(m_object->HasVertexEffects());
    ASSERT_EQ(m_object->GetVertexEffects().size(), 2u);

    std::vector<MeshVertex> out(2);
    std::vector<uint16_t> indices(3);
    // The first effect reads the world copy and writes the output; the second reads and writes the
    // output in place.
    m_object->FillBuffers(out.data(), indices.data(), 0, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].destination, out.data());
    EXPECT_EQ(calls[0].source, m_object->WorldVertices().data());
    EXPECT_EQ(calls[1].destination, out.data());
    EXPECT_EQ(calls[1].source, out.data());
    EXPECT_EQ(calls[1].count, 2);
    EXPECT_EQ(out[0].uv1.x, 12.0f) << "first effect, then the second on its output";
    EXPECT_EQ(m_object->WorldVertices()[0].uv1.x, 0.0f) << "the world copy itself is left alone";
}

TEST_F(OwnedRenderObject, CopySharesStaticGeometryClonesEffectsAndDropsZones)
{
    std::vector<MarkingAnimator::Call> calls;
    m_object->AddVertexEffect(std::make_unique<MarkingAnimator>(1.0f, &calls));
    m_object->SetStatic(true);
    m_object->ShareMeshBuffers("prop.p3d#0:body"); // no renderer: the name only
    // Made with new and deleted at the end of the test, once every holder has let it go.
    auto* material = new CPMaterial(3, {}, {});
    m_object->SetMaterial(material);
    m_owner.UpdateTransform();
    // Zones are built after the owner's transform is updated; afterwards the object reports itself
    // deformable.
    m_object->BuildDamageZones();
    ASSERT_TRUE(m_object->IsDeformable());

    CPRenderObject copy;
    // After CopyFrom the copy keeps the source's owner, static flag, mesh buffer name, vertices,
    // indices and material, holds a new clone of each vertex effect, and has no damage zones.
    copy.CopyFrom(m_object.get());
    EXPECT_EQ(copy.GetOwner(), &m_owner) << "the caller sets the new owner";
    EXPECT_TRUE(copy.IsStatic());
    EXPECT_EQ(copy.GetMeshBufferName(), "prop.p3d#0:body");
    EXPECT_EQ(copy.LocalVertices().size(), 2u);
    EXPECT_EQ(copy.Indices(), m_object->Indices());
    CountedPtr<CPMaterial> copied;
    copy.GetMaterial(copied);
    EXPECT_EQ(copied.Get(), material);
    ASSERT_EQ(copy.GetVertexEffects().size(), 1u);
    EXPECT_NE(copy.GetVertexEffects()[0].get(), m_object->GetVertexEffects()[0].get());
    EXPECT_STREQ(copy.GetVertexEffects()[0]->Kind(), "marking");
    EXPECT_TRUE(copy.GetDamageZones().empty());
    EXPECT_FALSE(copy.IsDeformable());

    // Every holder of the material is cleared before the delete: the local counted pointer, the
    // copy and the original.
    copied = nullptr;
    copy.SetMaterial(nullptr);
    m_object->SetMaterial(nullptr);
    delete material;
}

TEST(RenderObject, TransformVerticesBakesPositionsAndTurnsNormalsWithoutRenormalising)
{
    CPRenderObject object;
    SetGeometry(object, {At(1, 0, 0)}, {});
    // Scale 3, a quarter turn about Z, then a move of (0,0,5): (1,0,0) becomes (3,0,0), turns to
    // (0,3,0), then moves to (0,3,5); the normal (0,0,1) comes out with length 3.
    object.TransformVertices(MatrixScaling(3, 3, 3) * MatrixRotationZ(1.5707964f) * MatrixTranslation(0, 0, 5));
    const MeshVertex& v = object.LocalVertices()[0];
    EXPECT_NEAR(v.position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.position.y, 3.0f, 1e-5f);
    EXPECT_NEAR(v.position.z, 5.0f, 1e-5f);
    EXPECT_NEAR(v.normal.z, 3.0f, 1e-5f);
    EXPECT_EQ(object.WorldVertices()[0].position, (Vector3{1, 0, 0})) << "only the local vertices are baked";
}

// A car body with three clusters of vertices, a door part and a damaged wheel part.
class DamageZones : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Body vertices form three clusters: near the origin, at x = 3, and around z = 5.
        Build(m_body, m_bodyMesh, {At(0, 0, 0), At(0.05f, 0, 0), At(0.2f, 0, 0), At(3, 0, 0), At(0, 0, 5),
                                   At(0.29f, 0, 5), At(-0.29f, 0, 5)});
        // The door's only vertex lies 0.05 from the body's vertex at x = 3, and the wheel has one
        // at the same x = 3.
        Build(m_door, m_doorMesh, {At(3.05f, 0, 0)});
        Build(m_wheel, m_wheelMesh, {At(3, 0, 0), At(-7, 0, 0)});
        // Door and wheel are children of the body, so building the body's zones can take in their
        // vertices; the test shows the door's are taken and the wheel's are not.
        m_body.AddChild(&m_door);
        m_body.AddChild(&m_wheel);
        m_body.UpdateTransform();
        // Zones are built once the tree's transforms have been updated.
        m_bodyMesh->BuildDamageZones();
    }
    void TearDown() override
    {
        // Each game object lets go of its render part before the unique_ptr members free the
        // meshes.
        for (CPGameObject* object : {&m_body, &m_door, &m_wheel})
            object->SetRenderPart(nullptr);
    }
    static void Build(CPGameObject& object, std::unique_ptr<CPRenderObject>& mesh, std::vector<MeshVertex> vertices)
    {
        // The mesh is owned by the object and set as its render part; the vertices go to both
        // copies and there are no indices.
        object.SetKind(GameObjectKind::Mesh);
        mesh = std::make_unique<CPRenderObject>(&object);
        SetGeometry(*mesh, std::move(vertices), {});
        object.SetRenderPart(mesh.get());
    }

    std::unique_ptr<CPRenderObject> m_bodyMesh, m_doorMesh, m_wheelMesh;
    CPGameObject m_body{"body"};
    CPGameObject m_door{"door"};
    CPGameObject m_wheel{"w2d"};
};

TEST_F(DamageZones, GroupVerticesIntoPointsAndZones)
{
    const auto& zones = m_bodyMesh->GetDamageZones();
    // zones[0] holds the origin cluster, zones[1] the x = 3 cluster and zones[2] the z = 5
    // cluster.
    ASSERT_EQ(zones.size(), 3u);

    // 0.05 apart: one point; 0.2 away: another point of the same zone; a box too small to hit gets 0.3 at its
    // first corner.
    ASSERT_EQ(zones[0].points.size(), 2u);
    EXPECT_EQ(zones[0].points[0].size(), 2u);
    EXPECT_EQ(zones[0].bounds.m_centre, (Vector3{0, 0, 0}));
    EXPECT_EQ(zones[0].bounds.m_halfExtents, (Vector3{0.3f, 0.3f, 0.3f}));

    // The body's vertex at x = 3 and the door's at 3.05 make one point; the wheel part takes no part.
    ASSERT_EQ(zones[1].points.size(), 1u);
    ASSERT_EQ(zones[1].points[0].size(), 2u);
    // Each point entry records the render object that owns the vertex, here the door.
    EXPECT_EQ(zones[1].points[0][1].object, m_doorMesh.get());
    EXPECT_EQ(zones[1].bounds.m_centre, (Vector3{3, 0, 0}));
    EXPECT_EQ(zones[1].bounds.m_halfExtents, (Vector3{0.3f, 0.3f, 0.3f}));

    // Spread 0.58 wide: the box spans its points.
    ASSERT_EQ(zones[2].points.size(), 3u);
    // Points at -0.29, 0 and 0.29 give a centre of 0 on x and a half-extent of 0.29.
    EXPECT_NEAR(zones[2].bounds.m_centre.x, 0.0f, 1e-6f);
    EXPECT_EQ(zones[2].bounds.m_centre.z, 5.0f);
    EXPECT_NEAR(zones[2].bounds.m_halfExtents.x, 0.29f, 1e-6f);
    EXPECT_LE(zones[2].bounds.m_halfExtents.y, 0.001f); // flat sides are raised to the volume's minimum

    EXPECT_EQ(m_bodyMesh->LocalVertices()[3].diffuse, 0xFFFFFFFFu) << "referenced vertices turn opaque white";
    EXPECT_EQ(m_doorMesh->LocalVertices()[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(m_wheelMesh->LocalVertices()[0].diffuse, 0xFF102030u);
}

TEST_F(DamageZones, ImpactsMarkAndRoughenTheZonesTheyHitUntilTheyAreSpent)
{
    // A fixed seed makes the roughening of the normals repeatable from run to run.
    RandomSeed(7);
    m_doorMesh->LocalVertices()[0].normal = {0, 0, 2}; // a long normal comes out of the roughening at unit length
    // The impact starts 1.5 above the x = 3 zone and points straight down at it.
    const Vector3 origin{3, 0, 1.5f};
    const Vector3 down{0, 0, -1};
    m_bodyMesh->ApplyDamage(origin, down, 0.01f);
    EXPECT_EQ(m_bodyMesh->GetDamageZones()[1].damage, 0.0f) << "an impact of 0.01 does nothing";
    EXPECT_EQ(m_doorMesh->LocalVertices()[0].diffuse, 0xFFFFFFFFu);

    m_bodyMesh->ApplyDamage(origin, down, 0.6f);
    // Damage adds up the impact strengths: 0 + 0.6; the origin zone is not hit.
    EXPECT_FLOAT_EQ(m_bodyMesh->GetDamageZones()[1].damage, 0.6f);
    EXPECT_EQ(m_bodyMesh->GetDamageZones()[0].damage, 0.0f);
    for (const MeshVertex& v : {m_bodyMesh->LocalVertices()[3], m_doorMesh->LocalVertices()[0]}) {
        // The hit zone's vertices, the body's and the door's alike, get the same new diffuse
        // value, while the body's origin vertex stays opaque white.
        EXPECT_EQ(v.diffuse, 0x96FFFFFFu);
        EXPECT_NEAR(Vec3Length(v.normal), 1.0f, 1e-5f);
        EXPECT_NE(v.normal, (Vector3{0, 0, 1})) << "turned by up to 0.05 on each axis";
        EXPECT_GT(v.normal.z, 0.99f);
    }
    EXPECT_EQ(m_bodyMesh->LocalVertices()[0].diffuse, 0xFFFFFFFFu);

    m_bodyMesh->ApplyDamage(origin, down, 0.6f); // passes 1.0 and still takes the whole hit
    // 0.6 + 0.6 = 1.2, and after this the zone takes no more hits.
    EXPECT_FLOAT_EQ(m_bodyMesh->GetDamageZones()[1].damage, 1.2f);
    const Vector3 spentNormal = m_doorMesh->LocalVertices()[0].normal;
    m_bodyMesh->ApplyDamage(origin, down, 0.6f);
    EXPECT_FLOAT_EQ(m_bodyMesh->GetDamageZones()[1].damage, 1.2f) << "a spent zone is not hit any more";
    EXPECT_EQ(m_doorMesh->LocalVertices()[0].normal, spentNormal);

    // A spent zone keeps its last world box while the others move with the car.
    const Vector3 spentMinimum = m_bodyMesh->GetDamageZones()[1].bounds.m_worldMin;
    // Moving the body and filling the buffers refreshes the world boxes of the zones still in use.
    m_body.SetPosition({100, 0, 0});
    m_body.UpdateTransform();
    std::vector<MeshVertex> out(7);
    std::vector<uint16_t> indices;
    m_bodyMesh->FillBuffers(out.data(), indices.data(), 0, 0);
    EXPECT_EQ(m_bodyMesh->GetDamageZones()[1].bounds.m_worldMin, spentMinimum);
    // The origin zone's box follows the car: 100 - 0.3 = 99.7 on x.
    EXPECT_NEAR(m_bodyMesh->GetDamageZones()[0].bounds.m_worldMin.x, 99.7f, 1e-4f);
    EXPECT_EQ(out[3].diffuse, 0x96FFFFFFu) << "the marking shows at the next refresh";
}

TEST_F(DamageZones, PartsMayGoBeforeTheBody)
{
    const CPRenderObject* door = m_doorMesh.get();
    // UseCount shows that the body's zones add one reference to the door and none to the wheel.
    EXPECT_EQ(door->UseCount(), m_wheelMesh->UseCount() + 1) << "the body's zone holds the door, not the wheel";
    m_door.SetRenderPart(nullptr);
    m_doorMesh.reset(); // the body's zones still name it; dropping them must not reach it
    EXPECT_EQ(m_bodyMesh->GetDamageZones()[1].points[0][1].object, door);
    // door now holds a freed address; it is only compared and looked up, never dereferenced.
    EXPECT_FALSE(IsLiveObject(door));
    m_body.SetRenderPart(nullptr);
    m_bodyMesh.reset();
    // Destroying the body along with its zones leaves the wheel's mesh alive.
    EXPECT_TRUE(IsLiveObject(m_wheelMesh.get()));
}

} // namespace
