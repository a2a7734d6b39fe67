// The level's answers to weapons, explosions, scripts and the enemies on foot: does a segment hit the level or a
// car, what lies near a point, is the player driving the wrong way; and the grid the load may fill.

#include "Level/Level.h"
#include "Level/SphereSweep.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNearPlayer = 10.0f;
constexpr float kCellsPerUnit = 0.1f;

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsUsable(const RayQuery& query)
{
    return IsFinite(query.origin) && IsFinite(query.direction) && std::isfinite(query.distance);
}

bool TestAll(const std::vector<CountedPtr<CPGameObject>>& objects, RayQuery& query)
{
    bool hit = false;
    for (const CountedPtr<CPGameObject>& object : objects)
        if (object && object->HitTest(query))
            hit = true;
    return hit;
}

/// The segment tests' common part: the tree, then the lists near the player, `player` (when given) first.
bool CrossLevel(CPLevel& level, RayQuery& query, CPGameObject* player)
{
    if (!IsUsable(query))
        return false;
    bool hit = false;
    if (Config::quadlevels == 0 && level.branchTree)
        hit = level.branchTree->RayTest(query);
    if (level.SegmentPassesNearPlayer(query)) {
        if (player && player->HitTest(query))
            hit = true;
        if (TestAll(level.levelObjects, query))
            hit = true;
        if (TestAll(level.checkObjects, query))
            hit = true;
    }
    query.endPoint = query.origin + query.direction * query.distance;
    return hit;
}

/// The cells from `low` to `high` along one axis of the grid, clamped to it. The clamp happens before the
/// conversion, so a car thrown far away still names cells at the edge.
std::pair<int32_t, int32_t> CellSpan(float low, float high, float size, int32_t cells)
{
    const float last = float(cells - 1);
    const float a = std::clamp((low + size / 2) * kCellsPerUnit, 0.0f, last);
    const float b = std::clamp((high + size / 2) * kCellsPerUnit, 0.0f, last);
    return {int32_t(a), int32_t(b)};
}

/// The angle brought into [0, period] by whole periods; one far outside is first brought near by a remainder,
/// so that no value makes the wrap loop for long.
float Wrap(float angle, float period)
{
    if (std::fabs(angle) > 64 * period)
        angle = std::fmod(angle, period);
    while (angle > period)
        angle -= period;
    while (angle < 0)
        angle += period;
    return angle;
}

} // namespace

bool CPLevel::SegmentPassesNearPlayer(const RayQuery& query) const
{
    if (!playerRacer)
        return false;
    const float half = query.distance / 2;
    const Vector3& d = query.direction;
    const Vector3 middle = query.origin + d * half;
    const Vector3& player = playerRacer->GetPosition();
    const float dx = player.x - middle.x, dy = player.y - middle.y;
    return std::fabs(dx) <= std::fabs(d.x) * half + kNearPlayer && std::fabs(dy) <= std::fabs(d.y) * half + kNearPlayer &&
           std::fabs(dx * d.y - dy * d.x) <= kNearPlayer * (std::fabs(d.x) + std::fabs(d.y));
}

bool CPLevel::CrossPlayerRay(RayQuery& query) { return CrossLevel(*this, query, nullptr); }

bool CPLevel::CrossInterfaceRay(RayQuery& query) { return CrossLevel(*this, query, playerRacer.Get()); }

bool CPLevel::HitsCars(RayQuery& query)
{
    if (!IsUsable(query))
        return false;
    bool hit = false;
    for (const CountedPtr<RacerObject>& car : raceCars)
        if (car && car->HitTest(query)) {
            hit = true;
            break;
        }
    if (!hit)
        hit = focusRacer && focusRacer->HitTest(query);
    query.endPoint = query.origin + query.direction * query.distance;
    return hit;
}

void CPLevel::SetWeaponPos(const Vector3& aimPoint, CPGameObject* target)
{
    if (playerRacer)
        playerRacer->FireWeapon(aimPoint, target);
}

void CPLevel::CollectObjectsNear(const Vector3& centre, float radius, GameObjectSet& out)
{
    if (!IsFinite(centre) || !std::isfinite(radius) || radius < 0)
        return;
    const SphereSweep sweep(centre, radius);
    auto collect = [&](const std::vector<CountedPtr<CPGameObject>>& objects) { sweep.Collect(objects, out); };

    if (Config::quadlevels == 0 && branchTree)
        branchTree->CollectSphere(centre, radius, out);
    if (RacerObject* player = playerRacer.Get()) {
        if (sweep.Touches(*player))
            out.Insert(player);
        const Vector3& p = player->GetPosition();
        if (std::fabs(p.x - centre.x) < radius + kNearPlayer && std::fabs(p.y - centre.y) < radius + kNearPlayer)
            collect(levelObjects);
        if (IsFinite(p) && gridColumns > 0 && gridRows > 0 &&
            gridCells.size() == size_t(gridColumns) * size_t(gridRows)) {
            const auto [col0, col1] = CellSpan(p.x - kNearPlayer, p.x + kNearPlayer, levelWidth, gridColumns);
            const auto [row0, row1] = CellSpan(p.y - kNearPlayer, p.y + kNearPlayer, levelHeight, gridRows);
            for (int32_t row = row0; row <= row1; ++row)
                for (int32_t col = col0; col <= col1; ++col)
                    collect(gridCells[size_t(row) * size_t(gridColumns) + size_t(col)]);
        }
    }
    collect(checkObjects);
}

void CPLevel::CollectObjectsNear(const Vector3& centre, float radius, std::vector<CountedPtr<CPGameObject>>& out)
{
    GameObjectSet found;
    for (const CountedPtr<CPGameObject>& object : out)
        found.Insert(object.Get());
    const size_t held = found.Size();
    CollectObjectsNear(centre, radius, found);
    out.insert(out.end(), found.Objects().begin() + std::ptrdiff_t(held), found.Objects().end());
}

bool CPLevel::AddToGrid(const CountedPtr<CPGameObject>& object)
{
    if (!object)
        return false;
    const Vector3& p = object->GetPosition();
    const float col = (p.x + levelWidth / 2) * kCellsPerUnit;
    const float row = (p.y + levelHeight / 2) * kCellsPerUnit;
    // Written so that NaN fails too.
    if (!(col >= 0 && col < float(gridColumns) && row >= 0 && row < float(gridRows)) ||
        gridCells.size() != size_t(gridColumns) * size_t(gridRows)) {
        LogError("Level: %s at (%g, %g) lies outside the level area and joins no grid cell",
                 object->GetName().c_str(), double(p.x), double(p.y));
        return false;
    }
    const size_t cell = size_t(int32_t(row)) * size_t(gridColumns) + size_t(int32_t(col));
    std::vector<CountedPtr<CPGameObject>>& members = gridCells[cell];
    if (std::any_of(members.begin(), members.end(),
                    [&](const CountedPtr<CPGameObject>& held) { return held.Get() == object.Get(); }))
        return true;
    members.push_back(object);
    if (cell < gridCounts.size())
        ++gridCounts[cell];
    return true;
}

void CPLevel::CollectCollisionVolumes(std::vector<BoundingVolume>& out) const
{
    if (Config::quadlevels != 0 || !branchTree)
        return;
    for (const auto* list : {&branchTree->StaticObjects(), &branchTree->DynamicObjects()})
        for (const CountedPtr<CPGameObject>& object : *list)
            if (object && object->IsCollision()) {
                const std::vector<BoundingVolume>& volumes = object->GetCollisionBoxes();
                out.insert(out.end(), volumes.begin(), volumes.end());
            }
}

bool CPLevel::IsPlayerMovingBackwards() const
{
    if (!std::isfinite(pathAngle) || !std::isfinite(focusHeading))
        return false;
    // The path search already turns the heading of a reversed race, so pathAngle is the race direction either
    // way; turning it once more would call every car driving the right way backwards.
    const float a = Wrap(pathAngle, 2 * kPi);
    // The difference wraps with 6.283, a little short of a full turn, as the race has always judged it.
    const float d = Wrap(focusHeading - a, 6.283f);
    return d > 1.57f && d < 4.713f;
}
