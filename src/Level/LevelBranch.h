#pragma once
// CPLevelBranch: one node of the level's own bounding-box tree over its objects, used while the `quadlevels`
// setting is 0 (otherwise the renderer's scene quadtree culls the level). The load hands the root every level
// object and builds the tree once; from then on it is read-only (objects that move keep their place) and answers
// three questions without touching every object: what a camera sees (queued with distance culling and level of
// detail), what a segment hits, and what lies within a sphere. Splits prefer fewer distinct materials per branch
// over balance, so that a visible branch adds few material batches. Leaves also list their bonus objects.

#include "Core/BoundingBox.h"
#include "Core/GameObject.h"
#include "Core/GameObjectSet.h"
#include "Core/Math.h"
#include "Core/Object.h"
#include "Render/SceneQuadtree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CPMaterial;
class CPPerspectiveCamera;

/// Where the tree puts what it hands to the renderer: the render block in a race, recorders in tests.
class LevelTreeSink : public VisibleObjectSink {
public:
    /// Writes a static object's geometry into the shared static buffers, which the load holds open while it
    /// builds the tree (only with the `static` setting on).
    virtual void AddStaticTree(CPGameObject* object) = 0;
    /// The renderer's count of objects considered this frame grows by `count`.
    virtual void CountConsidered(int32_t count) = 0;
};

/// The renderer's render block and counter; does nothing while no renderer runs.
LevelTreeSink& RendererTreeSink();

class CPLevelBranch : public IPObject {
public:
    /// `sink` receives the static pre-fill and, unless Collect names another, the visible objects; null: the
    /// renderer. Branches made by Build share their parent's.
    explicit CPLevelBranch(LevelTreeSink* sink = nullptr);
    ~CPLevelBranch() override;
    CPLevelBranch(const CPLevelBranch&) = delete;
    CPLevelBranch& operator=(const CPLevelBranch&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPLevelBranch); }
    std::string TypeName() const override { return "CPLevelBranch"; }
    /// Kept from the engine-object protocol of the tree's nodes; nothing asks a branch either.
    virtual bool IsReady() const { return true; }
    virtual void Refresh() {}

    /// Appends the objects, grows the box by their world boxes, counts the materials of the static meshes among
    /// them and their descendants, and files each as static or dynamic (static ones also go to the static
    /// buffers when the `static` setting is on).
    void AddObjects(const std::vector<CountedPtr<CPGameObject>>& objects);
    /// Splits the objects in two by the middle of their centres along X, Y or Z, keeping the pair with the fewest
    /// materials (X on a tie, then Y), and recurses until no axis separates them; leaves then list their bonuses.
    void Build(int32_t depth);

    /// Queues what `camera` sees: every object of each visible leaf, static ones by distance and level of detail.
    void Collect(const CPPerspectiveCamera* camera);
    void Collect(const CPPerspectiveCamera* camera, LevelTreeSink& sink);
    /// Hit-tests the objects of every leaf the segment (origin, direction, distance) meets; both children of a
    /// node are always tested so that both may shorten the distance. True when anything was hit.
    bool RayTest(RayQuery& query);
    /// Adds to `out` every object of the leaves near the sphere whose collision box it touches.
    void CollectSphere(const Vector3& centre, float radius, GameObjectSet& out);
    /// Deactivates the dynamic objects of this branch (not of its children): the race stop's call on the root.
    void DeactivateDynamic();

    // What the tree holds, for the level's queries and the racers' bonuses.
    bool IsLeaf() const { return !m_first; }
    CPLevelBranch* First() const { return m_first.get(); }
    CPLevelBranch* Second() const { return m_second.get(); }
    /// The union of the objects' world boxes; meaningless while the branch holds none (HasBox false).
    const BoundingBox& Box() const { return m_box; }
    bool HasBox() const { return !m_objects.empty(); }
    const std::vector<CountedPtr<CPGameObject>>& Objects() const { return m_objects; }
    const std::vector<CountedPtr<CPGameObject>>& StaticObjects() const { return m_static; }
    const std::vector<CountedPtr<CPGameObject>>& DynamicObjects() const { return m_dynamic; }
    /// A leaf's objects whose parameter text's first "_"-token is "bonus", and their world origins.
    const std::vector<CountedPtr<CPGameObject>>& BonusObjects() const { return m_bonusObjects; }
    const std::vector<Vector3>& BonusPositions() const { return m_bonusPositions; }
    /// Distinct materials of the static meshes (shadow materials included).
    size_t MaterialCount() const { return m_materials.size(); }
    int64_t VertexTotal() const { return m_vertexTotal; }
    int64_t IndexTotal() const { return m_indexTotal; }

private:
    void CountMaterials(const std::vector<CountedPtr<CPGameObject>>& objects);
    void SortObjects(const std::vector<CountedPtr<CPGameObject>>& objects);
    void CollectVisible(const CPPerspectiveCamera& camera, LevelTreeSink& sink, double rangeSquared);
    /// Submits every object of the branch: the dynamic ones, then the static ones by distance and detail.
    void Submit(const CPPerspectiveCamera& camera, LevelTreeSink& sink, double rangeSquared);
    bool RayTestNode(RayQuery& query);
    void CollectSphereNode(const Vector3& centre, float radius, GameObjectSet& out);
    LevelTreeSink& Sink() const;

    LevelTreeSink* m_sink;
    std::unordered_set<const CPMaterial*> m_materials{100};
    BoundingBox m_box;
    std::unique_ptr<CPLevelBranch> m_first;
    std::unique_ptr<CPLevelBranch> m_second;
    std::vector<CountedPtr<CPGameObject>> m_objects;
    std::vector<CountedPtr<CPGameObject>> m_bonusObjects;
    std::vector<Vector3> m_bonusPositions;
    std::vector<CountedPtr<CPGameObject>> m_dynamic;
    std::vector<CountedPtr<CPGameObject>> m_static;
    int64_t m_vertexTotal = 0;
    int64_t m_indexTotal = 0;
};
