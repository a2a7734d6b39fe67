#pragma once
// The scene quadtree culls a level's static objects before they are queued for drawing: built once per level over
// the objects' positions (split in X and Y only; Z is up and never split), then each frame the objects of every
// visible leaf within the clip distance are queued as whole subtrees. Used instead of the level's own tree when
// the `quadlevels` setting is not 0.

#include "Core/BoundingBox.h"
#include "Core/Math.h"
#include "Core/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CPGameObject;
class CPPerspectiveCamera;

/// One node of the tree. Children come in quadrant order 0 (-X, -Y), 1 (+X, +Y), 2 (+X, -Y), 3 (-X, +Y);
/// only leaves hold objects.
class SceneQuadtreeNode {
public:
    static constexpr int kChildren = 4;

    SceneQuadtreeNode() = default;
    virtual ~SceneQuadtreeNode();
    SceneQuadtreeNode(const SceneQuadtreeNode&) = delete;
    SceneQuadtreeNode& operator=(const SceneQuadtreeNode&) = delete;

    /// Replaces the box with centre +- half.
    void SetBounds(const Vector3& centre, const Vector3& half);
    /// Deletes the child at `index` (0..3) and stores `node`; an index out of range is logged and `node` dropped.
    void SetChild(int32_t index, std::unique_ptr<SceneQuadtreeNode> node);
    void AddObject(const CountedPtr<CPGameObject>& object);

    SceneQuadtreeNode* Child(int32_t index) const;
    bool HasChildren() const;
    const std::vector<CountedPtr<CPGameObject>>& Objects() const { return m_objects; }
    /// Null until SetBounds.
    const BoundingBox* Box() const { return m_box.get(); }

private:
    std::array<std::unique_ptr<SceneQuadtreeNode>, kChildren> m_children;
    std::vector<CountedPtr<CPGameObject>> m_objects;
    std::unique_ptr<BoundingBox> m_box;
};

/// Receives the objects of the visible leaves: the renderer's render block in a race.
class VisibleObjectSink {
public:
    virtual ~VisibleObjectSink() = default;
    /// Queues the object and its visible descendants.
    virtual void AddObjectTree(CPGameObject* object) = 0;
};

/// The level's tree: a root node and the two passes over it.
class SceneQuadtree {
public:
    /// Deepest split that `quadlevels` may ask for: 4^8 = 65,536 leaves.
    static constexpr int32_t kMaxLevels = 8;

    SceneQuadtree();
    ~SceneQuadtree();

    /// Splits `node` (which must have its bounds) down to the `quadlevels` depth and files each object in the leaf
    /// under its position; objects outside the node's box are left out.
    static void Build(SceneQuadtreeNode* node, const std::vector<CountedPtr<CPGameObject>>& objects, int32_t depth);
    /// Queues the objects of the visible leaves below `node` with the renderer's render block (nothing while the
    /// renderer is not running). `node` itself is not tested against the frustum.
    static void SubmitVisible(const SceneQuadtreeNode* node, const CPPerspectiveCamera* camera);
    static void SubmitVisible(const SceneQuadtreeNode* node, const CPPerspectiveCamera* camera, VisibleObjectSink& sink);

    /// The same on the root.
    void Build(const std::vector<CountedPtr<CPGameObject>>& objects, int32_t depth) { Build(m_root.get(), objects, depth); }
    void SubmitVisible(const CPPerspectiveCamera* camera) const { SubmitVisible(m_root.get(), camera); }

    SceneQuadtreeNode* Root() const { return m_root.get(); }

    /// `quadlevels` as the tree uses it: negative counts as 0, and the depth is capped at kMaxLevels.
    static int32_t Levels();

private:
    std::unique_ptr<SceneQuadtreeNode> m_root;
};
