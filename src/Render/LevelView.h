#pragma once
// What the renderer reads of the loaded race level. The level library implements this and installs it while a
// level exists; the renderer never links the level. The level's planar shadow matrix is g_shadowMatrix
// (Core/Geometry.h).

#include "Core/Math.h"

class LevelView {
public:
    virtual ~LevelView() = default;

    /// The player car's forward direction in world space, refreshed before the camera's update each frame.
    virtual Vector3 CarDirection() const = 0;
    /// Whether the camera follows the path's heading instead of the car's.
    virtual bool FollowsPath() const = 0;
    /// Radians: the heading of the level's path at the player's position.
    virtual float PathHeading() const = 0;
    /// The steering value last given to the player's car (at most 0.5); the chase camera leans into turns by it.
    virtual float PlayerSteering() const = 0;
    /// Units per second: the player racer's velocity in world space; the speed blur grows with its length. A level
    /// without a player racer keeps the default, standing still.
    virtual Vector3 PlayerVelocity() const { return {0, 0, 0}; }
};

/// The installed view, or null while no level is loaded.
LevelView* GetLevelView();
/// The level installs itself when it loads and passes null when it goes; the caller keeps ownership.
void SetLevelView(LevelView* view);
