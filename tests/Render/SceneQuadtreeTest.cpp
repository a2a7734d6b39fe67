#include "Render/SceneQuadtree.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Base/Log.h"
#include "Render/PerspectiveCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

/// Stands in for the render block: keeps what was queued, in order.
class RecordingBlock : public VisibleObjectSink {
public:
    void AddObjectTree(CPGameObject* object) override { m_added.push_back(object); }
    std::vector<CPGameObject*> m_added;
};

using Path = std::vector<int>;

// Settings the tree reads, restored after each test. The level square is 200 x 200 around the origin, 100 up and
// down, as the level loader makes it.
class SceneQuadtreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = {Config::quadlevels, Config::distance, Config::screenWidth, Config::screenHeight};
        Config::distance = 1000;
        Config::screenWidth = 800;
        Config::screenHeight = 600;
    }
    void TearDown() override
    {
        m_tree.reset(); // releases the objects before they are deleted
        m_list.clear();
        m_objects.clear();
        Config::quadlevels = m_saved[0];
        Config::distance = m_saved[1];
        Config::screenWidth = m_saved[2];
        Config::screenHeight = m_saved[3];
    }

    /// A level object at `position` whose world box is position +- half, without a shadow.
    CPGameObject* Object(Vector3 position, Vector3 half = {1, 1, 1})
    {
        m_objects.push_back(std::make_unique<CPGameObject>("object" + std::to_string(m_objects.size())));
        CPGameObject* object = m_objects.back().get();
        object->SetShadow(false);
        object->SetPosition(position);
        object->SetBoundingVolume(BoundingVolume({0, 0, 0}, half));
        object->UpdateTransform();
        m_list.push_back(object);
        return object;
    }
    SceneQuadtree& Build(int32_t levels)
    {
        Config::quadlevels = levels;
        m_tree = std::make_unique<SceneQuadtree>();
        m_tree->Root()->SetBounds({0, 0, 0}, {100, 100, 100});
        m_tree->Build(m_list, 0);
        return *m_tree;
    }
    /// The child indexes down to every leaf that holds `object`.
    static void Find(const SceneQuadtreeNode* node, const CPGameObject* object, Path& path, std::vector<Path>& found)
    {
        for (const auto& held : node->Objects())
            if (held.Get() == object)
                found.push_back(path);
        for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i)
            if (const SceneQuadtreeNode* child = node->Child(i)) {
                path.push_back(i);
                Find(child, object, path, found);
                path.pop_back();
            }
    }
    std::vector<Path> LeavesOf(const CPGameObject* object) const
    {
        Path path;
        std::vector<Path> found;
        Find(m_tree->Root(), object, path, found);
        return found;
    }

    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    std::vector<CountedPtr<CPGameObject>> m_list;
    std::unique_ptr<SceneQuadtree> m_tree;
    std::array<int32_t, 4> m_saved{};
};

// At the origin looking along +x, 90 degrees high, clipped at 1 and 1000.
void LookAlongX(CPPerspectiveCamera& camera)
{
    camera.m_eye = {0, 0, 0};
    camera.m_target = {1, 0, 0};
    camera.m_up = {0, 0, 1};
    camera.m_fov = std::numbers::pi_v<float> / 2;
    camera.m_near = 1;
    camera.m_far = 1000;
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
}

void ExpectBox(const BoundingBox* box, Vector3 min, Vector3 max)
{
    ASSERT_NE(nullptr, box);
    EXPECT_FLOAT_EQ(min.x, box->m_minimum.x);
    EXPECT_FLOAT_EQ(min.y, box->m_minimum.y);
    EXPECT_FLOAT_EQ(min.z, box->m_minimum.z);
    EXPECT_FLOAT_EQ(max.x, box->m_maximum.x);
    EXPECT_FLOAT_EQ(max.y, box->m_maximum.y);
    EXPECT_FLOAT_EQ(max.z, box->m_maximum.z);
}

int Depth(const SceneQuadtreeNode* node)
{
    int depth = 0;
    while ((node = node->Child(0)))
        ++depth;
    return depth;
}

class CountedNode : public SceneQuadtreeNode {
public:
    explicit CountedNode(int& deleted) : m_deleted(deleted) {}
    ~CountedNode() override { ++m_deleted; }
    int& m_deleted;
};

TEST_F(SceneQuadtreeTest, NodeOwnsItsChildrenAndKeepsItsObjectsInOrder)
{
    CPGameObject* object = Object({0, 0, 0});
    int deleted = 0;
    {
        SceneQuadtreeNode node;
        EXPECT_EQ(nullptr, node.Box());
        node.SetBounds({1, 2, 3}, {4, 5, 6});
        ExpectBox(node.Box(), {-3, -3, -3}, {5, 7, 9});

        node.SetChild(2, std::make_unique<CountedNode>(deleted));
        node.SetChild(2, std::make_unique<CountedNode>(deleted)); // the replaced child goes
        EXPECT_EQ(1, deleted);
        EXPECT_NE(nullptr, node.Child(2));
        {
            LogCapture log;
            node.SetChild(4, std::make_unique<CountedNode>(deleted));
            node.SetChild(-1, std::make_unique<CountedNode>(deleted));
            EXPECT_TRUE(log.Contains("SetChild"));
        }
        EXPECT_EQ(3, deleted);
        EXPECT_EQ(nullptr, node.Child(4));

        node.AddObject(object);
        node.AddObject(object);
        ASSERT_EQ(2u, node.Objects().size());
        EXPECT_EQ(object, node.Objects()[1].Get());
    }
    EXPECT_EQ(4, deleted);
}

TEST_F(SceneQuadtreeTest, OneLevelMakesFourLeavesOverTheQuadrants)
{
    SceneQuadtree& tree = Build(1);
    const Vector3 centres[] = {{-50, -50, 0}, {50, 50, 0}, {50, -50, 0}, {-50, 50, 0}};
    for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i) {
        SCOPED_TRACE(i);
        const SceneQuadtreeNode* leaf = tree.Root()->Child(i);
        ASSERT_NE(nullptr, leaf);
        EXPECT_FALSE(leaf->HasChildren());
        const Vector3 c = centres[i];
        ExpectBox(leaf->Box(), {c.x - 50, c.y - 50, -100}, {c.x + 50, c.y + 50, 100});
    }
    ExpectBox(tree.Root()->Box(), {-100, -100, -100}, {100, 100, 100});
}

TEST_F(SceneQuadtreeTest, EachObjectGoesToTheFirstQuadrantWhoseBoxHoldsItsPosition)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t levels;
        Vector3 position;
        std::vector<Path> leaves; // empty: left out of the tree
    };
    const Case cases[] = {
        {1, {-50, -50, 0}, {{0}}},
        {1, {50, 50, 0}, {{1}}},
        {1, {50, -50, 0}, {{2}}},
        {1, {-50, 50, 0}, {{3}}},
        // On shared faces no quadrant holds the point strictly.
        {1, {0, 0, 0}, {{0}}},
        {1, {0, 50, 0}, {{1}}},
        {1, {50, 0, 0}, {{1}}},
        {1, {-50, 0, 0}, {{0}}},
        {1, {0, 0, 100}, {{0}}},
        {1, {100, 50, -100}, {{1}}},
        {2, {0, 0, 0}, {{0, 1}}},
        {2, {-50, -50, 0}, {{0, 0}}},
        // Above the level's height, beyond its square, or nowhere at all.
        {1, {-50, -50, 100.5f}, {}},
        {1, {100.5f, 50, 0}, {}},
        {1, {-50, -150, 0}, {}},
        {1, {nan, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << ": " << c.position.x << ", " << c.position.y << ", "
                                        << c.position.z);
        m_list.clear();
        CPGameObject* object = Object(c.position);
        Build(c.levels);
        EXPECT_EQ(c.leaves, LeavesOf(object));
    }
}

TEST_F(SceneQuadtreeTest, WideObjectGrowsItsLeafAndEveryAncestor)
{
    Object({-75, -75, 0}, {60, 10, 5});
    SceneQuadtree& tree = Build(2);
    const SceneQuadtreeNode* quadrant = tree.Root()->Child(0);
    ExpectBox(quadrant->Child(0)->Box(), {-135, -85, -5}, {-15, -65, 5});
    // The empty leaves keep their quadrants' boxes, which reach to -100 in y and to 100 in z.
    ExpectBox(quadrant->Box(), {-135, -100, -100}, {0, 0, 100});
    ExpectBox(tree.Root()->Box(), {-135, -100, -100}, {100, 100, 100});
}

TEST_F(SceneQuadtreeTest, LevelsSettingIsClampedToZeroAndEight)
{
    CPGameObject* object = Object({30, 30, 0});
    SceneQuadtree& single = Build(-1);
    EXPECT_FALSE(single.Root()->HasChildren());
    EXPECT_EQ(std::vector<Path>{Path{}}, LeavesOf(object));

    SceneQuadtree& deep = Build(50);
    EXPECT_EQ(SceneQuadtree::kMaxLevels, Depth(deep.Root()));
    const std::vector<Path> leaves = LeavesOf(object);
    ASSERT_EQ(1u, leaves.size());
    EXPECT_EQ(size_t(SceneQuadtree::kMaxLevels), leaves[0].size());
}

TEST_F(SceneQuadtreeTest, BadCallsChangeNothing)
{
    Object({0, 0, 0});
    Config::quadlevels = 2;
    SceneQuadtreeNode unbounded;
    LogCapture log;
    SceneQuadtree::Build(&unbounded, m_list, 0);
    EXPECT_TRUE(log.Contains("no bounds"));
    EXPECT_FALSE(unbounded.HasChildren());
    EXPECT_TRUE(unbounded.Objects().empty());
    SceneQuadtree::Build(nullptr, m_list, 0);

    CPPerspectiveCamera camera;
    LookAlongX(camera);
    RecordingBlock block;
    SceneQuadtree::SubmitVisible(nullptr, &camera, block);
    SceneQuadtree::SubmitVisible(&unbounded, nullptr, block);
    EXPECT_TRUE(block.m_added.empty());
    // Without a running renderer there is no block to queue with.
    SceneQuadtree::SubmitVisible(&unbounded, &camera);
}

TEST_F(SceneQuadtreeTest, LeafIsQueuedOnlyCloserThanTheClipDistance)
{
    // With no split the root is the only leaf; it is never tested against the frustum, only by distance.
    struct Case {
        int32_t distance;
        float x;
        bool queued;
    };
    const Case cases[] = {
        {200, 199.5f, true},
        {200, 200, false},
        {50000, 49999, true}, // its square no longer fits 32 bits
        {50000, 50000, false},
        {INT_MAX, 1e9f, true},
        {0, 0.5f, false},
        {-200, 10, false},
    };
    CPPerspectiveCamera camera;
    LookAlongX(camera);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " at " << c.x);
        m_list.clear();
        CPGameObject* object = Object({c.x, 0, 0});
        Build(0);
        Config::distance = c.distance;
        RecordingBlock block;
        SceneQuadtree::SubmitVisible(m_tree->Root(), &camera, block);
        EXPECT_EQ(c.queued ? std::vector<CPGameObject*>{object} : std::vector<CPGameObject*>{}, block.m_added);
    }
}

TEST_F(SceneQuadtreeTest, OnlyLeavesInTheFrustumAreQueued)
{
    // One object in the middle of each of the 16 leaves of a two-level tree; the camera at the origin sees the
    // +x half within about 53 degrees either side.
    std::vector<CPGameObject*> expected;
    for (float x : {-75.0f, -25.0f, 25.0f, 75.0f})
        for (float y : {-75.0f, -25.0f, 25.0f, 75.0f}) {
            CPGameObject* object = Object({x, y, 0});
            if (x > 0 && std::fabs(y) < x * 4 / 3)
                expected.push_back(object);
        }
    Build(2);
    CPPerspectiveCamera camera;
    LookAlongX(camera);
    RecordingBlock block;
    m_tree->SubmitVisible(m_tree->Root(), &camera, block);
    std::sort(expected.begin(), expected.end());
    std::sort(block.m_added.begin(), block.m_added.end());
    EXPECT_EQ(expected, block.m_added);
}

TEST_F(SceneQuadtreeTest, FrustumTestsChildrenButNeverTheNodePassedIn)
{
    CPPerspectiveCamera camera;
    LookAlongX(camera);
    auto leaf = [](CPGameObject* object, Vector3 centre) {
        auto node = std::make_unique<SceneQuadtreeNode>();
        node->SetBounds(centre, {1, 1, 1});
        node->AddObject(object);
        return node;
    };
    CPGameObject* seen = Object({50, 0, 0});
    CPGameObject* hidden = Object({60, 0, 0});

    // The root's box lies behind the camera; its child in front is still reached.
    SceneQuadtreeNode root;
    root.SetBounds({-500, 0, 0}, {10, 10, 10});
    root.SetChild(1, leaf(seen, {50, 0, 0}));
    // A child behind the camera hides its whole subtree, even a grandchild whose own box is in view.
    auto behind = std::make_unique<SceneQuadtreeNode>();
    behind->SetBounds({-500, 0, 0}, {10, 10, 10});
    behind->SetChild(0, leaf(hidden, {60, 0, 0}));
    root.SetChild(3, std::move(behind));
    // A child with no objects in view queues nothing.
    auto empty = std::make_unique<SceneQuadtreeNode>();
    empty->SetBounds({70, 0, 0}, {5, 5, 5});
    root.SetChild(0, std::move(empty));

    RecordingBlock block;
    SceneQuadtree::SubmitVisible(&root, &camera, block);
    EXPECT_EQ(std::vector<CPGameObject*>{seen}, block.m_added);
}

} // namespace
