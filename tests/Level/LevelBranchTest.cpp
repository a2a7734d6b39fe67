/*
 * Exercises the level tree: objects are handed to a CPLevelBranch, Build splits them into two
 * children down to leaves of one object or of coinciding centres, and Collect, RayTest,
 * CollectSphere and DeactivateDynamic then walk the result. The first fixture replaces the
 * renderer with RecordingSink, builds each tree from objects it owns, and pins
 * Config::staticGeometry and Config::distance for every test, restoring them afterwards. The
 * second fixture runs a real frame through FrameFixture, so a tree built without a sink can be
 * checked against the render block, the per-frame counter and the static vertex ring. Object
 * positions are chosen so that each tree's split planes and child order can be worked out by hand.
 */
#include "Level/LevelBranch.h"

#include "Core/ConfigRegistry.h"
#include "Render/FrameFixture.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

/// Records what the tree hands the renderer.
class RecordingSink : public LevelTreeSink {
public:
    // Collect hands each object it draws here in submission order, and that order is what the
    // order checks compare.
    void AddObjectTree(CPGameObject* object) override { added.push_back(object); }
    // Called while objects are added, and only for static objects when Config::staticGeometry is
    // set.
    void AddStaticTree(CPGameObject* object) override { prefilled.push_back(object); }
    // Summed over calls, so a test clears it before collecting again.
    void CountConsidered(int32_t count) override { considered += count; }

    std::vector<CPGameObject*> added;
    std::vector<CPGameObject*> prefilled;
    int32_t considered = 0;
};

using Objects = std::vector<CPGameObject*>;

// Strips the counted references so that lists compare as raw pointers in EXPECT_EQ.
Objects Held(const std::vector<CountedPtr<CPGameObject>>& list)
{
    Objects out;
    for (const auto& object : list)
        out.push_back(object.Get());
    return out;
}

/// A camera at `eye` looking along +X with a 90-degree view out to 10,000 units.
void Look(CPPerspectiveCamera& camera, Vector3 eye, Vector3 direction = {1, 0, 0})
{
    camera.m_eye = eye;
    camera.m_target = eye + direction;
    camera.m_up = {0, 0, 1};
    // pi/2 radians is the 90-degree field; with near 1 and far 10000, an object 5000 units ahead
    // is still inside the frustum.
    camera.m_fov = std::numbers::pi_v<float> / 2;
    camera.m_near = 1;
    camera.m_far = 10000;
    // Both flags are raised before UpdateMatrices so that the view and projection are built from
    // the fields set above.
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
}

class LevelBranchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both settings are globals read by the tree; they are saved here and put back in TearDown
        // so that one test's changes do not reach the next.
        m_savedStatic = Config::staticGeometry;
        m_savedDistance = Config::distance;
        Config::staticGeometry = 0;
        // 200 is the drawing distance the level-of-detail cases start from; a staticGeometry of 0
        // keeps the sink's prefilled list empty unless a test turns it on.
        Config::distance = 200;
    }
    void TearDown() override
    {
        m_tree.reset(); // the references go before the objects
        Config::staticGeometry = m_savedStatic;
        Config::distance = m_savedDistance;
    }

    /// A level object at `position` with a unit box, also its collision box; static, without a shadow.
    CPGameObject* Object(Vector3 position, CPMaterial* material = nullptr, const std::string& name = "")
    {
        // Unnamed objects get "o" plus their index, so every name is distinct.
        m_objects.push_back(std::make_unique<CPGameObject>(name.empty() ? "o" + std::to_string(m_objects.size())
                                                                        : name));
        CPGameObject* object = m_objects.back().get();
        object->SetShadow(false);
        if (material) {
            // The fake part reports 4 vertices and 6 indices, which the totals test multiplies by
            // the number of meshes drawn.
            m_parts.push_back(std::make_unique<FakeRenderObject>(material, 4, 6));
            object->SetKind(GameObjectKind::Mesh);
            object->SetRenderPart(m_parts.back().get());
        }
        // Given as centre and half-size: the world box spans the position ±1 on each axis, so
        // objects at x 0 and x 10 give a root box from -1 to 11.
        object->SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 1, 1}));
        // RayTest and CollectSphere results in this fixture match this box: a ray from x -10 meets
        // an object at x 0 after 9 units.
        object->GetCollisionBoxes().emplace_back(Vector3{0, 0, 0}, Vector3{1, 1, 1});
        object->SetPosition(position);
        object->UpdateTransform();
        return object;
    }
    CPMaterial* Material()
    {
        m_materials.push_back(std::make_unique<CPMaterial>(16, nullptr, nullptr));
        return m_materials.back().get();
    }
    CPLevelBranch& Tree(const Objects& objects, bool build = true)
    {
        // Each call replaces the previous tree, so a test may call Tree twice; the sink is shared
        // and keeps what both trees sent.
        m_tree = std::make_unique<CPLevelBranch>(&m_sink);
        std::vector<CountedPtr<CPGameObject>> list(objects.begin(), objects.end());
        m_tree->AddObjects(list);
        // Build is skipped where a test reads only what AddObjects gathered: the totals, the
        // static and dynamic lists, and the static buffer calls.
        if (build)
            m_tree->Build(0);
        return *m_tree;
    }
    /// Every leaf's objects, first child first.
    static void Leaves(const CPLevelBranch& branch, std::vector<Objects>& out)
    {
        // Depth-first and first child first, so leaves come out in the order Collect visits them.
        if (branch.IsLeaf()) {
            out.push_back(Held(branch.Objects()));
            return;
        }
        Leaves(*branch.First(), out);
        Leaves(*branch.Second(), out);
    }
    static RayQuery Ray(Vector3 origin, Vector3 direction, float length)
    {
        RayQuery query;
        query.origin = origin;
        query.direction = direction;
        query.distance = length;
        return query;
    }

    RecordingSink m_sink;
    std::vector<std::unique_ptr<CPMaterial>> m_materials;
    std::vector<std::unique_ptr<FakeRenderObject>> m_parts;
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    std::unique_ptr<CPLevelBranch> m_tree;
    int32_t m_savedStatic = 0;
    int32_t m_savedDistance = 0;
};

TEST_F(LevelBranchTest, SplitsAtTheMiddleOfTheCentresOnTheFirstAxisThatSeparates)
{
    {
        SCOPED_TRACE("centres differing in z only: the z split makes two leaves");
        CPGameObject* low = Object({3, 3, 0});
        CPGameObject* high = Object({3, 3, 10});
        CPLevelBranch& tree = Tree({low, high});
        ASSERT_FALSE(tree.IsLeaf());
        // The larger centre goes to the first child: z 0 and z 10 split at 5, and `high` lies
        // above the split.
        EXPECT_EQ(Held(tree.First()->Objects()), Objects{high});
        EXPECT_EQ(Held(tree.Second()->Objects()), Objects{low});
        EXPECT_TRUE(tree.First()->IsLeaf() && tree.Second()->IsLeaf());
    }
    {
        SCOPED_TRACE("x = 0, 1, 10: mid 5, the first child holds 10");
        CPGameObject* a = Object({0, 0, 0});
        CPGameObject* b = Object({1, 0, 0});
        CPGameObject* c = Object({10, 0, 0});
        CPLevelBranch& tree = Tree({a, b, c});
        ASSERT_FALSE(tree.IsLeaf());
        EXPECT_EQ(Held(tree.First()->Objects()), Objects{c});
        EXPECT_EQ(Held(tree.Second()->Objects()), (Objects{a, b}));
        std::vector<Objects> leaves;
        Leaves(tree, leaves);
        // The second child splits again at the middle of 0 and 1, so `b` at 1 comes before `a` at
        // 0.
        EXPECT_EQ(leaves, (std::vector<Objects>{{c}, {b}, {a}}));
        // Each object adds 1 on either side of its centre, so centres 0 and 10 give a box from -1
        // to 11.
        EXPECT_FLOAT_EQ(tree.Box().m_minimum.x, -1);
        EXPECT_FLOAT_EQ(tree.Box().m_maximum.x, 11);
    }
    {
        SCOPED_TRACE("coinciding centres: one leaf");
        CPGameObject* a = Object({5, 5, 5});
        CPGameObject* b = Object({5, 5, 5});
        CPLevelBranch& tree = Tree({a, b});
        // Equal centres leave no axis that separates them, so the node stays a leaf holding both
        // objects.
        EXPECT_TRUE(tree.IsLeaf());
        EXPECT_EQ(Held(tree.Objects()), (Objects{a, b}));
    }
}

TEST_F(LevelBranchTest, TheSplitWithFewerMaterialsWinsAndTiesKeepTheEarlierAxis)
{
    // Four objects on a square in the XY plane; which side of which axis shares a material decides the split.
    struct Case {
        const char* what;
        int materialOf[4]; // (0,0), (10,0), (0,10), (10,10)
        bool expectX;
    };
    // The X split puts objects 1 and 3 first, and the Y split puts objects 2 and 3 first. Each
    // split is scored as the distinct materials of one child plus those of the other: with
    // materials 0,1,0,1 the X children hold {1,1} and {0,0}, giving 1 + 1 = 2, while the Y
    // children hold {0,1} twice, giving 2 + 2 = 4.
    const Case cases[] = {
        {"no materials: a tie, X stays", {-1, -1, -1, -1}, true},
        {"materials by x: X has 2, Y 4", {0, 1, 0, 1}, true},
        {"materials by y: Y has 2 against X's 4", {0, 0, 1, 1}, false},
        {"one material everywhere: 2 and 2, X stays", {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New materials are made for each case, so no count includes another case's materials.
        CPMaterial* materials[2] = {Material(), Material()};
        const Vector3 at[4] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
        Objects objects;
        for (int i = 0; i < 4; ++i)
            objects.push_back(Object(at[i], c.materialOf[i] < 0 ? nullptr : materials[c.materialOf[i]]));
        CPLevelBranch& tree = Tree(objects);
        ASSERT_FALSE(tree.IsLeaf());
        const Objects expected = c.expectX ? Objects{objects[1], objects[3]} : Objects{objects[2], objects[3]};
        EXPECT_EQ(Held(tree.First()->Objects()), expected);
    }
}

TEST_F(LevelBranchTest, CountsDistinctMaterialsOfStaticMeshesAndTheirDescendants)
{
    CPMaterial* a = Material();
    CPMaterial* b = Material();
    CPMaterial* shadow = Material();
    CPGameObject* house = Object({0, 0, 0}, a);
    CPGameObject* roof = Object({0, 0, 3}, b);
    // The roof is reached only as the house's child, yet its material b is still counted and its
    // vertices are still added.
    house->AddChild(roof);
    CPGameObject* wall = Object({5, 0, 0}, a); // a material already counted
    CPGameObject* shaded = Object({9, 0, 0}, a);
    shaded->SetShadow(true);
    // A shadowing mesh adds its shadow material and counts its geometry a second time, so its 4
    // vertices and 6 indices are counted twice.
    shaded->SetShadowMaterial(shadow);
    CPGameObject* moving = Object({20, 0, 0}, Material());
    // Dynamic meshes are left out of the material and vertex totals and are listed apart.
    moving->SetStatic(false);
    // With no material there is no render part: the group counts as static but adds no vertices.
    // The total is house, roof and wall (3) plus shaded twice (2), so 5 × 4 = 20 vertices.
    CPGameObject* group = Object({30, 0, 0});

    CPLevelBranch& tree = Tree({house, wall, shaded, moving, group}, false);
    EXPECT_EQ(tree.MaterialCount(), 3u) << "a, b and the shadow material; the moving mesh is not counted";
    EXPECT_EQ(tree.VertexTotal(), 4 * 5) << "house, roof, wall, and the shaded mesh twice";
    EXPECT_EQ(tree.IndexTotal(), 6 * 5);
    EXPECT_EQ(Held(tree.StaticObjects()), (Objects{house, wall, shaded, group}));
    EXPECT_EQ(Held(tree.DynamicObjects()), Objects{moving});
}

TEST_F(LevelBranchTest, StaticObjectsGoToTheStaticBuffersOnlyWithTheSetting)
{
    CPGameObject* fixed = Object({0, 0, 0});
    CPGameObject* moving = Object({10, 0, 0});
    moving->SetStatic(false);

    // Only AddObjects runs here; the hand-off to the static buffers already happens while objects
    // are added.
    Tree({fixed, moving}, false);
    EXPECT_TRUE(m_sink.prefilled.empty());

    Config::staticGeometry = 1;
    Tree({fixed, moving}, false);
    // The first tree sent nothing with the setting off; the second, with it on, passes only the
    // static object.
    EXPECT_EQ(m_sink.prefilled, Objects{fixed});
}

TEST_F(LevelBranchTest, LeavesListBonusObjectsByTheFirstTokenOfTheirParameterText)
{
    CPGameObject* fast = Object({0, 0, 0});
    fast->SetParamText("bonus_fast");
    CPGameObject* plain = Object({0, 0, 0});
    plain->SetParamText("bonus");
    CPGameObject* lookalike = Object({0, 0, 0});
    // The first token of this text is `bonusx`, so the object is not listed even though it begins
    // with the same letters.
    lookalike->SetParamText("bonusx_fast");
    CPGameObject* none = Object({0, 0, 0});
    // Far out on x, so the split at 25 puts it alone in the first child, while the other four
    // share a centre and stay in one leaf.
    CPGameObject* far = Object({50, 20, 3});
    far->SetParamText("bonus_armour");

    CPLevelBranch& tree = Tree({fast, plain, lookalike, none, far});
    EXPECT_TRUE(tree.BonusObjects().empty()) << "an inner node lists none";
    ASSERT_FALSE(tree.IsLeaf());
    EXPECT_EQ(Held(tree.First()->BonusObjects()), Objects{far});
    ASSERT_EQ(tree.First()->BonusPositions().size(), 1u);
    // The stored position matches the object's position (50, 20, 3).
    EXPECT_FLOAT_EQ(tree.First()->BonusPositions()[0].x, 50);
    EXPECT_FLOAT_EQ(tree.First()->BonusPositions()[0].z, 3);
    EXPECT_EQ(Held(tree.Second()->BonusObjects()), (Objects{fast, plain}));
}

TEST_F(LevelBranchTest, StaticObjectsDrawByDistanceAndLevelOfDetail)
{
    CPGameObject* tree = Object({0, 0, 0});
    CPGameObject* lod1 = Object({0, 0, 0}, nullptr, "lod1");
    CPGameObject* lod2 = Object({0, 0, 0}, nullptr, "lod2");
    // Each entry pairs a variant with the distance past which it takes over: lod1 past 50, lod2
    // past 100, with the setting as the limit past which none of them draws.
    tree->GetLodList() = {{tree, 0}, {lod1, 50}, {lod2, 100}};
    CPGameObject* rock = Object({0, 0, 0}); // no level-of-detail list
    Tree({tree, rock}, true);

    struct Case {
        int32_t setting;
        float distance;
        CPGameObject* drawn;
    };
    // The limits are exclusive: at exactly 50, 100 and 200 the nearer choice still draws. A
    // setting of 0 drew nothing at 30, and -200 chose as 200 does in the three cases listed for
    // it.
    const Case cases[] = {
        {200, 30, tree},    {200, 60, lod1},  {200, 150, lod2},  {200, 250, nullptr},
        {0, 30, nullptr},   {-200, 60, lod1}, {-200, 150, lod2}, {-200, 250, nullptr},
        {200, 50, tree},    {200, 100, lod1}, {200, 200, lod2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance setting " << c.setting << ", " << c.distance << " away");
        Config::distance = c.setting;
        CPPerspectiveCamera camera;
        // The camera sits `distance` units back on -x, looking at the shared centre.
        Look(camera, {-c.distance, 0, 0});
        m_sink.added.clear();
        m_tree->Collect(&camera, m_sink);
        const Objects expected = c.drawn ? Objects{c.drawn, rock} : Objects{rock};
        EXPECT_EQ(m_sink.added, expected) << "a static object without variants draws at any distance";
    }
    {
        SCOPED_TRACE("far beyond the setting");
        Config::distance = 200;
        CPPerspectiveCamera camera;
        // 5000 is past the setting but inside the far plane of 10000, so only the distance rule
        // removes the variants.
        Look(camera, {-5000, 0, 0});
        m_sink.added.clear();
        m_tree->Collect(&camera, m_sink);
        EXPECT_EQ(m_sink.added, Objects{rock});
    }
    tree->GetLodList().clear(); // the variants may be deleted first
}

TEST_F(LevelBranchTest, CollectQueuesTheVisibleLeavesAndCountsTheirObjects)
{
    CPGameObject* ahead = Object({100, 0, 0});
    CPGameObject* moving = Object({100, 10, 0});
    moving->SetStatic(false);
    CPGameObject* behind = Object({-100, 0, 0});
    CPGameObject* twin = Object({100, 0, 0}); // shares the leaf of `ahead`
    twin->SetStatic(false);
    // The x split at 0 sends `behind` to the second child; the first child then splits y at 5 with
    // `moving` first, and `ahead` and `twin` stay together in one leaf.
    CPLevelBranch& tree = Tree({ahead, moving, behind, twin});

    CPPerspectiveCamera camera;
    Look(camera, {0, 0, 0});
    // From the origin looking along +x, the second child at -100 is behind the camera; the three
    // objects in the visible leaves are drawn and counted.
    tree.Collect(&camera, m_sink);
    EXPECT_EQ(m_sink.added, (Objects{moving, twin, ahead}))
        << "the leaves in view, first children first; in a leaf the dynamic objects before the static ones";
    EXPECT_EQ(m_sink.considered, 3);

    m_sink.added.clear();
    m_sink.considered = 0;
    // From -500 every box is inside the view, so the whole tree is submitted and all four objects
    // are counted.
    Look(camera, {-500, 0, 0});
    tree.Collect(&camera, m_sink);
    EXPECT_EQ(m_sink.added, (Objects{moving, twin, ahead, behind}))
        << "a branch wholly in view submits all it holds at once, dynamic objects first";
    EXPECT_EQ(m_sink.considered, 4);

    m_sink.added.clear();
    Look(camera, {0, 0, 0}, {0, 1, 0}); // sideways: nothing in view
    tree.Collect(&camera, m_sink);
    EXPECT_TRUE(m_sink.added.empty());
    // A null camera submits nothing.
    tree.Collect(nullptr, m_sink);
    EXPECT_TRUE(m_sink.added.empty());
}

TEST_F(LevelBranchTest, RayTestTriesBothChildrenSoEitherMayShortenTheSegment)
{
    CPGameObject* nearer = Object({0, 0, 0});
    CPGameObject* farther = Object({10, 0, 0});
    CPLevelBranch& tree = Tree({nearer, farther});
    ASSERT_EQ(Held(tree.First()->Objects()), Objects{farther}) << "the first child is tested first";

    // Testing the first child stops at 19 on `farther`; the second child is still tried and
    // shortens the segment to 9 at the box face x = -1.
    RayQuery fromLow = Ray({-10, 0, 0}, {1, 0, 0}, 100);
    EXPECT_TRUE(tree.RayTest(fromLow));
    EXPECT_FLOAT_EQ(fromLow.distance, 9) << "the second child's object is nearer";
    EXPECT_EQ(fromLow.hitObject.Get(), nearer);
    EXPECT_FLOAT_EQ(fromLow.hitPoint.x, -1);

    // From x 20 the first child hits `farther`'s face at 11 after 9 units, and the second child
    // has nothing nearer.
    RayQuery fromHigh = Ray({20, 0, 0}, {-1, 0, 0}, 100);
    EXPECT_TRUE(tree.RayTest(fromHigh));
    EXPECT_FLOAT_EQ(fromHigh.distance, 9);
    EXPECT_EQ(fromHigh.hitObject.Get(), farther);

    RayQuery beside = Ray({-10, 5, 0}, {1, 0, 0}, 100);
    EXPECT_FALSE(tree.RayTest(beside));
    // A miss leaves the given distance unchanged.
    EXPECT_FLOAT_EQ(beside.distance, 100);

    RayQuery ignored = Ray({-10, 0, 0}, {1, 0, 0}, 100);
    // The ignored object is skipped, so the ray goes on to `farther`.
    ignored.ignoreObject = nearer;
    EXPECT_TRUE(tree.RayTest(ignored));
    EXPECT_EQ(ignored.hitObject.Get(), farther);
}

TEST_F(LevelBranchTest, QueriesWithNonFiniteInputOrOnAnEmptyTreeFindNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CPGameObject* box = Object({0, 0, 0});
    CPLevelBranch& tree = Tree({box});
    // A NaN origin, direction or length, an infinite length or origin, and a zero length each make
    // RayTest return false.
    const RayQuery rays[] = {
        Ray({nan, 0, 0}, {1, 0, 0}, 100),  Ray({-10, 0, 0}, {1, nan, 0}, 100), Ray({-10, 0, 0}, {1, 0, 0}, nan),
        Ray({-10, 0, 0}, {1, 0, 0}, inf),  Ray({-inf, 0, 0}, {1, 0, 0}, 100),  Ray({-10, 0, 0}, {1, 0, 0}, 0),
    };
    // Taken by copy because RayTest writes its results into the query.
    for (RayQuery query : rays)
        EXPECT_FALSE(tree.RayTest(query));
    GameObjectSet found;
    // A NaN centre and an infinite, NaN or negative radius each leave the set empty.
    tree.CollectSphere({nan, 0, 0}, 5, found);
    tree.CollectSphere({0, 0, 0}, inf, found);
    tree.CollectSphere({0, 0, 0}, nan, found);
    tree.CollectSphere({0, 0, 0}, -5, found);
    EXPECT_TRUE(found.Empty());

    // A tree given no objects still builds: it stays a leaf without a box, and every query on it
    // comes back empty.
    CPLevelBranch empty(&m_sink);
    empty.AddObjects({});
    empty.Build(0);
    RayQuery query = Ray({-10, 0, 0}, {1, 0, 0}, 100);
    EXPECT_FALSE(empty.RayTest(query));
    empty.CollectSphere({0, 0, 0}, 100, found);
    CPPerspectiveCamera camera;
    Look(camera, {-10, 0, 0});
    empty.Collect(&camera, m_sink);
    EXPECT_TRUE(found.Empty());
    EXPECT_TRUE(m_sink.added.empty());
    EXPECT_TRUE(empty.IsLeaf());
    EXPECT_FALSE(empty.HasBox());
    EXPECT_TRUE(tree.HasBox());
}

TEST_F(LevelBranchTest, CollectSphereAddsEachObjectWhoseBoxTheSphereTouchesOnce)
{
    CPGameObject* a = Object({0, 0, 0});
    CPGameObject* b = Object({4, 0, 0});
    CPGameObject* c = Object({40, 0, 0});
    CPLevelBranch& tree = Tree({a, b, c});
    GameObjectSet found;
    // Centres 0, 4 and 40 split at 20, then the near pair splits at 2, so `b` is reached before
    // `a`. The sphere spans x 0.5 to 3.5 and meets both boxes, -1 to 1 and 3 to 5.
    tree.CollectSphere({2, 0, 0}, 1.5f, found);
    EXPECT_EQ(Held(found.Objects()), (Objects{b, a}));
    tree.CollectSphere({2, 0, 0}, 1.5f, found);
    EXPECT_EQ(found.Size(), 2u) << "a set: nothing is added twice";
    // The sphere's edge at 41 meets `c`'s box, 39 to 41, exactly at its face.
    tree.CollectSphere({41.5f, 0, 0}, 0.5f, found);
    EXPECT_EQ(Held(found.Objects()), (Objects{b, a, c})) << "touching counts";
}

TEST_F(LevelBranchTest, DeactivateDynamicReachesOnlyTheBranchesOwnDynamicObjects)
{
    CPGameObject* fixed = Object({0, 0, 0});
    CPGameObject* moving = Object({0, 0, 0});
    moving->SetStatic(false);
    CPGameObject* elsewhere = Object({50, 0, 0});
    elsewhere->SetStatic(false);
    for (CPGameObject* object : {fixed, moving, elsewhere})
        object->Activate(200);

    CPLevelBranch leaf(&m_sink);
    // A lone node without Build is enough for DeactivateDynamic; static objects keep their state.
    leaf.AddObjects({fixed, moving});
    leaf.DeactivateDynamic();
    EXPECT_TRUE(fixed->IsActive());
    EXPECT_FALSE(moving->IsActive());

    moving->Activate(200);
    CPLevelBranch& tree = Tree({fixed, moving, elsewhere});
    ASSERT_FALSE(tree.IsLeaf());
    tree.DeactivateDynamic();
    EXPECT_TRUE(fixed->IsActive());
    EXPECT_FALSE(moving->IsActive());
    EXPECT_FALSE(elsewhere->IsActive()) << "the root holds every object given to it";
    EXPECT_EQ(tree.TypeName(), "CPLevelBranch");
    EXPECT_TRUE(tree.IsReady());
    tree.Refresh();
}

/// The tree without a sink of its own reaches the running renderer: its render block and its frame counter.
class LevelBranchRenderTest : public FrameFixture {
protected:
    // Uses the frame fixture's Object to make the render part with 4 vertices and 6 indices;
    // unlike the first fixture, no collision boxes are added.
    CPGameObject* Mesh(const std::string& name, Vector3 position, CPMaterial* material)
    {
        m_gameObjects.push_back(std::make_unique<CPGameObject>(name));
        CPGameObject* object = m_gameObjects.back().get();
        object->SetShadow(false);
        object->SetKind(GameObjectKind::Mesh);
        object->SetRenderPart(Object(material, 4, 6));
        object->SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 1, 1}));
        object->SetPosition(position);
        object->UpdateTransform();
        return object;
    }
    void TearDown() override
    {
        // The game objects are released before FrameFixture::TearDown runs.
        m_gameObjects.clear();
        FrameFixture::TearDown();
    }
    std::vector<std::unique_ptr<CPGameObject>> m_gameObjects;
};

TEST_F(LevelBranchRenderTest, QueuesIntoTheRenderBlockAndCountsForOneFrame)
{
    Start();
    CPMaterial* material = Material(16);
    CPGameObject* crate = Mesh("crate", {50, 0, 0}, material);
    CPGameObject* barrel = Mesh("barrel", {50, 20, 0}, material);
    // Built without a sink, so Collect and its counting go to the running renderer.
    CPLevelBranch tree;
    tree.AddObjects({crate, barrel});
    tree.Build(0);

    CPPerspectiveCamera camera;
    Look(camera, {0, 0, 0});
    tree.Collect(&camera);
    // Both meshes share one material, so they land in the same batch.
    ASSERT_NE(Block().BatchOf(material), nullptr);
    EXPECT_EQ(Block().BatchOf(material)->m_objects.size(), 2u);
    EXPECT_EQ(m_render->m_objectsConsidered, 2);
    m_render->Update();
    // Update starts a new frame, which clears the considered count.
    EXPECT_EQ(m_render->m_objectsConsidered, 0) << "the count is per frame";
}

TEST_F(LevelBranchRenderTest, WithTheStaticSettingTheLoadsOpenBuffersReceiveEachStaticMeshOnce)
{
    // Set before Start and AddObjects so that the tree writes its static meshes into the ring.
    Config::staticGeometry = 1;
    Start();
    CPMaterial* material = Material(16);
    CPGameObject* wall = Mesh("wall", {0, 0, 0}, material);
    CPGameObject* gate = Mesh("gate", {30, 0, 0}, material);
    CPGameObject* door = Mesh("door", {60, 0, 0}, material);
    door->SetStatic(false);
    CPIVertexBuffer& ring = *Block().Ring();
    ASSERT_TRUE(ring.Lock(0, 0, true, -1)); // what the load does around the tree's building
    CPLevelBranch tree;
    tree.AddObjects({wall, gate, door});
    tree.Build(0);
    ring.Unlock(true);
    // Two static meshes of 4 vertices each give 8; the dynamic door is not written.
    EXPECT_EQ(ring.m_staticMap.size(), 2u) << "every branch files its static objects, each is written once";
    EXPECT_EQ(ring.m_staticVertexCount, 8);
}

} // namespace
