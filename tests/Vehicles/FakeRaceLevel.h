#pragma once
// A race level for the racer tests: an oval path of 10.5-unit nodes (straights along X joined by half circles),
// sampled counter-clockwise as seen from above and raced along `prev` (clockwise), along `next` when reversed,
// as the level's own paths are. It installs itself while it lives.

#include "Vehicles/RaceLevel.h"

#include <memory>
#include <vector>

struct PathNodeData {
    Vector3 start, end;
    float angle = 0; ///< heading of a race run along `prev`
    PathNodeData* prev = nullptr;
    PathNodeData* next = nullptr;
};

class FakeRaceLevel : public RaceLevel {
public:
    /// `straightNodes` nodes on each straight and `bendNodes` on each half circle; `ring` false leaves the path
    /// open (its first node has no `prev` and its last no `next`).
    explicit FakeRaceLevel(int straightNodes = 20, int bendNodes = 10, bool ring = true);
    ~FakeRaceLevel() override;

    RacerObject* GetPlayerRacer() const override { return player; }
    CPCamera* GetCamera() const override { return camera; }
    PathNode FirstNode() const override { return nodes.empty() ? nullptr : nodes.front().get(); }
    /// The node whose piece passes nearest the position (the whole path is searched).
    float NearestPoint(const Vector3& position, float radius, PathNode& node) const override;
    Vector3 NodeStart(PathNode node) const override { return node->start; }
    Vector3 NodeMiddle(PathNode node) const override { return (node->start + node->end) * 0.5f; }
    Vector3 NodeEnd(PathNode node) const override { return node->end; }
    float NodeAngle(PathNode node) const override { return node->angle; }
    PathNode Ahead(PathNode node, int n, bool reversed) const override;
    void ResetCars() override
    {
        ++resets;
        raceRunning = true;
    }

    // The ray and near queries meet spheres of `hitRadius` about each object's position: HitsCars the `cars`, then
    // the player; CrossInterfaceRay the player, then `objects`; CollectObjectsNear all three. Each HitsCars query is
    // kept in `carQueries`.
    bool HitsCars(RayQuery& query) override;
    bool CrossInterfaceRay(RayQuery& query) override;
    void CollectObjectsNear(const Vector3& centre, float radius,
                            std::vector<CountedPtr<CPGameObject>>& out) override;
    Vector3 GetCameraEye() const override { return eye; }

    static constexpr float kNodeLength = 10.5f;
    float halfStraight = 0; ///< the straights run from x = -halfStraight to +halfStraight
    float radius = 0;       ///< of the bends; the straights lie at y = -radius and +radius
    std::vector<std::unique_ptr<PathNodeData>> nodes;
    RacerObject* player = nullptr;
    CPCamera* camera = nullptr;
    int resets = 0;
    std::vector<CPGameObject*> objects;
    float hitRadius = 1;
    Vector3 eye{0, 0, 10};
    std::vector<RayQuery> carQueries;
    mutable int searches = 0;
};
