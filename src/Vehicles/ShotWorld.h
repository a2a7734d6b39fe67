#pragma once
// What a flying shot asks of the running race: which car a ray meets and where the viewer stands. The race level
// implements it and installs itself while it runs; without one, shots hit nothing and the pool recycles every
// active shot. Tests install a fake.

#include "Core/Math.h"

struct RayQuery;

class ShotWorld {
public:
    virtual ~ShotWorld() = default;

    /// Probes the cars along the query's ray (origin, unit direction, distance; the ignored subtree skipped);
    /// on a hit fills the hit object and point and returns true.
    virtual bool HitsCars(RayQuery& query) = 0;
    /// The eye of the level camera's main camera.
    virtual Vector3 GetCameraEye() const = 0;
};

/// The installed world, or null while no race runs.
ShotWorld* GetShotWorld();
/// The level passes itself when it starts and null when it goes; the caller keeps ownership.
void SetShotWorld(ShotWorld* world);
