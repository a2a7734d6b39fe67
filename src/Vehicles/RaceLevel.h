#pragma once
// The loaded race level as the vehicles see it: its cars, the race flags, the path and the chase camera. The level
// library derives from it and installs itself while a level exists; the vehicles never link the level. Tests
// install FakeRaceLevel (tests/Vehicles).

#include "Core/Math.h"

#include "Core/Object.h"

#include <cstdint>
#include <vector>

class CPCamera;
class CPGameObject;
class RacerObject;
struct RayQuery;

/// A node of the level's path: a short straight piece with a start, middle and end point and a direction. Only
/// the level looks inside; the vehicles pass the handle back to it.
struct PathNodeData;
using PathNode = PathNodeData*;

class RaceLevel {
public:
    virtual ~RaceLevel() = default;

    /// The player's racer, or null while the level has none.
    virtual RacerObject* GetPlayerRacer() const = 0;
    /// The level's chase camera, or null.
    virtual CPCamera* GetCamera() const = 0;

    // The path (the level's "c_path"). Angles are headings about Z, in radians, of a race run forward; a race run
    // backwards heads the opposite way.
    /// The first node; null when the path has none.
    virtual PathNode FirstNode() const = 0;
    /// The node nearest `position`, searched within `radius` from `node` (in: where to start, the first node when
    /// null; out: the node found). Returns that node's angle.
    virtual float NearestPoint(const Vector3& position, float radius, PathNode& node) const = 0;
    virtual Vector3 NodeStart(PathNode node) const = 0;
    virtual Vector3 NodeMiddle(PathNode node) const = 0;
    virtual Vector3 NodeEnd(PathNode node) const = 0;
    virtual float NodeAngle(PathNode node) const = 0;
    /// The node `n` steps on in the race direction (`reversed`: the backwards race); where the links end, the walk
    /// stops at the last node.
    virtual PathNode Ahead(PathNode node, int n, bool reversed) const = 0;

    /// Sets the race-running flag and takes the traffic (the cars after the first five) back into the race where
    /// it stands: each is shown, collides again and is dropped at rest from a height of 3. The first five stay.
    virtual void ResetCars() = 0;

    // Ray and near queries of the shots and the weapons. A level that does not answer them hits nothing.
    /// Probes the cars along the query's ray (origin, unit direction, distance; the ignored subtree skipped);
    /// true on a hit, with the hit object and point filled.
    virtual bool HitsCars(RayQuery& query)
    {
        (void)query;
        return false;
    }
    /// Tests the query's segment against the level, the player's racer first, then the level's objects (the enemies'
    /// blows); true on a hit, with the hit fields filled. A level that does not answer it hits nothing.
    virtual bool CrossInterfaceRay(RayQuery& query)
    {
        (void)query;
        return false;
    }
    /// Adds the level's objects near `centre` to `out`, each at most once.
    virtual void CollectObjectsNear(const Vector3& centre, float radius, std::vector<CountedPtr<CPGameObject>>& out)
    {
        (void)centre;
        (void)radius;
        (void)out;
    }
    /// The eye of the chase camera's main camera; the origin without one.
    virtual Vector3 GetCameraEye() const;
    void ClearRunning() { raceRunning = false; }

    // Written by the level's load and per-frame update, read by the racers.
    /// The computer-driven cars in creation order (the player too, last, in rolling mode).
    std::vector<RacerObject*> cars;
    bool raceStarted = false;   ///< the race clock runs; bonuses act only while set
    bool raceRunning = true;    ///< every car is driven (cleared while the player's gloom effect lasts)
    bool reversed = false;      ///< the race runs backwards along the path
    float roadAngle = 0;        ///< NodeAngle of the player's nearest node
    PathNode roadNode = nullptr;///< the player's nearest node
    int32_t cameraMode = 0;     ///< 0: the normal chase view
};

/// The installed level, or null while no level is loaded.
RaceLevel* GetRaceLevel();
/// The level installs itself when it loads and passes null when it goes; the caller keeps ownership.
void SetRaceLevel(RaceLevel* level);
