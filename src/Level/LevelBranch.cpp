/*
 * Builds and queries a bounding-box tree over level objects. AddObjects fills a node's box, its
 * material and geometry totals and its static and dynamic lists, and sends static objects to the
 * sink. Build then splits each node at the midpoint of its objects' centres, tries each axis,
 * keeps the split with the fewest materials and recurses. Every node keeps all objects below it,
 * so Collect can stop at a node wholly inside the frustum and submit its lists directly. Ray and
 * sphere queries descend to the leaves instead.
 */
#include "Level/LevelBranch.h"

#include "Core/ConfigRegistry.h"
#include "Core/TextReader.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Render/RenderObjectBase.h"

#include <cmath>
#include <utility>

namespace {

// Looks up the current renderer's render block on every call, so a sink obtained before the
// renderer exists starts forwarding once it does; with no renderer or block each call is dropped.
class RendererSink final : public LevelTreeSink {
public:
    void AddObjectTree(CPGameObject* object) override
    {
        if (CPRenderBlock* block = Block())
            block->AddObjectTree(object);
    }
    void AddStaticTree(CPGameObject* object) override
    {
        if (CPRenderBlock* block = Block())
            block->AddStaticTree(object);
    }
    void CountConsidered(int32_t count) override
    {
        if (CPRender* render = GetRender())
            render->m_objectsConsidered += count;
    }

private:
    static CPRenderBlock* Block()
    {
        CPRender* render = GetRender();
        return render ? render->GetRenderBlock().Get() : nullptr;
    }
};

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The `distance` setting squared in 64 bits: it may be as large as INT_MAX. A negative setting draws like its
// magnitude.
double RangeSquared()
{
    // Example: a setting of -300 gives 300, squared 90000; squaring in int64 cannot overflow for
    // any int32 magnitude.
    const int64_t distance = std::llabs(static_cast<int64_t>(Config::distance));
    return static_cast<double>(distance * distance);
}

double DistanceSquared(const Vector3& a, const Vector3& b)
{
    // Differences are taken in double, so large coordinates lose no precision before squaring.
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// What to draw for a static object seen from `d2` away: the object itself, one of its level-of-detail variants,
// or nothing beyond the range. Variants are tried from the farthest down, each covering the distances from its
// own switch distance up to the next farther one's (or the range).
CPGameObject* DetailFor(CPGameObject& object, const Vector3& eye, double rangeSquared)
{
    const std::vector<LodEntry>& lods = object.GetLodList();
    // With no variants, or a single entry, the object is drawn as it is at any distance, even
    // beyond the range.
    if (lods.size() <= 1)
        return &object;
    const double d2 = DistanceSquared(eye, object.GetPosition());
    if (d2 > rangeSquared)
        return nullptr;
    double limit = rangeSquared;
    // Example: variant distances 0, 50 and 100 with range 200 (40000); d2 8100 fails at i 2 (not
    // above 10000), then i 1 spans 2500 to 10000 and returns variant 1, while d2 1600 falls
    // through to the object.
    for (size_t i = lods.size() - 1; i >= 1; --i) {
        const double switchAt = double(lods[i].distance) * lods[i].distance;
        if (d2 <= limit && d2 > switchAt)
            return lods[i].object ? lods[i].object.Get() : &object;
        limit = switchAt;
    }
    return &object;
}

// Every corner in front of every frustum plane: the corner nearest each plane's back decides.
bool WhollyInView(const CPPerspectiveCamera& camera, const BoundingBox& box)
{
    // Example: for plane x - 5 > 0, a box spanning x 6..9 tests corner 6 and gives 1 (in front),
    // while 4..9 tests 4 and gives -1; the negated test also treats NaN as not in view.
    for (const Vector4& plane : camera.m_planes) {
        const float x = plane.x >= 0 ? box.m_minimum.x : box.m_maximum.x;
        const float y = plane.y >= 0 ? box.m_minimum.y : box.m_maximum.y;
        const float z = plane.z >= 0 ? box.m_minimum.z : box.m_maximum.z;
        if (!(plane.x * x + plane.y * y + plane.z * z + plane.w > 0))
            return false;
    }
    return true;
}

bool IsBonus(const std::string& paramText)
{
    // The first underscore-separated token must equal "bonus" exactly.
    StringTokenizer tokens(paramText, "_", false);
    std::string first;
    return tokens.NextToken(first) && first == "bonus";
}

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

} // namespace

LevelTreeSink& RendererTreeSink()
{
    // One sink serves the whole program; it holds no state of its own.
    static RendererSink sink;
    return sink;
}

CPLevelBranch::CPLevelBranch(LevelTreeSink* sink) : m_sink(sink) {}

CPLevelBranch::~CPLevelBranch() = default;

// Branches made by Build copy a null m_sink too, so the whole tree falls back to the renderer
// together.
LevelTreeSink& CPLevelBranch::Sink() const { return m_sink ? *m_sink : RendererTreeSink(); }

void CPLevelBranch::AddObjects(const std::vector<CountedPtr<CPGameObject>>& objects)
{
    for (const CountedPtr<CPGameObject>& object : objects)
        if (object)
            m_objects.push_back(object);
    // A call with no non-null objects leaves the box, counts and lists untouched.
    if (m_objects.empty())
        return;

    // The box is recomputed over every held object, including those from earlier calls, while the
    // material count and sorting below see only the new objects.
    m_box = m_objects.front()->GetVisibilityBounds();
    for (size_t i = 1; i < m_objects.size(); ++i)
        m_box.Grow(m_objects[i]->GetVisibilityBounds());

    // Children count too: a mesh's parts draw with their own materials.
    std::vector<CountedPtr<CPGameObject>> everything;
    for (const CountedPtr<CPGameObject>& object : objects)
        if (object)
            object->Collect(everything);
    CountMaterials(everything);
    SortObjects(objects);
}

void CPLevelBranch::CountMaterials(const std::vector<CountedPtr<CPGameObject>>& objects)
{
    for (const CountedPtr<CPGameObject>& object : objects) {
        // Only static meshes whose render part is a RenderObjectBase add to the totals and the
        // material set.
        if (object->GetKind() != GameObjectKind::Mesh || !object->IsStatic())
            continue;
        auto* mesh = dynamic_cast<RenderObjectBase*>(object->GetRenderPart().Get());
        if (!mesh)
            continue;
        const int64_t indices = mesh->GetIndexCount(), vertices = mesh->GetVertexCount();
        CountedPtr<CPMaterial> material;
        mesh->GetMaterial(material);
        m_indexTotal += indices;
        m_vertexTotal += vertices;
        m_materials.insert(material.Get());
        // A shadow counts the mesh's indices and vertices a second time and adds its own material.
        if (object->HasShadow()) {
            m_indexTotal += indices;
            m_vertexTotal += vertices;
            m_materials.insert(object->GetShadowMaterial().Get());
        }
    }
}

void CPLevelBranch::SortObjects(const std::vector<CountedPtr<CPGameObject>>& objects)
{
    for (const CountedPtr<CPGameObject>& object : objects) {
        if (!object)
            continue;
        if (object->IsStatic()) {
            // With the `static` setting at 0, static objects are still filed as static and culled
            // by distance; they are just not written to the static buffers.
            if (Config::staticGeometry != 0)
                Sink().AddStaticTree(object.Get());
            m_static.push_back(object);
        } else {
            m_dynamic.push_back(object);
        }
    }
}

void CPLevelBranch::Build(int32_t depth)
{
    if (!m_objects.empty()) {
        // The split point is the middle of the centres' extent, not their mean: centres at x 0, 4
        // and 10 give mid 5, so {10} goes above and {0, 4} to rest.
        Vector3 lo = m_objects.front()->GetVisibilityBounds().m_centre, hi = lo;
        for (const CountedPtr<CPGameObject>& object : m_objects) {
            lo = Vec3Minimize(lo, object->GetVisibilityBounds().m_centre);
            hi = Vec3Maximize(hi, object->GetVisibilityBounds().m_centre);
        }
        const Vector3 mid = (lo + hi) * 0.5f;

        for (int axis = 0; axis < 3; ++axis) {
            std::vector<CountedPtr<CPGameObject>> above, rest;
            for (const CountedPtr<CPGameObject>& object : m_objects)
                (Axis(object->GetVisibilityBounds().m_centre, axis) > Axis(mid, axis) ? above : rest)
                    .push_back(object);
            // The strict > puts centres equal to the middle into rest. When all centres coincide
            // on an axis, one side is empty and that axis is skipped. Each child therefore holds
            // strictly fewer objects, so the recursion ends.
            if (above.empty() || rest.empty())
                continue;
            // Each candidate pair shares this node's sink and is fully filled, static pre-fill
            // included, before it is compared.
            auto first = std::make_unique<CPLevelBranch>(m_sink);
            auto second = std::make_unique<CPLevelBranch>(m_sink);
            first->AddObjects(above);
            second->AddObjects(rest);
            // The first axis that splits wins ties: only strictly fewer materials replace a kept pair.
            if (!m_first || first->MaterialCount() + second->MaterialCount() <
                                m_first->MaterialCount() + m_second->MaterialCount()) {
                m_first = std::move(first);
                m_second = std::move(second);
            }
        }
    }

    // Only leaves list bonuses; an inner node's bonus lists stay empty.
    if (m_first) {
        m_first->Build(depth + 1);
        m_second->Build(depth + 1);
        return;
    }
    for (const CountedPtr<CPGameObject>& object : m_objects) {
        if (!IsBonus(object->GetParamText()))
            continue;
        m_bonusObjects.push_back(object);
        // The local origin transformed by the world matrix gives the object's world position.
        m_bonusPositions.push_back(Vec3TransformCoord({0, 0, 0}, object->GetWorldMatrix()));
    }
}

void CPLevelBranch::Collect(const CPPerspectiveCamera* camera) { Collect(camera, Sink()); }

void CPLevelBranch::Collect(const CPPerspectiveCamera* camera, LevelTreeSink& sink)
{
    // The range is read from the setting once per call, so a single traversal uses one range.
    if (camera && !m_objects.empty())
        CollectVisible(*camera, sink, RangeSquared());
}

void CPLevelBranch::CollectVisible(const CPPerspectiveCamera& camera, LevelTreeSink& sink, double rangeSquared)
{
    // A box outside the frustum culls the whole subtree.
    if (!camera.IsBoxVisible(m_box.m_minimum, m_box.m_maximum))
        return;
    // A branch wholly in view has every leaf below it in view, and it holds all of their objects itself: they
    // are submitted at once, without visiting the leaves.
    if (!m_first || WhollyInView(camera, m_box)) {
        Submit(camera, sink, rangeSquared);
        return;
    }
    m_first->CollectVisible(camera, sink, rangeSquared);
    m_second->CollectVisible(camera, sink, rangeSquared);
}

void CPLevelBranch::Submit(const CPPerspectiveCamera& camera, LevelTreeSink& sink, double rangeSquared)
{
    // The count covers every object of the branch, including static ones that the range check then
    // drops.
    sink.CountConsidered(static_cast<int32_t>(m_objects.size()));
    for (const CountedPtr<CPGameObject>& object : m_dynamic)
        sink.AddObjectTree(object.Get());
    for (const CountedPtr<CPGameObject>& object : m_static)
        if (CPGameObject* shown = DetailFor(*object, camera.m_eye, rangeSquared))
            sink.AddObjectTree(shown);
}

bool CPLevelBranch::RayTest(RayQuery& query)
{
    // A query with a non-finite origin, direction or length reports no hit without touching the
    // tree.
    if (m_objects.empty() || !IsFinite(query.origin) || !IsFinite(query.direction) ||
        !std::isfinite(query.distance))
        return false;
    return RayTestNode(query);
}

bool CPLevelBranch::RayTestNode(RayQuery& query)
{
    if (!m_box.IntersectSegment(query.origin, query.direction, query.distance))
        return false;
    if (m_first) {
        // Both results are stored before they are combined, so || cannot skip the second child; a
        // hit in the first may shorten query.distance and so narrow the second's box test.
        const bool first = m_first->RayTestNode(query);
        const bool second = m_second->RayTestNode(query);
        return first || second;
    }
    bool hit = false;
    // Every object is tested rather than stopping at the first hit, so each can shorten the
    // distance.
    for (const CountedPtr<CPGameObject>& object : m_objects)
        if (object->HitTest(query))
            hit = true;
    return hit;
}

void CPLevelBranch::CollectSphere(const Vector3& centre, float radius, GameObjectSet& out)
{
    // A negative or non-finite radius returns with `out` unchanged.
    if (m_objects.empty() || !IsFinite(centre) || !std::isfinite(radius) || radius < 0)
        return;
    CollectSphereNode(centre, radius, out);
}

void CPLevelBranch::CollectSphereNode(const Vector3& centre, float radius, GameObjectSet& out)
{
    if (!m_box.IntersectsSphere(centre, radius))
        return;
    if (m_first) {
        m_first->CollectSphereNode(centre, radius, out);
        m_second->CollectSphereNode(centre, radius, out);
        return;
    }
    for (const CountedPtr<CPGameObject>& object : m_objects)
        if (object->GetCollisionBounds().IntersectsSphere(centre, radius))
            out.Insert(object.Get());
}

void CPLevelBranch::DeactivateDynamic()
{
    // On the root this reaches every dynamic object, since each node lists all of its subtree's
    // objects.
    for (const CountedPtr<CPGameObject>& object : m_dynamic)
        object->Deactivate();
}
