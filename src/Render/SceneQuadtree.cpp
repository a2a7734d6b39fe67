#include "Render/SceneQuadtree.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Base/Log.h"
#include "Render/PerspectiveCamera.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"

#include <cmath>
#include <utility>

namespace {

// Quadrant centres are offset from the parent's centre by half of its half size, in this order.
constexpr float kQuadrantSigns[SceneQuadtreeNode::kChildren][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};

bool InsideClosed(const BoundingBox& box, const Vector3& p)
{
    return std::fabs(box.m_centre.x - p.x) <= box.m_halfExtents.x &&
           std::fabs(box.m_centre.y - p.y) <= box.m_halfExtents.y &&
           std::fabs(box.m_centre.z - p.z) <= box.m_halfExtents.z;
}

// The strict test leaves a point on a shared face in no quadrant (an object at the level's origin would never be
// drawn), so the closed boxes get a second look in the same order. -1 when the point is outside all four (NaN too).
int QuadrantOf(const std::array<std::unique_ptr<SceneQuadtreeNode>, SceneQuadtreeNode::kChildren>& quadrants,
               const Vector3& position)
{
    for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i)
        if (quadrants[i]->Box()->Contains(position))
            return i;
    for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i)
        if (InsideClosed(*quadrants[i]->Box(), position))
            return i;
    return -1;
}

void BuildLeaf(SceneQuadtreeNode& node, const std::vector<CountedPtr<CPGameObject>>& objects)
{
    // Objects draw with their whole subtree, so the leaf must hold their visibility bounds, not only their own box.
    // Bounds that were never computed are the inverted box, which growing ignores.
    BoundingBox bounds;
    for (const CountedPtr<CPGameObject>& object : objects) {
        if (!object)
            continue;
        node.AddObject(object);
        bounds.Grow(object->GetVisibilityBounds());
    }
    const bool any = bounds.m_minimum.x <= bounds.m_maximum.x && bounds.m_minimum.y <= bounds.m_maximum.y &&
                     bounds.m_minimum.z <= bounds.m_maximum.z;
    if (any)
        node.SetBounds(bounds.m_centre, bounds.m_halfExtents); // else it keeps its quadrant's box
}

// The clip distance squared, in 64 bits: the setting may be as large as INT_MAX, whose square overflows 32 bits.
// A negative clip distance is unusable and draws nothing.
double RangeSquared()
{
    const int64_t distance = Config::distance > 0 ? Config::distance : 0;
    return static_cast<double>(distance * distance);
}

void Submit(const SceneQuadtreeNode& node, const CPPerspectiveCamera& camera, double rangeSquared,
            VisibleObjectSink& sink)
{
    bool hasChildren = false;
    for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i) {
        const SceneQuadtreeNode* child = node.Child(i);
        if (!child)
            continue;
        hasChildren = true;
        // A child without bounds cannot be tested, so it cannot be seen.
        const BoundingBox* box = child->Box();
        if (box && camera.IsBoxVisible(box->m_minimum, box->m_maximum))
            Submit(*child, camera, rangeSquared, sink);
    }
    if (hasChildren || node.Objects().empty() || !node.Box())
        return;
    const Vector3& centre = node.Box()->m_centre;
    const double dx = double(centre.x) - camera.m_eye.x;
    const double dy = double(centre.y) - camera.m_eye.y;
    const double dz = double(centre.z) - camera.m_eye.z;
    if (!(dx * dx + dy * dy + dz * dz < rangeSquared))
        return;
    for (const CountedPtr<CPGameObject>& object : node.Objects())
        sink.AddObjectTree(object.Get());
}

class RenderBlockSink final : public VisibleObjectSink {
public:
    explicit RenderBlockSink(CPRenderBlock& block) : m_block(block) {}
    void AddObjectTree(CPGameObject* object) override { m_block.AddObjectTree(object); }

private:
    CPRenderBlock& m_block;
};

} // namespace

SceneQuadtreeNode::~SceneQuadtreeNode() = default;

void SceneQuadtreeNode::SetBounds(const Vector3& centre, const Vector3& half)
{
    m_box = std::make_unique<BoundingBox>(
        Vector3{centre.x - half.x, centre.y - half.y, centre.z - half.z},
        Vector3{centre.x + half.x, centre.y + half.y, centre.z + half.z});
}

void SceneQuadtreeNode::SetChild(int32_t index, std::unique_ptr<SceneQuadtreeNode> node)
{
    if (index < 0 || index >= kChildren) {
        LogError("SceneQuadtreeNode::SetChild: index %d is not a quadrant (0..3); the node is dropped\n", index);
        return;
    }
    m_children[index] = std::move(node);
}

void SceneQuadtreeNode::AddObject(const CountedPtr<CPGameObject>& object) { m_objects.push_back(object); }

SceneQuadtreeNode* SceneQuadtreeNode::Child(int32_t index) const
{
    return index >= 0 && index < kChildren ? m_children[index].get() : nullptr;
}

bool SceneQuadtreeNode::HasChildren() const
{
    for (const auto& child : m_children)
        if (child)
            return true;
    return false;
}

SceneQuadtree::SceneQuadtree() : m_root(std::make_unique<SceneQuadtreeNode>()) {}

SceneQuadtree::~SceneQuadtree() = default;

int32_t SceneQuadtree::Levels()
{
    // A negative setting would never meet the depth and split until the stack ran out.
    if (Config::quadlevels < 0)
        return 0;
    return Config::quadlevels < kMaxLevels ? Config::quadlevels : kMaxLevels;
}

void SceneQuadtree::Build(SceneQuadtreeNode* node, const std::vector<CountedPtr<CPGameObject>>& objects, int32_t depth)
{
    if (!node)
        return;
    if (depth >= Levels()) {
        BuildLeaf(*node, objects);
        return;
    }
    const BoundingBox* box = node->Box();
    if (!box) {
        LogError("SceneQuadtree::Build: the node has no bounds to split; %zu objects are left out of the tree\n",
                 objects.size());
        return;
    }

    const Vector3 centre = box->m_centre;
    const Vector3 half{box->m_halfExtents.x * 0.5f, box->m_halfExtents.y * 0.5f, box->m_halfExtents.z};
    std::array<std::unique_ptr<SceneQuadtreeNode>, SceneQuadtreeNode::kChildren> quadrants;
    for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i) {
        quadrants[i] = std::make_unique<SceneQuadtreeNode>();
        quadrants[i]->SetBounds({centre.x + kQuadrantSigns[i][0] * half.x, centre.y + kQuadrantSigns[i][1] * half.y,
                                 centre.z},
                                half);
    }

    std::array<std::vector<CountedPtr<CPGameObject>>, SceneQuadtreeNode::kChildren> lists;
    for (const CountedPtr<CPGameObject>& object : objects) {
        if (!object)
            continue;
        const int quadrant = QuadrantOf(quadrants, object->GetPosition());
        if (quadrant >= 0)
            lists[quadrant].push_back(object);
    }
    for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i)
        Build(quadrants[i].get(), lists[i], depth + 1);

    // Every child has a box here: a split node always sets one, and a leaf keeps its quadrant's when it is empty.
    BoundingBox bounds = *quadrants[0]->Box();
    for (int i = 1; i < SceneQuadtreeNode::kChildren; ++i)
        bounds.Grow(*quadrants[i]->Box());
    node->SetBounds(bounds.m_centre, bounds.m_halfExtents);
    for (int i = 0; i < SceneQuadtreeNode::kChildren; ++i)
        node->SetChild(i, std::move(quadrants[i]));
}

void SceneQuadtree::SubmitVisible(const SceneQuadtreeNode* node, const CPPerspectiveCamera* camera)
{
    CPRender* render = GetRender();
    CountedPtr<CPRenderBlock> block = render && render->IsRunning() ? render->GetRenderBlock() : nullptr;
    if (!block)
        return;
    RenderBlockSink sink(*block);
    SubmitVisible(node, camera, sink);
}

void SceneQuadtree::SubmitVisible(const SceneQuadtreeNode* node, const CPPerspectiveCamera* camera,
                                  VisibleObjectSink& sink)
{
    if (!node || !camera)
        return;
    Submit(*node, *camera, RangeSquared(), sink);
}
